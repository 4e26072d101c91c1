/*
 * Cells are moved, turned, resized or tested here in single passes: a run resolves its references
 * afresh, returns early when one it needs is gone, then computes a value and writes it through the
 * transform, a Dodovav helper or a Piner. Little survives between runs: Depth keeps its `sense`,
 * ReScaler its `Target` and `refsize`, and outputs such as `ans` and `X` stay readable until the
 * next run. MoveToPosition and ReScaler depend on the camera held by SwitchCamera and log an error
 * without it. The registrations at the end tie the fields to the names they are reached by.
 */
#include "geometry/placement.hpp"

#include <cmath>

#include "assembly/assembler.hpp"
#include "assembly/switch_camera.hpp"
#include "geometry/piner.hpp"
#include "geometry/surrounder.hpp"
#include "platform/camera.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/types.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

using engine::Node;

// ---------------- Depth ----------------

void Depth::Trig() {
    Node* t = Target.get();
    if (Check::isNull(t)) return;
    Vector3 p = t->transform()->position();
    // Each run adds one step to the current z, so runs accumulate: from z = 5 with step 0.1 and
    // sense -1, two runs give 4.9 and then 4.8.
    p.z += step * static_cast<float>(sense);
    t->transform()->setPosition(p);
}

void Depth::Front() {
    engine::Log::Info("Front");
    // Sets the direction alone; the cell moves at the next Trig().
    sense = -1;
}

void Depth::Back() {
    engine::Log::Info("Back");
    sense = 1;
}

// ---------------- LookAt ----------------

void LookAt::Trig() {
    Node* own = node();
    Node* t = Target.get();
    if (!own || Check::isNull(t)) return;
    engine::Transform* tr = own->transform();
    // A target on the cell's own position gives no direction: the cell keeps its turn.
    if (t->transform()->position() == tr->position()) return;
    tr->LookAt(t->transform()->position(), tr->forward());
}

// ---------------- IsOverlapping ----------------

void IsOverlapping::Trig() {
    // Both outputs are reset before the boxes are checked, so a run with a missing box reads as no
    // overlap instead of repeating the last answer.
    ans = false;
    containedEdges = 0;
    engine::BoxCollider* c = cell.get();
    engine::BoxCollider* u = underneath.get();
    if (Check::isNull(c) || Check::isNull(u)) return;
    // Counted before the mode is looked at, so `containedEdges` is filled in for every mode, even
    // when both references name the same box.
    containedEdges = Surrounder::ContainedVerticesCount(u, c);
    // A box counts as overlapping itself in every mode, without asking the Assembler.
    if (u == c) {
        ans = true;
        return;
    }
    switch (englobingMode) {
        case EnglobingMode::LeastOneCellCorner:
            ans = containedEdges > 0;
            break;
        case EnglobingMode::CellIsContaining:
            ans = Assembler::IsFullyCovered(c, u);
            break;
        case EnglobingMode::CellIsContained:
            ans = Assembler::IsFullyEnglobing(c, u);
            break;
        // Takes `Any` and also any number outside the enum. The search runs from `cell` along +z,
        // the direction Depth moves in with sense 1, and `ans` turns true if `underneath` is among
        // the boxes returned.
        default: {
            Assembler::Colliders behind = Assembler::GetUnderneathColliders(c, Vector3(0, 0, 1), nullptr, nullptr);
            for (engine::BoxCollider* b : behind)
                if (b == u) ans = true;
            break;
        }
    }
}

// ---------------- Follower ----------------

void Follower::Follow() {
    Node* own = node();
    if (!own) return;
    Vector3 goal;
    if (Node* t = target.get()) {
        goal = t->transform()->position();
    } else {
        // The platform's designated main camera, not the camera switcher's.
        engine::Camera* cam = engine::Camera::main();
        engine::Engine* e = engine::Engine::current();
        // Without a camera or an engine the pointer has no world point, so the cell stays where it
        // is.
        if (!cam || !e) return;
        Vector3 p = e->service<engine::Input>().mousePosition();
        goal = cam->ScreenToWorldPoint(Vector3(p.x, p.y, 0));
    }
    // Axes without a flag keep the cell's own coordinate. With the default flags, a goal of (3, 4,
    // 9) and a cell at (0, 0, 5) give (3, 4, 5).
    own->transform()->setPosition(Dodovav::Restrict(goal, own->transform()->position(), x, y, z));
}

// ---------------- Resize ----------------

void Resize::Trig() {
    // The own cell stands in only when `cells` has no entries at all; a list whose entries have
    // all died resizes nothing.
    _cells.clear();
    if (!cells.empty())
        _cells = cells;
    else if (Node* own = node())
        _cells.emplace_back(own);
    // The length of the whole vector is tested, so (0, 5, 0) still goes through while a vector of
    // zeros stops here.
    if (!_cells.empty() && size.magnitude() >= 0.00001f) {
        // A copy: resizing fires events whose listeners may change the list.
        const std::vector<engine::Ref<Node>> list = _cells;
        for (const auto& c : list)
            if (Node* n = c.get()) Dodovav::SetScaleIRL(n, size, ratio, true);
    }
    // Emptied again so that the working list holds no references between runs.
    _cells.clear();
}

// ---------------- MoveToPosition ----------------

void MoveToPosition::Trig() {
    Node* moving = pointed.get();
    if (Check::isNull(moving)) moving = node();
    if (!moving) return;
    Node* goal = target.get();
    // With no target the cell is its own goal: the distance becomes zero and what remains is the
    // offset.
    if (Check::isNull(goal)) goal = moving;

    auto* mc = moving->GetComponent<engine::BoxCollider>();
    auto* gc = goal->GetComponent<engine::BoxCollider>();
    Vector3 delta = goal->transform()->position() - moving->transform()->position();
    // Box centres are preferred because a box may sit off its cell's position. Both boxes are
    // needed; with one missing, the distance between the two positions stands.
    if (mc && gc) delta = gc->bounds().center - mc->bounds().center;

    Vector3 f = Vector3::one();
    if (offsetType == OffsetType::ObjectRelative) {
        // Half sizes of 2 and 3 make one offset unit equal 5, the centre distance at which the two
        // boxes just touch on that axis. Without both boxes the factor stays 1 and the offset
        // counts as world units.
        if (mc && gc) f = mc->bounds().extents() + gc->bounds().extents();
    } else if (offsetType == OffsetType::CamRelative) {
        engine::Camera* cam = SwitchCamera::main.get();
        if (!cam) {
            Debugger::LogError("MoveToPosition: no main camera", moving);
            return;
        }
        // An orthographic size of 500 gives a factor of 5, so an offset of 10 moves the cell by 50
        // world units.
        f = Vector3::one() * (cam->orthographicSize / 100.0f);
    }
    Vector3 move = delta + Vector3::Scale(offset, f);
    // Logs the offset as configured, before the factor and the distance to the goal are applied.
    // The translation that follows uses zero for axes without a flag, since `move` is a
    // displacement and not a position.
    if (debug) Debugger::Log(engine::ToString(offset), moving);
    // The move is a world vector: it is applied along the world axes, not the
    // moving cell's turned ones.
    Dodovav::ApplyWorldTranslation(moving, Dodovav::Restrict(move, Vector3::zero(), x, y, z), true);
}

// ---------------- Spacer ----------------

Vector3 Spacer::Direction(Zone zone) {
    switch (zone) {
        case Zone::OnTopOf: return {0, 1, 0};
        case Zone::OnFloorOf: return {0, -1, 0};
        case Zone::OnLeftOf: return {-1, 0, 0};
        case Zone::OnRightOf: return {1, 0, 0};
        case Zone::OnFrontOf: return {0, 0, 1};
        case Zone::OnBackOf: return {0, 0, -1};
    }
    // Reached for a number outside the enum; the zero vector then makes `X` zero as well.
    return Vector3::zero();
}

void Spacer::Trig() {
    Node* t = Target.get();
    if (Check::isNull(t)) return;
    Bounds box = Surrounder::GetSurround(t);
    if (debug) Debugger::Log(Cat("Box ", engine::ToString(box)), t);
    // The direction keeps one axis of the size and gives it its sign. A 4 by 2 box with padding
    // 0.1 yields (0, 2.2, 0) for OnTopOf and (-4.4, 0, 0) for OnLeftOf. Nothing is moved here: `X`
    // is left for others to use.
    X = Vector3::Scale(box.size, Direction(zone)) * (1 + padding);
    if (debug) Debugger::Log(Cat("Placer X ", engine::ToString(X)), t);
}

// ---------------- FitToScreen ----------------

void FitToScreen::Trig() {
    engine::Engine* e = engine::Engine::current();
    if (!e) return;
    engine::Input& input = e->service<engine::Input>();
    // The screen height is tested before the division; a mobile screen reporting zero falls back
    // to `aspectRatio`.
    float r = input.isMobile() && input.screenHeight() != 0
                  ? static_cast<float>(input.screenWidth()) / static_cast<float>(input.screenHeight())
                  : aspectRatio.x / aspectRatio.y;
    // Raising the ratio makes the fitted box shorter for the same width. At r = 0.5 the target is
    // about 0.556, so a box 9 wide becomes 16.2 high instead of 18.
    float target = (safeArea && r <= 0.55f) ? r / 0.9f : r;
    // A copy: fitting moves cells, whose listeners may change the list.
    const std::vector<engine::Ref<engine::Node>> list = cells;
    for (const auto& c : list)
        if (engine::Node* cell = c.get()) FitToAR(cell, target);
}

void FitToScreen::FitToAR(engine::Node* cell, float t) {
    if (!engine::IsAlive(cell)) return;
    auto* box = cell->GetComponent<engine::BoxCollider>();
    if (!box) return;
    Bounds b = Dodovav::SimpleBounds(box);
    float a = b.size.x / b.size.y;
    // With `onlyGrowth` the axis is chosen so that its factor is at least 1: a box narrower than
    // the target widens, any other gets taller. For a target of 1, a 4 by 8 box has its width
    // doubled and an 8 by 4 box its height. Without it, the `horizontal` choice may shrink: the 8
    // by 4 box fitted on its width becomes 4 by 4.
    bool h = onlyGrowth ? a < t : horizontal;
    Vector3 factors = h ? Vector3(t / a, 1, 1) : Vector3(1, a / t, 1);
    // Must come before `growFactor` is applied. Otherwise a box already at the ratio would grow
    // again at each run.
    if (factors.x == 1 && factors.y == 1) return;
    if (debug) Debugger::Log(Cat("FitToScreen ", t), cell);
    // Both axes take the same extra factor, which keeps the ratio just computed: a fitted 8 by 8
    // box with 0.1 ends at 8.8 by 8.8.
    factors.x *= 1 + growFactor;
    factors.y *= 1 + growFactor;
    Piner piner(cell, ColliderPosition::Ref::Center, h, !h, false, true);
    piner.ResizeAndPin(factors, ColliderPosition::Ref::Center);
}

// ---------------- ReScaler ----------------

void ReScaler::Trig() {
    // The own cell is stored in the field, so later runs find it there while it lives. The sizes
    // are not touched.
    if (Check::isNull(Target)) Target = node();
}

void ReScaler::start() {
    // Without a camera `refsize` keeps its earlier value, 4000 if nothing has set it.
    engine::Camera* cam = SwitchCamera::main.get();
    if (!cam) {
        Debugger::LogError("ReScaler: no main camera", node());
        return;
    }
    refsize = cam->orthographicSize;
}

// ---------------- registration ----------------

ENGINE_TYPE(Depth, Function) {
    r.field("sense", &Depth::sense)
        .field("step", &Depth::step)
        .field("Target", &Depth::Target)
        .method("Front", &Depth::Front)
        .method("Back", &Depth::Back);
}

ENGINE_TYPE(LookAt, Function) { r.field("Target", &LookAt::Target); }

ENGINE_ENUM(IsOverlapping::EnglobingMode) {
    using M = IsOverlapping::EnglobingMode;
    // Each name is tied to its own value, so the order of these lines is free; changing a name or
    // a value is not.
    r.value("Any", M::Any)
        .value("CellIsContained", M::CellIsContained)
        .value("CellIsContaining", M::CellIsContaining)
        .value("LeastOneCellCorner", M::LeastOneCellCorner);
}

ENGINE_TYPE(IsOverlapping, Function) {
    r.field("cell", &IsOverlapping::cell)
        .field("underneath", &IsOverlapping::underneath)
        .field("englobingMode", &IsOverlapping::englobingMode)
        .field("ans", &IsOverlapping::ans)
        .field("containedEdges", &IsOverlapping::containedEdges);
}

// Derives from DNA and not Function, so there is no Trig() here: Follow() is registered to be
// invoked by name.
ENGINE_TYPE(Follower, DNA) {
    r.field("x", &Follower::x)
        .field("y", &Follower::y)
        .field("z", &Follower::z)
        .field("target", &Follower::target)
        .method("Follow", &Follower::Follow);
}

ENGINE_TYPE(Resize, Function) {
    r.field("cells", &Resize::cells)
        .field("_cells", &Resize::_cells)
        .field("size", &Resize::size)
        .field("ratio", &Resize::ratio);
}

ENGINE_ENUM(OffsetType) {
    r.value("NotRelative", OffsetType::NotRelative)
        .value("ObjectRelative", OffsetType::ObjectRelative)
        .value("CamRelative", OffsetType::CamRelative);
}

ENGINE_TYPE(MoveToPosition, Function) {
    r.field("pointed", &MoveToPosition::pointed)
        .field("target", &MoveToPosition::target)
        .field("x", &MoveToPosition::x)
        .field("y", &MoveToPosition::y)
        .field("z", &MoveToPosition::z)
        .field("offset", &MoveToPosition::offset)
        .field("offsetType", &MoveToPosition::offsetType);
}

ENGINE_ENUM(Spacer::Zone) {
    using Z = Spacer::Zone;
    r.value("OnTopOf", Z::OnTopOf)
        .value("OnFloorOf", Z::OnFloorOf)
        .value("OnLeftOf", Z::OnLeftOf)
        .value("OnRightOf", Z::OnRightOf)
        .value("OnFrontOf", Z::OnFrontOf)
        .value("OnBackOf", Z::OnBackOf);
}

ENGINE_TYPE(Spacer, Function) {
    r.field("zone", &Spacer::zone)
        .field("Target", &Spacer::Target)
        .field("X", &Spacer::X)
        .field("padding", &Spacer::padding);
}

ENGINE_TYPE(FitToScreen, Function) {
    r.field("cells", &FitToScreen::cells)
        .field("aspectRatio", &FitToScreen::aspectRatio)
        .field("growFactor", &FitToScreen::growFactor)
        .field("onlyGrowth", &FitToScreen::onlyGrowth)
        .field("horizontal", &FitToScreen::horizontal)
        .field("safeArea", &FitToScreen::safeArea);
}

ENGINE_TYPE(ReScaler, Function) {
    r.field("Target", &ReScaler::Target)
        .field("refsize", &ReScaler::refsize)
        .field("maxsize", &ReScaler::maxsize)
        .method("start", &ReScaler::start);
}

}  // namespace Brelum
