// A cell with a trigger, and listener cells that count the change events fired there.
#pragma once

#include <map>
#include <string>

#include "platform/node.hpp"
#include "runtime/events.hpp"
#include "runtime/trigger.hpp"

namespace geometry_tests {

class Counter : public Brelum::Function {
public:
    int runs = 0;
    void Trig() override { ++runs; }
};

struct Listened {
    engine::Node* cell;
    Brelum::Trigger* trigger;
    std::map<std::string, Counter*> counters;

    explicit Listened(const std::string& name, engine::Node* parent = nullptr) {
        cell = engine::Node::Create(name, parent);
        trigger = cell->AddComponent<Brelum::Trigger>();
        for (const char* type : {"position", "scale", "size", "aggregate"}) {
            engine::Node* l = engine::Node::Create(name + "-" + type);
            auto* t = l->AddComponent<Brelum::Trigger>();
            t->threshold = 0;  // count every event, also several in one frame
            auto* c = l->AddComponent<Counter>();
            t->func.push_back(c);
            auto* on = l->AddComponent<Brelum::OnEvent>();
            on->type = type;
            on->SetSource(cell);
            counters[type] = c;
        }
    }
    int count(const std::string& type) { return counters[type]->runs; }
};

}  // namespace geometry_tests
