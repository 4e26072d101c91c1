// A "back" history of scene objects of one type, and the base of blocks that
// drive one companion component on their own cell.
//
// BackStack:
//
// Showing an object pushes it; going back returns the object shown before.
// Each object is held at most once: pushing one that is already in the
// history first drops everything above it. The history of each type lives
// for the whole application. Entries are weak: a destroyed entry reads as
// missing.
#pragma once

#include <vector>

#include "platform/node.hpp"
#include "platform/object.hpp"
#include "runtime/check.hpp"
#include "runtime/dna.hpp"

namespace Brelum {

template <class T>
class BackStack {
public:
    static std::vector<engine::Ref<T>>& stack() {
        static std::vector<engine::Ref<T>> s;
        return s;
    }

    static void Push(T* item) {
        if (Check::isNull(item)) return;
        auto& s = stack();
        engine::Ref<T> ref(item);
        bool held = false;
        for (auto& e : s)
            if (e == ref) held = true;
        if (held) {
            while (!s.empty()) {
                engine::Ref<T> popped = s.back();
                s.pop_back();
                if (popped == ref) break;
            }
        }
        s.push_back(ref);
    }

    static T* Pop() {
        auto& s = stack();
        if (s.empty()) return nullptr;
        s.pop_back();  // the current object
        if (s.empty()) return nullptr;
        engine::Ref<T> previous = s.back();
        s.pop_back();
        return previous.get();
    }
};

// A block that drives one component of type T on its own cell, creating it
// at the first read that finds none.
template <class T>
class Manager : public Function {
public:
    engine::Ref<T> component;

    T* managedComponent() {
        if (!Check::isNull(component.get())) return component.get();
        if (!node()) return nullptr;
        T* c = node()->template GetComponent<T>();
        if (!c) c = node()->template AddComponent<T>();
        component = c;
        return c;
    }
    void managedComponent(T* c) { component = c; }
};

}  // namespace Brelum
