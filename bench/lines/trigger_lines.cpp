// Which cache lines of each trigger object a frame's runs touch.
//
// Not a benchmark: a driver for a memory trace (scripts/lines runs it under
// valgrind's lackey tool, which lists every load and store). Each scene below
// is built in an engine of its own and stepped until every component runs;
// then the driver prints the address and size of every trigger, stores to
// `g_begin`, steps one frame, and stores to `g_end`. Every access to a trigger
// object between the two stores belongs to that frame's stimulations (no
// trigger has a per-frame step of its own), so bench/lines/lines.py counts
// the distinct 64-byte lines each trigger had read or written.
//
// Scenes, 16 cells each:
//   bench      the stimulation benchmark's cell: a condition with a heartbeat
//              child, a trigger holding one block and one nerve (the trigger
//              of a cell of its own)
//   lists      the same with three blocks and two nerves
//   state      the trigger gated by its own condition (`state`, row 1)
//   controller the nerve gated by the upstream cell (`controller`, row 4)
//   inhibitor  the nerve gated by the upstream cell as its inhibitor (row 2)
//   inhibited  the nerve controlled by a condition of its own cell, which
//              does not stimulate it: an inhibited trigger refuses (row 1')
//   open       the same, not inhibited: the nerve takes the condition's
//              value (row 1)
//   unwatched  the trigger and its nerve without watchdog (threshold 0)
#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

volatile int g_begin = 0;
volatile int g_end = 0;

namespace {

struct Tick : Brelum::Function {
    int ticks = 0;
    void Trig() override { ++ticks; }
};

enum class Scene { Bench, Lists, State, Controller, Inhibitor, Inhibited, Open, Unwatched };

void Measure(const char* name, Scene scene) {
    engine::Engine eng;
    std::vector<Brelum::Trigger*> up, down;
    for (int i = 0; i < 16; ++i) {
        engine::Node* cell = engine::Node::Create("Press");
        auto* st = cell->AddComponent<Brelum::State>();
        auto* t = cell->AddComponent<Brelum::Trigger>();
        const int blocks = scene == Scene::Lists ? 3 : 1;
        for (int b = 0; b < blocks; ++b) t->func.emplace_back(cell->AddComponent<Tick>());
        engine::Node::Create("Life", cell)->AddComponent<Brelum::Life>();
        const int nerves = scene == Scene::Lists ? 2 : 1;
        for (int k = 0; k < nerves; ++k) {
            auto* nerve = engine::Node::Create("Binder")->AddComponent<Brelum::Trigger>();
            t->nerves.emplace_back(nerve);
            if (scene == Scene::Controller) nerve->controller = engine::Ref<engine::Node>(cell);
            if (scene == Scene::Inhibitor) nerve->inhibitor = engine::Ref<engine::Node>(cell);
            if (scene == Scene::Inhibited || scene == Scene::Open) {
                nerve->state = engine::Ref<Brelum::State>(nerve->node()->AddComponent<Brelum::State>());
                nerve->inhibited = scene == Scene::Inhibited;
            }
            if (scene == Scene::Unwatched) nerve->threshold = 0;
            down.push_back(nerve);
        }
        if (scene == Scene::State) t->state = engine::Ref<Brelum::State>(st);
        if (scene == Scene::Unwatched) t->threshold = 0;
        up.push_back(t);
    }
    eng.Run(3);
    for (Brelum::Trigger* t : up) std::printf("T %s up %p %zu\n", name, static_cast<void*>(t), sizeof(*t));
    for (Brelum::Trigger* t : down) std::printf("T %s nerve %p %zu\n", name, static_cast<void*>(t), sizeof(*t));
    std::fflush(stdout);
    g_begin = 1;
    eng.Step();
    g_end = 1;
}

}  // namespace

int main() {
    engine::Log::SetConsole(false);
    std::printf("B %p\nE %p\n", static_cast<void*>(const_cast<int*>(&g_begin)),
                static_cast<void*>(const_cast<int*>(&g_end)));
    Measure("bench", Scene::Bench);
    Measure("lists", Scene::Lists);
    Measure("state", Scene::State);
    Measure("controller", Scene::Controller);
    Measure("inhibitor", Scene::Inhibitor);
    Measure("inhibited", Scene::Inhibited);
    Measure("open", Scene::Open);
    Measure("unwatched", Scene::Unwatched);
    return 0;
}
