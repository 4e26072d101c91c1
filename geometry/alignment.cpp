#include "geometry/alignment.hpp"

#include <algorithm>
#include <cmath>

#include "assembly/assembler.hpp"
#include "assembly/inverter.hpp"
#include "assembly/switch_camera.hpp"
#include "platform/camera.hpp"
#include "platform/types.hpp"
#include "runtime/ability.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text.hpp"

namespace Brelum {

namespace {

// The world length of `irl` real units.
float WorldLength(float irl) { return irl == 0 ? 0.0f : Dodovav::IRLToWorldVector(Vector3(irl, 0, 0)).x; }

engine::MeshFilter* GuideFilter(engine::Node* Align) {
    return engine::IsAlive(Align) ? Align->GetComponent<engine::MeshFilter>() : nullptr;
}

}  // namespace

void Alignment::Start() {
    engine::Node* guide = Align.get();
    if (!engine::IsAlive(guide) || !alignment_material) return;
    if (auto* renderer = guide->GetComponent<engine::MeshRenderer>()) renderer->setSharedMaterial(alignment_material.get());
}

void Alignment::Trig() {
    if (Check::isNull(Align)) Align = node();
    engine::Node* guide = Align.get();
    bool missing = Check::isNull(Target) || Check::isNull(Reference);
    if (missing)
        if (engine::MeshFilter* f = GuideFilter(guide)) f->setMesh(nullptr);
    if (debug) {
        Debugger::Log(Cat("Align Target is ", Target.get()));
        Debugger::Log(Cat("Align Reference is ", Reference.get()));
    }
    if (missing || !guide) return;
    engine::Node* target = Target->node();
    engine::Node* reference = Reference->node();
    SetPosition(position, guide, target, reference, vertical, false, isoSystemicOrder);
    SetBorders(guide, target, reference, borderWidth, offset, vertical, false, isoSystemicOrder, debug);
}

void Alignment::Reset() {
    Reference = nullptr;
    Target = nullptr;
    Trig();
}

void Alignment::SetPosition(Vector3 alignment_position, engine::Node* Align, engine::Node* Target,
                            engine::Node* Reference, bool vertical, bool /*surround*/, bool /*isoSystemicOrder*/) {
    if (!engine::IsAlive(Align) || !engine::IsAlive(Target) || !engine::IsAlive(Reference)) return;
    Bounds R = Dodovav::ColliderBounds(Reference);
    float z = Target->transform()->position().z;
    Vector3 at = vertical ? Vector3(alignment_position.x, R.center.y, z) : Vector3(R.center.x, alignment_position.y, z);
    Dodovav::SetPosition(Align, at, true);
}

void Alignment::SetBorders(engine::Node* Align, engine::Node* Target, engine::Node* Reference, float borderWidth,
                           float offset, bool vertical, bool /*surround*/, bool /*isoSystemicOrder*/, bool debug) {
    if (!engine::IsAlive(Align) || !engine::IsAlive(Target) || !engine::IsAlive(Reference)) return;
    engine::MeshFilter* filter = GuideFilter(Align);
    if (!filter) {
        Debugger::LogWarning(Cat("Alignment guide ", Align, " has no mesh filter: no line is drawn"), Align);
        return;
    }
    float w = WorldLength(borderWidth), e = WorldLength(offset);
    Bounds R = Dodovav::ColliderBounds(Reference);
    Bounds T = Dodovav::ColliderBounds(Target);
    Bounds M = Dodovav::MergeBox(R, T);
    Bounds line;
    if (vertical) {
        float L = M.size.y + (M.size.y == T.size.y ? e : 0.0f);
        line = Bounds(Vector3(0, M.center.y - R.center.y, 0), Vector3(w, L, M.size.z));
    } else {
        float L = M.size.x + (M.size.x == T.size.x ? e : 0.0f);
        line = Bounds(Vector3(M.center.x - R.center.x, 0, 0), Vector3(L, w, M.size.z));
    }
    if (debug) Debugger::Log(Cat("Align borders ", line.center, " ", line.size));
    engine::Mesh* mesh = filter->sharedMesh();
    if (!mesh) {
        mesh = engine::Mesh::Create("Alignment");
        filter->setMesh(mesh);
    }
    Dodovav::Rectangle(mesh, line, false);
    SetGlobalScale(mesh, Align);
}

void Alignment::SetGlobalScale(engine::Mesh* mesh, const engine::Node* Target) {
    if (!engine::IsAlive(mesh) || !engine::IsAlive(Target)) return;
    Vector3 s = Target->transform()->lossyScale();
    std::vector<Vector3> vertices = mesh->vertices;
    for (Vector3& v : vertices) v = Dodovav::div(v, s);
    mesh->vertices = std::move(vertices);
    mesh->RecalculateBounds();
    mesh->touch();
}

// ---------------- boxes lined up with a box ----------------

Alignment::Colliders Alignment::GetAlignmentBoxColliders(engine::BoxCollider* target) {
    Colliders out;
    if (!engine::IsAlive(target)) return out;
    engine::Node* cell = target->node();
    for (Vector3 d : {Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0)})
        for (engine::BoxCollider* c : GetSideAlignementColliders(target, d, 10)) {
            if (c == target || c->node()->IsChildOf(cell)) continue;
            if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
        }
    return Varevor::Ability_::WhereAbility(out, Assembler::_filterPalpable.get());
}

Alignment::Colliders Alignment::GetSideAlignementColliders(engine::BoxCollider* target, Vector3 direction,
                                                           float offset) {
    return Assembler::GetUnderneathColliders(GetAlignementRaycastHitsFromTarget(target, direction, offset), direction,
                                             nullptr);
}

std::vector<engine::RaycastHit> Alignment::GetAlignementRaycastHitsFromTarget(engine::BoxCollider* target,
                                                                             Vector3 direction, float offset) {
    engine::Camera* cam = SwitchCamera::main.get();
    if (!engine::IsAlive(target) || !cam) return {};
    Bounds S = GetSideBounds(target->bounds(), direction, offset);
    Vector3 forward = cam->transform()->forward();
    Vector3 D = Dodovav::Abs(S.center + S.extents() - forward * cam->farClipPlane);
    S = Inverter::Rebound(S, D, forward);
    return GetAlignementRaycastHits(S, target->transform()->rotation(), direction);
}

Bounds Alignment::GetSideBounds(const Bounds& ref_bounds, Vector3 direction, float offset) {
    Vector3 center = ref_bounds.center + Vector3::Scale(ref_bounds.extents(), direction);
    Vector3 across = Dodovav::Abs(Vector3(-direction.y, direction.x, direction.z));
    Vector3 size = Vector3::Scale(ref_bounds.size + Vector3(offset, offset, offset), across);
    return Bounds(center, size);
}

std::vector<engine::RaycastHit> Alignment::GetAlignementRaycastHits(const Bounds& bounds, Quaternion rotation,
                                                                    Vector3 direction) {
    engine::Camera* cam = SwitchCamera::main.get();
    engine::Engine* eng = engine::Engine::current();
    if (!cam || !eng) return {};
    Vector3 E = cam->ViewportToWorldPoint((Vector3(1, 1, 1) + direction) / 2.0f);
    float reach = Vector3::Scale(bounds.center - E, direction).magnitude();
    return eng->service<engine::Physics>().BoxCastAll(bounds.center, bounds.extents(), direction, rotation, reach);
}

ENGINE_TYPE(Alignment, Function) {
    r.field("Reference", &Alignment::Reference)
        .field("Target", &Alignment::Target)
        .field("position", &Alignment::position)
        .field("Align", &Alignment::Align)
        .field("vertical", &Alignment::vertical)
        .field("borderWidth", &Alignment::borderWidth)
        .field("offset", &Alignment::offset)
        .field("NG", &Alignment::NG)
        .field("isoSystemicOrder", &Alignment::isoSystemicOrder)
        .field("alignment_material", &Alignment::alignment_material)
        .method("Reset", &Alignment::Reset);
}

}  // namespace Brelum
