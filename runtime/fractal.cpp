/*
 * Decides for each fractal whether its cell is drawn, responds and runs, by comparing its
 * systemicOrder with the shared _systemicLevel, and switches the cell's components to match.
 * SystemicLevelUp, SystemicLevelDown and SetSystemicLevel refresh a subtree through SystemicUpdate
 * and then stimulate the subscribed states, which therefore see the new results. The walk must go
 * from parents to children, because a child reads its parent's visible and active flags. Inside
 * and outside links form pairs whose order in the hierarchy tells whether they are expanded;
 * Expand and Collapse swap that order. The blocks near the end hide or show cells, test a
 * fractal's flags and manage the subscriptions.
 */
#include "runtime/fractal.hpp"

#include "platform/types.hpp"

#include <algorithm>

#include "geometry/dodovav.hpp"
#include "platform/camera.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "runtime/ability.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

namespace Brelum {

const char* ToString(SystemicState s) {
    switch (s) {
        case SystemicState::Null: return "Null";
        case SystemicState::Instance: return "Instance";
        case SystemicState::Class: return "Class";
        case SystemicState::Meta: return "Meta";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "";
}

std::vector<engine::Ref<State>>& fractal::OnSystemicLevelChangeList() {
    static std::vector<engine::Ref<State>> list;
    return list;
}

fractal* fractal::parentFractal() const {
    engine::Node* p = node() ? node()->parent() : nullptr;
    return p ? p->GetComponent<fractal>() : nullptr;
}

// Rebuilds the cached look-ups from nothing, so a component that has gone cannot linger in a slot.
// The structure version and the cell are stored with the result, which lets a later change of
// either be noticed. The parent stays null for a top cell and for a parent without a fractal.
const fractal::Kept& fractal::keep() {
    engine::Node* n = node();
    kept_ = Kept{};
    kept_.version = engine::Engine::structureVersion();
    kept_.cell = n;
    if (!n) return kept_;
    if (engine::Node* p = n->parent()) kept_.parent = GetOwn<fractal>(p);
    // One walk over the cell's components; the first live one of each class counts,
    // as GetComponent answers.
    const engine::Component* tr = n->transform();
    // Fills a slot once, so later components of the same class are ignored. The bit is 0 for the
    // trigger, renderer and collider: their users test the pointer itself instead of the mask.
    auto take = [this](auto*& slot, auto* found, std::uint32_t bit) {
        if (!slot && found) {
            slot = found;
            kept_.present |= bit;
        }
    };
    for (engine::Component* c : n->components()) {
        if (c == tr || c->destroyed()) continue;
        if (const std::uint32_t bits = c->familyBits()) {
            if (bits & KTrigger) take(kept_.trigger, static_cast<Trigger*>(c), 0);
            if (bits & KLife) take(kept_.life, static_cast<Life*>(c), Kept::HasLife);
            // KState only says that the component is some State, so a real cast has to pick out
            // this subclass. The name is qualified because inside fractal it would mean the
            // method.
            if (bits & KState)
                take(kept_.onLevel, engine::detail::ComponentCast<Brelum::OnSystemicLevelChange>(c), Kept::HasOnLevel);
            continue;  // none of the system's own classes is a platform one
        }
        take(kept_.renderer, engine::detail::ComponentCast<engine::Renderer>(c), 0);
        take(kept_.graphic, engine::detail::ComponentCast<engine::Graphic>(c), Kept::HasGraphic);
        take(kept_.canvas, engine::detail::ComponentCast<engine::Canvas>(c), Kept::HasCanvas);
        take(kept_.collider, engine::detail::ComponentCast<engine::Collider>(c), 0);
        take(kept_.field, engine::detail::ComponentCast<engine::InputField>(c), Kept::HasField);
        take(kept_.selectable, engine::detail::ComponentCast<engine::Selectable>(c), Kept::HasSelectable);
        take(kept_.camera, engine::detail::ComponentCast<engine::Camera>(c), Kept::HasCamera);
    }
    return kept_;
}

// ---------------- enable step ----------------

void fractal::SetRoot() {
    // Takes the fractal of the topmost node as root. When there is no node or no fractal there,
    // the error is logged and root keeps its former value.
    engine::Node* r = node() ? node()->root() : nullptr;
    if (!r) {
        Debugger::LogError("No root in hierarchy", node());
        return;
    }
    if (r->parent()) Debugger::LogError("The root has parent !", r);
    fractal* f = r->GetComponent<fractal>();
    if (!f) {
        Debugger::LogError("No fractal in root", r);
        return;
    }
    root = f;
}

void fractal::Set() {
    // Copies one way, from the shared levels to this instance's fields; editing the copies does
    // not change the levels.
    maxsystemicLevel = _maxsystemicLevel;
    minsystemicLevel = _minsystemicLevel;
    systemicLevel = _systemicLevel;
}

void fractal::OnEnable() {
    DNA::OnEnable();
    // A root that is already set and alive is kept; the hierarchy is searched only when it is
    // missing.
    if (Check::isNull(root.get())) SetRoot();
    if (debug) Set();
    // The maximum only grows here: with a maximum of 3, enabling a fractal of order 5 makes it 5,
    // while order 2 leaves it at 3.
    _maxsystemicLevel = std::max(_maxsystemicLevel, systemicOrder);
    if (debug)
        Debugger::Log(std::to_string(_systemicLevel) + "/" + std::to_string(_maxsystemicLevel), node());
}

// ---------------- state ----------------

void fractal::SystemicUpdate() {
    engine::Node* n = node();
    if (!engine::IsAlive(n)) return;
    // Parents before children: a child's visibility reads its parent's fresh result.
    n->ForEachInSubtree(
        [](engine::Node* c) {
            // Index walk: a state change may add components (they are not visited).
            // The transform is never a fractal: its memory is not read.
            const auto& cs = c->components();
            const engine::Component* tr = c->transform();
            const size_t count = cs.size();
            // The size is checked again on each pass because a state change may also remove
            // components, and the count taken before the loop could then run past the end.
            for (size_t i = 0; i < count && i < cs.size(); ++i) {
                engine::Component* x = cs[i];
                if (x != tr && (x->familyBits() & KFractal) && !x->destroyed())
                    static_cast<fractal*>(x)->SetSystemicState();
            }
        },
        false);
}

void fractal::SetSystemicState() {
    // With a level of 2, orders 0 and 1 are Meta, 2 is Instance, 3 is Class, and 4 or more is
    // Null.
    const int o = systemicOrder, L = _systemicLevel;
    if (o < L)
        systemicState = SystemicState::Meta;
    else if (o == L)
        systemicState = SystemicState::Instance;
    else if (o == L + 1)
        systemicState = SystemicState::Class;
    else
        systemicState = SystemicState::Null;
    if (debug) Debugger::Log(node()->name() + ": " + ToString(systemicState) + "Method Active", node());
    // Must come before isVisible(), which reads the outside link that this sets.
    SetOutside();
    const bool instance = systemicState == SystemicState::Instance;
    visible = isVisible();
    // Transparency switches off only the drawing of an Instance. The visible flag keeps its value,
    // so the children, which read it, are not hidden along with the cell.
    SetVisibility(visible && !(transparent && instance));
    active = isActive();
    // In the same way, a decorative Instance stops responding while its active flag, which its
    // children read, stays as computed.
    SetResponsivness(active && !(decorative && instance));
    // A pattern never runs, whatever its isAliveWhen rule says, Always included.
    alive = isAlive() && !pattern;
    SetLife(alive);
}

bool fractal::isVisible() {
    engine::Node* p = node()->parent();
    // A top cell is visible whatever its state, which gives the chain of parent flags its start.
    if (!p) return true;
    if (systemicState == SystemicState::Null || systemicState == SystemicState::Meta) return false;
    fractal* pf = kept().parent;
    if (!pf) {
        Debugger::LogError("fractal DNA missing", p);
        return true;
    }
    // A cell is mostly its own outside: told by the handle's key, without the
    // life table (this fractal lives, so the handle reads as this).
    if (outside.lifeBlock() == liveness() && !destroyed()) return pf->visible;
    if (Check::isNull(outside.get())) {
        Debugger::LogError("Outisde null WTF", node());
        return true;
    }
    if (!pf->visible) return false;
    // With another fractal as its outside, this one is the inside of a pair. It shows only while
    // the pair is expanded, that is, while the outside lies at or below it.
    if (outside.get() != this) return outside->IsExpanded();
    return true;
}

bool fractal::isActive() {
    engine::Node* p = node()->parent();
    if (!p) return true;
    fractal* pf = kept().parent;
    if (!pf) {
        Debugger::LogError("fractal DNA missing", p);
        return true;
    }
    // Visibility is worked out again instead of read from the flag, so the answer also holds when
    // this is called outside SetSystemicState(). The parent's active flag is read as stored and
    // must be fresh.
    return isVisible() && pf->active;
}

bool fractal::isAlive() {
    using W = Brelum::isAliveWhen;
    // The rules below read the stored state, so it must be set before this is called. Active is
    // the exception in that it also depends on the parent's flags.
    const SystemicState s = systemicState;
    switch (isAliveWhen) {
        case W::Always: return true;
        case W::Active: return isActive();
        case W::Null: return s == SystemicState::Null;
        case W::Instance: return s == SystemicState::Instance;
        case W::Class: return s == SystemicState::Class;
        case W::Meta: return s == SystemicState::Meta;
        case W::NotNull: return s != SystemicState::Null;
        case W::NotInstance: return s != SystemicState::Instance;
        case W::NotClass: return s != SystemicState::Class;
        case W::NotMeta: return s != SystemicState::Meta;
    }
    return true;
}

// Each switch below may change the structure (enable steps run other code): every
// look-up reads the kept set afresh, which then answers as GetComponent would.
// The rarer look-ups are read only when the mask says the cell has them.
void fractal::SetVisibility(bool value) {
    // A renderer takes precedence: on a cell that has one, the graphic and the canvas are left
    // untouched.
    if (auto* r = kept().renderer) {
        r->setEnabled(value);
        return;
    }
    if (kept().present & Kept::HasGraphic) kept().graphic->setEnabled(value);
    if (kept().present & Kept::HasCanvas) kept().canvas->setEnabled(value);
}

void fractal::SetResponsivness(bool value) {
    if (auto* c = kept().collider) c->setEnabled(value);
    // The field stays enabled and only stops accepting input, whereas the collider is switched off
    // as a component.
    if (kept().present & Kept::HasField) kept().field->interactable = value;
}

void fractal::SetLife(bool value) {
    if (auto* t = kept().trigger) t->setEnabled(value);
    if (kept().present & Kept::HasLife) kept().life->setEnabled(value);
    if (kept().present & Kept::HasOnLevel) kept().onLevel->setEnabled(value);
    if (kept().present & Kept::HasSelectable) kept().selectable->setEnabled(value);
    // A dying cell's camera goes off; it is not switched back on here.
    if (!value && (kept().present & Kept::HasCamera)) kept().camera->setEnabled(false);
}

// ---------------- inside and outside ----------------

void fractal::SetOutside() {
    // After A.SetInside(B), A has inside B and outside A, while B has inside B and outside A. A
    // fractal that is its own inside is thus the inner half of a pair, and its outside link is
    // left alone here so that it keeps pointing at A.
    fractal* in = inside.get();
    if (!in || in != this) outside = this;
    if (in && in != this) {
        in->outside = this;
        in->inside = in;
        in->decoration = false;
    }
}

void fractal::SetInside(fractal* in) {
    inside = in;
    SetOutside();
}

bool fractal::IsExpanded() const {
    // Both halves of a pair hold the same two links, so either gives the same answer. Without an
    // inside there is no pair and the answer is false.
    fractal* in = inside.get();
    if (!in) return false;
    // The outside of the pair (this fractal when it is the outside) lies at or below the inside.
    const fractal* out = outside.get() ? outside.get() : this;
    return out->node()->IsChildOf(in->node());
}

void fractal::Expand() {
    fractal* in = inside.get();
    fractal* out = outside.get();
    if (!in || !out || IsExpanded()) return;
    // Turns P > A > B into P > B > A, where B is the inside. The parent is read before anything
    // moves, and B is lifted out first: putting A under B while B is still below A would make a
    // loop.
    engine::Node* outsideParent = out->node()->parent();
    Dodovav::SetAncester(in->node(), outsideParent, true);
    Dodovav::SetAncester(out->node(), in->node(), true);
    // The inside is now the upper one, so a walk from it covers both halves.
    in->SystemicUpdate();
}

void fractal::Collapse() {
    fractal* in = inside.get();
    fractal* out = outside.get();
    if (!in || !out || !IsExpanded()) return;
    // The reverse of Expand(): P > B > A becomes P > A > B. The outside is moved out from under
    // the inside first, for the same reason, and the refresh then starts from it.
    engine::Node* insideParent = in->node()->parent();
    Dodovav::SetAncester(out->node(), insideParent, true);
    Dodovav::SetAncester(in->node(), out->node(), true);
    out->SystemicUpdate();
}

// ---------------- levels ----------------

void fractal::logLevel() {
    if (debug)
        Debugger::Log("Systemic Level = " + std::to_string(_systemicLevel) + "/" + std::to_string(_maxsystemicLevel),
                      node());
}

void fractal::SystemicLevelUp() {
    if (_systemicLevel < _maxsystemicLevel) {
        // With a systemicNode set, only that node's subtree is refreshed and the shared level
        // stays as it is.
        if (engine::Node* sn = systemicNode.get()) {
            if (auto* f = sn->GetComponent<fractal>()) f->SystemicUpdate();
        } else {
            if (debug)
                Debugger::Log("SL = " + std::to_string(_systemicLevel), "SO = " + std::to_string(systemicOrder),
                              node());
            // Raises the level just past this fractal and never lowers it. At level 2, a fractal
            // of order 2 gives 3: it turns from Instance to Meta, and order 3 turns from Class to
            // Instance. A fractal of order 1 leaves the level at 2.
            _systemicLevel = std::max(systemicOrder + 1, _systemicLevel);
            if (fractal* r = root.get()) r->SystemicUpdate();
        }
        OnSystemicLevelChange();
    } else {
        Debugger::Log("Impossible to get upper systemic level ( max=" + std::to_string(_maxsystemicLevel) + " )",
                      node());
    }
    logLevel();
}

void fractal::SystemicLevelDown() {
    if (_systemicLevel < 1) {
        Debugger::Log("Impossible to get lower systemic level", node());
    } else {
        if (engine::Node* sn = systemicNode.get()) {
            if (auto* f = sn->GetComponent<fractal>()) f->SystemicUpdate();
        } else {
            // Lowers the level to this fractal's order and never raises it. At level 3, order 2
            // gives 2 and the fractal becomes the Instance; order 4 leaves 3, yet the refresh and
            // the notification still follow.
            _systemicLevel = std::min(systemicOrder, _systemicLevel);
            if (fractal* r = root.get()) r->SystemicUpdate();
        }
        OnSystemicLevelChange();
    }
    logLevel();
}

void fractal::SetSystemicLevel() {
    // Sets the level straight to this fractal's order, up or down, without the limit tests of the
    // two methods above.
    _systemicLevel = systemicOrder;
    if (fractal* r = root.get()) r->SystemicUpdate();
    logLevel();
    OnSystemicLevelChange();
}

void fractal::InitLevel() {
    Debugger::LogError("Please Use SystemicLevelUp instead", node());
    // The start level is still applied after the error is logged, but subscribers are not
    // notified, unlike in the other level methods.
    _systemicLevel = startLevel;
    if (fractal* r = root.get()) r->SystemicUpdate();
}

void fractal::Init() {
    // The order must be set first, as the state is derived from it. At level 2 the order becomes
    // 3, so the fractal starts as Class.
    SetSystemicOrder();
    SetSystemicState();
}

void fractal::SetSystemicOrder() {
    systemicOrder = _systemicLevel + 1;
    _maxsystemicLevel = std::max(_maxsystemicLevel, systemicOrder);
}

void fractal::SystemicOrderUp() {
    // Shifts the whole active subtree by one, which keeps the distances between its orders.
    // Descendants on inactive cells keep theirs, and states are not recomputed until the next
    // refresh.
    systemicOrder += 1;
    if (node())
        for (fractal* f : node()->GetComponentsInChildren<fractal>(false))
            if (f != this) f->systemicOrder += 1;
}

void fractal::SystemicOrderDown() {
    systemicOrder -= 1;
    if (node())
        for (fractal* f : node()->GetComponentsInChildren<fractal>(false))
            if (f != this) f->systemicOrder -= 1;
}

void fractal::SubscribeOnSystemicLevelChange(State* state) {
    if (!state) return;
    auto& l = OnSystemicLevelChangeList();
    engine::Ref<State> r(state);
    // A state may subscribe from its enable, reload and start steps alike; the search keeps it
    // listed once, so that it is stimulated once per change.
    if (std::find(l.begin(), l.end(), r) == l.end()) l.push_back(r);
}

void fractal::UnSubscribeOnSystemicLevelChange(State* state) {
    auto& l = OnSystemicLevelChangeList();
    engine::Ref<State> r(state);
    l.erase(std::remove(l.begin(), l.end(), r), l.end());
}

void fractal::OnSystemicLevelChange() {
    // Subscribers may leave the list while it is walked.
    std::vector<engine::Ref<State>> copy = OnSystemicLevelChangeList();
    for (auto& r : copy) {
        State* s = r.get();
        if (Check::isNull(s)) continue;
        // The answer for the new level is stored before the state is stimulated with it. Destroyed
        // subscribers were skipped above.
        s->on = s->isOn();
        s->Stimulate();
    }
}

// ---------------- blocks and conditions ----------------

void Visible::SetVisibility(engine::Node* cell, bool value, const Varevor::Ability* ability) {
    if (Check::isNull(cell)) return;
    // The ability serves only as a switch between two ways of hiding; its contents are not read
    // here.
    const bool withAbility = !Check::isNull(ability);
    const std::string notInterceptable = "Filter Not Interceptable";
    std::vector<Brelum::fractal*> fs = cell->GetComponentsInChildren<Brelum::fractal>(false);
    for (Brelum::fractal* f : fs) {
        engine::Node* c = f->node();
        if (f->systemicState == SystemicState::Instance) {
            if (!withAbility) {
                // Without an ability, a hidden Instance gets both flags, so the refresh stops both
                // its drawing and its response. With one, it is only made transparent, and the
                // named ability is added to its cell while it is hidden.
                f->decorative = !value;
            } else {
                f->decorative = false;
                if (value)
                    Varevor::Ability_::RemoveAbility(c, notInterceptable);
                else
                    Varevor::Ability_::AddAbility(c, notInterceptable);
            }
            f->transparent = !value;
        } else {
            if (withAbility) Varevor::Ability_::RemoveAbility(c, notInterceptable);
            // Fractals in other states lose both flags whether the call shows or hides, so nothing
            // from an earlier hiding stays on them.
            f->decorative = false;
            f->transparent = false;
        }
    }
    // The flags take effect only through this refresh, which needs a fractal on the given cell
    // itself.
    if (auto* f = cell->GetComponent<Brelum::fractal>()) f->SystemicUpdate();
}

bool Visible::isVisible(engine::Node* cell) {
    auto* f = Check::isNull(cell) ? nullptr : cell->GetComponent<Brelum::fractal>();
    // Reports the two hiding flags, not the computed visible flag; a missing cell or fractal
    // counts as visible.
    if (!f) return true;
    return !f->decorative && !f->transparent;
}

void Visible::Trig() {
    if (engine::Node* t = Target.get()) {
        if (debug) Debugger::Log(std::string(visible ? "Showing " : "Hiding ") + t->name(), node());
        // Here the name fractal is this block's flag, not the class. Set, it hides through the
        // fractal flags; otherwise the whole node is switched on or off.
        if (fractal)
            SetVisibility(t, visible, ability.get());
        else
            t->SetActive(visible);
    }
    // The listed targets are handled without the ability, which applies only to the single Target.
    for (auto& r : Targets) {
        engine::Node* t = r.get();
        if (Check::isNull(t)) continue;
        if (debug) Debugger::Log(std::string(visible ? "Showing " : "Hiding ") + t->name(), node());
        if (fractal)
            SetVisibility(t, visible, nullptr);
        else
            t->SetActive(visible);
    }
}

void Systemics::Trig() {
    engine::Node* c = cell.get();
    if (!c) return;
    if (auto* f = c->GetComponent<fractal>()) {
        // From now on, level changes made through this fractal refresh only this cell's subtree.
        // Its active subtree also moves down one order, without a refresh here.
        f->systemicNode = c;
        f->SystemicOrderDown();
    }
}

void isSystemicState::Trig() {
    engine::Node* s = Subject.get();
    if (!s) {
        // With no subject the test passes, but a subject without a fractal fails it, and so does a
        // pattern, even in the matching state.
        ans = true;
        return;
    }
    auto* f = s->GetComponent<fractal>();
    ans = f && f->systemicState == state && !f->pattern;
}

void isPattern::Trig() {
    engine::Node* s = Subject.get();
    // A missing subject or fractal gives false here, unlike the missing subject in
    // isSystemicState.
    auto* f = s ? s->GetComponent<fractal>() : nullptr;
    ans = f && f->pattern;
}

void OnSystemicLevelChange::OnEnable() {
    State::OnEnable();
    fractal::SubscribeOnSystemicLevelChange(this);
}

void OnSystemicLevelChange::OnReload() {
    State::OnReload();
    fractal::SubscribeOnSystemicLevelChange(this);
}

void OnSystemicLevelChange::Start() {
    State::Start();
    fractal::SubscribeOnSystemicLevelChange(this);
    // Evaluated at once, so the state starts with the right answer instead of waiting for the
    // first level change.
    on = isOn();
    Stimulate();
}

void OnSystemicLevelChange::OnDestroy() {
    fractal::UnSubscribeOnSystemicLevelChange(this);
    State::OnDestroy();
}

void OnSystemicStateChange::OnEnable() {
    State::OnEnable();
    // Joins the same list as OnSystemicLevelChange, so a level notification stimulates it even
    // when no fractal has changed state.
    fractal::SubscribeOnSystemicLevelChange(this);
}

void OnSystemicStateChange::OnDestroy() {
    fractal::UnSubscribeOnSystemicLevelChange(this);
    State::OnDestroy();
}

}  // namespace Brelum

namespace Brelum {

ENGINE_ENUM(SystemicState) {
    r.value("Null", SystemicState::Null)
        .value("Instance", SystemicState::Instance)
        .value("Class", SystemicState::Class)
        .value("Meta", SystemicState::Meta);
}

ENGINE_ENUM(isAliveWhen) {
    using W = Brelum::isAliveWhen;
    r.value("Always", W::Always)
        .value("Null", W::Null)
        .value("Instance", W::Instance)
        .value("Class", W::Class)
        .value("NotNull", W::NotNull)
        .value("NotInstance", W::NotInstance)
        .value("NotClass", W::NotClass)
        .value("Active", W::Active)
        .value("Meta", W::Meta)
        .value("NotMeta", W::NotMeta);
}

// The subscriber list is returned by value, so code that reads this property gets a copy, and
// changes to that copy do not reach the list. The unary plus turns the lambda into a plain
// function pointer.
ENGINE_TYPE(fractal, DNA) {
    r.field("startLevel", &fractal::startLevel)
        .field("root", &fractal::root)
        .field("maxsystemicLevel", &fractal::maxsystemicLevel)
        .field("minsystemicLevel", &fractal::minsystemicLevel)
        .field("systemicLevel", &fractal::systemicLevel)
        .field("systemicOrder", &fractal::systemicOrder)
        .field("systemicNode", &fractal::systemicNode)
        .field("systemicState", &fractal::systemicState)
        .field("isAliveWhen", &fractal::isAliveWhen)
        .field("visible", &fractal::visible)
        .field("active", &fractal::active)
        .field("alive", &fractal::alive)
        .field("pattern", &fractal::pattern)
        .field("decorative", &fractal::decorative)
        .field("transparent", &fractal::transparent)
        .field("inside", &fractal::inside)
        .field("outside", &fractal::outside)
        .field("vers", &fractal::vers)
        .field("expanded", &fractal::expanded)
        .field("expandedRelative", &fractal::expandedRelative)
        .field("decoration", &fractal::decoration)
        .staticField("_systemicLevel", &fractal::_systemicLevel)
        .staticField("_maxsystemicLevel", &fractal::_maxsystemicLevel)
        .staticField("_minsystemicLevel", &fractal::_minsystemicLevel)
        .staticField("_vers", &fractal::_vers)
        .staticProperty("OnSystemicLevelChangeList",
                        +[]() -> std::vector<engine::Ref<State>> { return fractal::OnSystemicLevelChangeList(); })
        .method("SystemicUpdate", &fractal::SystemicUpdate)
        .method("SetSystemicState", &fractal::SetSystemicState)
        .method("SystemicLevelUp", &fractal::SystemicLevelUp)
        .method("SystemicLevelDown", &fractal::SystemicLevelDown)
        .method("SetSystemicLevel", &fractal::SetSystemicLevel)
        .method("InitLevel", &fractal::InitLevel)
        .method("Init", &fractal::Init)
        .method("SetSystemicOrder", &fractal::SetSystemicOrder)
        .method("SystemicOrderUp", &fractal::SystemicOrderUp)
        .method("SystemicOrderDown", &fractal::SystemicOrderDown)
        .method("SubscribeOnSystemicLevelChange", &fractal::SubscribeOnSystemicLevelChange)
        .method("UnSubscribeOnSystemicLevelChange", &fractal::UnSubscribeOnSystemicLevelChange)
        .method("OnSystemicLevelChange", &fractal::OnSystemicLevelChange)
        .method("isVisible", &fractal::isVisible)
        .method("isActive", &fractal::isActive)
        .method("isAlive", &fractal::isAlive)
        .method("isTransparent", &fractal::isTransparent)
        .method("isDecorative", &fractal::isDecorative)
        .method("SetVisibility", &fractal::SetVisibility)
        .method("SetResponsivness", &fractal::SetResponsivness)
        .method("SetLife", &fractal::SetLife)
        .method("SetOutside", &fractal::SetOutside)
        .method("SetInside", &fractal::SetInside)
        .method("IsInside", &fractal::IsInside)
        .method("IsExpanded", &fractal::IsExpanded)
        .method("isPattern", &fractal::isPattern)
        .method("Expand", &fractal::Expand)
        .method("Collapse", &fractal::Collapse)
        .method("SetRoot", &fractal::SetRoot)
        .method("Set", &fractal::Set);
}

ENGINE_TYPE(Visible, Function) {
    r.field("Target", &Visible::Target)
        .field("Targets", &Visible::Targets)
        .field("visible", &Visible::visible)
        .field("fractal", &Visible::fractal)
        .field("ability", &Visible::ability)
        .method("isVisible", &Visible::isVisible);
}

ENGINE_TYPE(Systemics, Function) { r.field("cell", &Systemics::cell); }

ENGINE_TYPE(isSystemicState, Function) {
    r.field("Subject", &isSystemicState::Subject).field("state", &isSystemicState::state).field("ans", &isSystemicState::ans);
}

ENGINE_TYPE(isPattern, Function) { r.field("Subject", &isPattern::Subject).field("ans", &isPattern::ans); }

ENGINE_TYPE(OnSystemicLevelChange, State) {}
ENGINE_TYPE(OnSystemicStateChange, State) {}
ENGINE_TYPE(intersect, engine::Component) { r.field("A", &intersect::A).field("B", &intersect::B); }
ENGINE_TYPE(isInhibited, engine::Component) {}

}  // namespace Brelum
