/*
 * Moves a cell along z until it rests on another one, and finds the boxes lying under a cell.
 * Smaller z is higher: a top face is read as min z and a bottom face as max z. Fall::Trig picks
 * the support, and the OnTopOf overloads that take a support reduce it to one z for the overload
 * that does the move. The two searching blocks both narrow down the list from
 * Assembler::GetUnderneathColliders and leave the result in their fields.
 */
#include "assembly/stacking_blocks.hpp"

#include "assembly/inverter.hpp"
#include "geometry/surrounder.hpp"
#include "platform/render.hpp"
#include "runtime/debugger.hpp"
#include "runtime/fractal.hpp"

namespace Brelum {

namespace {

Assembler::ColliderRefs Refs(const Assembler::Colliders& list) {
    return Assembler::ColliderRefs(list.begin(), list.end());
}

}  // namespace

// ---------------- Fall ----------------

void Fall::Trig() {
    engine::Collider* p = pointed.get();
    if (!p) {
        if (debug) Debugger::Log("Pointed is empty");
        return;
    }
    engine::Collider* sub = subpointed.get();
    if (!sub) {
        engine::Node* parent = p->node()->parent();
        if (debug) Debugger::Log("Pointed is " + Text(p), "Fall on the bottom " + Text(parent));
        // The parent goes in as a node, so its top may come from a collider, a renderer or its
        // position. A cell without a parent stays where it is.
        if (parent) OnTopOf(p, parent);
        return;
    }
    if (debug) Debugger::Log("Pointed is " + Text(p), "Fall on the next " + sub->name(), sub);
    OnTopOf(p, sub);
}

void Fall::OnTopOf(engine::Collider* onTop, engine::Node* behind) {
    // Tested before TopOf, which answers 0 for a dead support: without this the cell would be
    // moved to z 0.
    if (!engine::IsAlive(onTop) || !engine::IsAlive(behind)) return;
    float z0 = TopOf(behind);
    if (debug) Debugger::Log(behind->name() + " = " + Text(z0), behind);
    OnTopOf(onTop, z0);
}

void Fall::OnTopOf(engine::Collider* onTop, engine::Collider* behind) {
    if (!engine::IsAlive(onTop) || !engine::IsAlive(behind)) return;
    float z0 = TopOf(behind);
    if (debug) Debugger::Log(behind->name() + " = " + Text(z0), behind);
    OnTopOf(onTop, z0);
}

void Fall::OnTopOf(engine::Collider* onTop, float z0) {
    if (!engine::IsAlive(onTop)) return;
    engine::Node* cell = onTop->node();
    Bounds box = Surrounder::GetSurround(cell);
    if (debug) Debugger::Log(cell->name() + " Box = " + engine::ToString(box), cell);
    // The bottom is the max z of the surround, not of onTop's own bounds. With an extent from 2 to
    // 5 and z0 = 3, dz is 3 - 5 = -2 and the cell ends up from 0 to 3.
    const float bottom = box.max().z;
    const float dz = z0 - bottom;
    Dodovav::ApplyWorldTranslation(cell, Vector3(0, 0, dz), true);
    if (debug) {
        Debugger::Log(cell->name() + " = " + Text(bottom));
        Debugger::Log("dz = " + Text(dz));
    }
}

float Fall::TopOf(engine::Node* behind) {
    if (!engine::IsAlive(behind)) return 0;
    if (auto* c = behind->GetComponent<engine::Collider>()) return c->bounds().min().z;
    if (auto* r = behind->GetComponent<engine::Renderer>()) return r->bounds().min().z;
    return behind->transform()->position().z;
}

float Fall::TopOf(engine::Collider* behind) { return engine::IsAlive(behind) ? behind->bounds().min().z : 0; }

// ---------------- Underneath ----------------

Assembler::Colliders Underneath::GetOnlyEnvelopping(const Assembler::Colliders& boxColliders) {
    Assembler::Colliders out;
    for (engine::BoxCollider* box : boxColliders) {
        bool nested = false;
        if (engine::IsAlive(box))
            for (engine::BoxCollider* other : boxColliders) {
                if (other == box || !engine::IsAlive(other)) continue;
                // Both tests are needed: a child that sticks out of its ancestor stays, and so
                // does a box that merely sits inside an unrelated one. The search runs over the
                // whole input, so with C in B in A both B and C go, even though B is itself
                // dropped.
                if (box->node()->IsChildOf(other->node()) && Inverter::IsInternal(box, other)) {
                    nested = true;
                    break;
                }
            }
        // A dead entry was not tested and stays in the list.
        if (!nested) out.push_back(box);
    }
    return out;
}

void Underneath::Trig() {
    engine::BoxCollider* c = cell.get();
    // Without a cell the outputs keep the values of the run before.
    if (!c) return;
    Assembler::Colliders list = Assembler::GetUnderneathColliders(c, direction, ability.get(), nullptr);
    underneaths = Refs(list);
    if (!all) {
        // Runs before the mode filter, so a nested box dropped here does not come back when that
        // filter rejects the box around it.
        list = GetOnlyEnvelopping(list);
        underneaths = Refs(list);
    }
    if (englobingMode == EnglobingMode::OnlyEnglobing) {
        list = Assembler::GetFullyEnglobing(list, c);
        underneaths = Refs(list);
    } else if (englobingMode == EnglobingMode::OnlyEnglobed) {
        list = Assembler::GetFullyCovered(list, c);
        underneaths = Refs(list);
    }
    if (!all) {
        list = Assembler::GetOnlyAncesters(list);
        underneaths = Refs(list);
    }
    count = static_cast<int>(list.size());
    underneath = engine::Ref<engine::BoxCollider>(list.empty() ? nullptr : list.front());
}

// ---------------- UnderneathSystemics ----------------

void UnderneathSystemics::Reset() {
    subpointedlist.clear();
    Target.reset();
    if (debug) Debugger::Log("Reset target");
}

void UnderneathSystemics::Trig() {
    // Clearing first means that each early return below leaves Target empty.
    Reset();
    engine::Collider* pointedCell = Cell.get();
    if (!pointedCell) return;
    fractal* f = pointedCell->node()->GetComponent<fractal>();
    if (!f || (f->expandedRelative && f->decoration)) return;
    for (engine::BoxCollider* b : Assembler::GetUnderneathColliders(pointedCell, Vector3::forward(), nullptr, nullptr))
        subpointedlist.emplace_back(b);
    if (subpointedlist.empty()) return;
    // Looks at the nearest box alone: when it fails a test below, Target stays empty even if a
    // deeper box would pass, while subpointedlist keeps the full list.
    engine::BoxCollider* first = subpointedlist.front().get();
    if (!first) return;
    engine::Node* cell = first->node();
    fractal* ff = cell->GetComponent<fractal>();
    // A pointed cell of order 2 accepts order 3 here, not 2 or 4.
    if (!ff || ff->expandedRelative || ff->systemicOrder != f->systemicOrder + 1) return;
    if (Varevor::Ability_::Is(cell, NotSpontaneouslyExpandable) || Varevor::Ability_::Is(cell, NotCollapsable))
        return;
    Target = engine::Ref<engine::Node>(cell);
}

// ---------------- registration ----------------

ENGINE_TYPE(Fall, Function) {
    r.field("pointed", &Fall::pointed).field("subpointed", &Fall::subpointed).method("Trig", &Fall::Trig);
}

ENGINE_ENUM(Underneath::EnglobingMode) {
    r.value("All", Underneath::EnglobingMode::All)
        .value("OnlyEnglobed", Underneath::EnglobingMode::OnlyEnglobed)
        .value("OnlyEnglobing", Underneath::EnglobingMode::OnlyEnglobing);
}

ENGINE_TYPE(Underneath, Function) {
    r.field("cell", &Underneath::cell)
        .field("underneaths", &Underneath::underneaths)
        .field("underneath", &Underneath::underneath)
        .field("ability", &Underneath::ability)
        .field("direction", &Underneath::direction)
        .field("englobingMode", &Underneath::englobingMode)
        .field("all", &Underneath::all)
        .field("count", &Underneath::count)
        .method("Trig", &Underneath::Trig);
}

ENGINE_TYPE(UnderneathSystemics, Function) {
    r.field("Cell", &UnderneathSystemics::Cell)
        .field("Target", &UnderneathSystemics::Target)
        .field("subpointedlist", &UnderneathSystemics::subpointedlist)
        .method("Trig", &UnderneathSystemics::Trig)
        .method("Reset", &UnderneathSystemics::Reset);
}

}  // namespace Brelum
