// Lookups of cells and of the components around them.
//
// Cell finds the cell a reference really means (the cell behind a
// transmitter, the inside or outside of an expandable cell), the components a
// bounded number of levels below a cell and the cells of a subtree. World
// gives the scene's roots and the root's child named "World", which holds the
// application's content. Below a cell means at any depth under it; the order
// of a subtree is depth-first, parents before children, children in sibling
// order. Unless an operation says otherwise, inactive cells are skipped.
// Lookups never report errors: a missing input gives no value.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/node.hpp"
#include "platform/types.hpp"
#include "platform/value.hpp"
#include "recognisers/conf.hpp"
#include "runtime/check.hpp"
#include "runtime/debugger.hpp"
#include "runtime/dna.hpp"
#include "runtime/fractal.hpp"
#include "runtime/identity.hpp"

namespace Brelum {

class Cell {
public:
    // The object itself when it is a cell (even a destroyed one); a live
    // component's cell; no value otherwise.
    static engine::Node* GetCell(engine::Object* object);
    static engine::Node* GetRealCell(engine::Node* cell);
    static engine::Node* GetRealCellNoInside(engine::Node* cell);
    static engine::Node* Outside(engine::Node* cell);
    static engine::Node* Inside(engine::Node* cell);
    static int GetSystemicOrder(engine::Node* cell);
    static int GetSystemicOrder(engine::Component* c);
    static void SystemicUpdate(engine::Node* cell);
    static bool IsModel(engine::Node* cell);
    // The cell's placement node (its outside when it is part of a pair).
    static engine::Node* GetTransform(engine::Node* cell, fractal* f = nullptr);
    static engine::Node* GetTransform(engine::Component* c);
    static bool IsComponentOfRef(engine::Component* node, engine::Node* reference);
    static bool HasNoParentExpanded(fractal* f);
    static bool IsMissingReference(const engine::Object* value);
    static std::vector<engine::Node*> FindCellsIn(engine::Node* cell, bool includeInactive);
    static std::vector<engine::Node*> FindCellsIn(const std::vector<engine::Node*>& cells, bool includeInactive);

    template <class T>
    static std::vector<T*> FindObjectsOfTypeIn(const std::vector<engine::Node*>& cells, bool includeInactive) {
        std::vector<T*> out;
        for (engine::Node* c : cells) {
            if (Check::isNull(c)) continue;
            for (T* t : c->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
        }
        return out;
    }

    template <class T>
    static T* GetComponentInChildren(engine::Node* cell, int depth) {
        if (Check::isNull(cell)) return nullptr;
        for (T* t : cell->GetComponentsInChildren<T>(false))
            if (withinDepth(t->node(), cell, depth)) return t;
        return nullptr;
    }
    template <class T>
    static T* GetComponentInChildren(engine::Component* c, int depth) {
        return GetComponentInChildren<T>(nodeOf(c), depth);
    }

    // In the order of a depth-first walk of the subtree; the walk goes no
    // deeper than `depth` levels, so a shallow search of a deep subtree costs
    // only the levels it looks at.
    template <class T>
    static std::vector<T*> GetComponentsInChildren(engine::Node* cell, int depth, bool inactive) {
        std::vector<T*> out;
        if (Check::isNull(cell) || depth < 1) return out;
        struct At {
            engine::Node* node;
            int level;
        };
        engine::detail::WalkStack<At> stack;
        const auto pushChildren = [&](engine::Node* n, int level) {
            const std::vector<engine::Node*>& kids = n->children();
            for (size_t i = kids.size(); i-- > 0;) stack.push({kids[i], level});
        };
        if (!inactive && !cell->activeInHierarchy()) return out;
        pushChildren(cell, 1);
        while (!stack.empty()) {
            const At at = stack.pop();
            engine::Node* n = at.node;
            if (!engine::IsAlive(n) || (!inactive && !n->activeInHierarchy())) continue;
            for (T* t : n->template GetComponents<T>()) out.push_back(t);
            if (at.level < depth) pushChildren(n, at.level + 1);
        }
        return out;
    }
    template <class T>
    static std::vector<T*> GetComponentsInChildren(engine::Component* c, int depth, bool inactive) {
        return GetComponentsInChildren<T>(nodeOf(c), depth, inactive);
    }

    // Below the cell, never the cell itself: the direct children first, then
    // the same search inside each child in turn.
    // (An explicit stack of the cells whose children are searched next keeps
    // that order without recursing once per level.)
    template <class T>
    static T* GetComponentInChildren1(engine::Node* cell) {
        if (Check::isNull(cell)) return nullptr;
        engine::detail::WalkStack<engine::Node*> stack;
        stack.push(cell);
        while (!stack.empty()) {
            engine::Node* n = stack.pop();
            const std::vector<engine::Node*>& kids = n->children();
            for (engine::Node* ch : kids)
                if (engine::IsAlive(ch) && ch->activeInHierarchy())
                    if (T* t = ch->GetComponent<T>()) return t;
            for (size_t i = kids.size(); i-- > 0;)
                if (engine::IsAlive(kids[i]) && kids[i]->activeInHierarchy()) stack.push(kids[i]);
        }
        return nullptr;
    }

    template <class T>
    static std::vector<T*> GetFirstLevelComponents(engine::Node* node) {
        std::vector<T*> list = GetComponentsInChildren<T>(node, 1, false);
        for (auto it = list.begin(); it != list.end(); ++it)
            if (IsComponentOfRef(*it, node)) {
                list.erase(it);
                break;
            }
        return list;
    }
    template <class T>
    static std::vector<T*> GetFirstLevelComponents(engine::Component* c) {
        return GetFirstLevelComponents<T>(nodeOf(c));
    }

    // The list without every component whose cell is, or lies below, the
    // cell of another component of the list.
    template <class T>
    static std::vector<T*> GetOnlyAncesters(const std::vector<T*>& components) {
        std::vector<T*> out;
        for (size_t i = 0; i < components.size(); ++i) {
            T* c = components[i];
            bool drop = false;
            for (size_t j = 0; j < components.size() && !drop; ++j) {
                if (i == j) continue;
                T* d = components[j];
                if (!engine::IsAlive(c) || !engine::IsAlive(d)) continue;
                if (c->node()->IsChildOf(d->node())) drop = true;
            }
            if (!drop) out.push_back(c);
        }
        return out;
    }

    template <class T>
    static T* GetActiveComponentInParent(engine::Node* cell, bool debug) {
        for (engine::Node* n = Check::isNull(cell) ? nullptr : cell; n; n = n->parent()) {
            if (!n->activeInHierarchy()) continue;
            for (T* t : n->GetComponents<T>())
                if (Check::isEnabled(t)) {
                    if (debug) Debugger::Log(Cat("ActiveComponent ", t, " from ", n), cell);
                    return t;
                }
        }
        return nullptr;
    }

    // The recogniser objects of T for the cells of the subtree (inactive
    // ones included) that T identifies; cells it does not identify are skipped.
    template <class T>
    static std::shared_ptr<T> GetPatternInChildren(engine::Node* cell) {
        for (engine::Node* c : FindCellsIn(cell, true))
            if (auto r = Analytics::Conf::Get<T>(c)) return r;
        return nullptr;
    }

    template <class T>
    static std::vector<std::shared_ptr<T>> GetPatternsInChildren(engine::Node* cell) {
        std::vector<std::shared_ptr<T>> out;
        for (engine::Node* c : FindCellsIn(cell, true))
            if (auto r = Analytics::Conf::Get<T>(c)) out.push_back(std::move(r));
        return out;
    }

    // Scans every active identity of the loaded scenes (not the registry).
    template <class T>
    static T* SearchComponentByIdentity(const std::string& guid) {
        Identity* found = nullptr;
        forEachActiveIdentity([&](Identity* id) {
            if (!found && id->guid == guid) found = id;
        });
        if (!found) return nullptr;
        return found->node()->template GetComponentInChildren<T>(false);
    }

private:
    static engine::Node* nodeOf(engine::Component* c) { return engine::IsAlive(c) ? c->node() : nullptr; }
    // True when `cell` is one to `depth` levels above `n`.
    static bool withinDepth(engine::Node* n, engine::Node* cell, int depth);
    static void forEachActiveIdentity(const std::function<void(Identity*)>& f);
};

class World {
public:
    static inline const std::string WORLD = "World";
    static std::vector<engine::Node*> GetRoots();
    static engine::Node* GetRoot();
    static engine::Node* GetWorld(engine::Node* cell);
    static engine::Node* GetWorld(engine::Component* c);
    static engine::Node* GetWorld();
    // A placeholder with no caller: always false.
    static bool IsInWorld(engine::Node* /*cell*/) { return false; }
};

namespace Varevor {

// Replaces a cell reference by its real cell.
class RealCell : public Function {
public:
    engine::Ref<engine::Node> cell;
    void Trig() override;
};

// An object that carries another type in a field named after that type
// counts as that type.
class MultipleInheritanceBase {
public:
    static engine::Value AsA(const engine::Value& value, const engine::TypeInfo* type);
    static bool IsA(const engine::Value& value, const engine::TypeInfo* type);
    static bool IsMultipleInhirited(const engine::Value& value, const engine::TypeInfo* type);
    // Sets every public property P from a public field "_P" of exactly P's type.
    static void SetFromInspector(const engine::Value& value);
};

template <class T>
class MultipleInheritance {
public:
    static engine::Value AsA(const engine::Value& value) { return MultipleInheritanceBase::AsA(value, type()); }
    static bool IsA(const engine::Value& value) { return MultipleInheritanceBase::IsA(value, type()); }
    static bool IsMultipleInhirited(const engine::Value& value) {
        return MultipleInheritanceBase::IsMultipleInhirited(value, type());
    }
    static void SetFromInspector(const engine::Value& value) { MultipleInheritanceBase::SetFromInspector(value); }

private:
    static const engine::TypeInfo* type() { return engine::detail::Slot<T>(); }
};

namespace Primitives {
// A primitive value living on a cell where a component is expected.
class Boolean : public engine::Component {
public:
    bool var = false;
};
class Single : public engine::Component {
public:
    float var = 0;
};
class String : public engine::Component {
public:
    std::string var;
};
}  // namespace Primitives

}  // namespace Varevor
}  // namespace Brelum
