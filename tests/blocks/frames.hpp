// Shared fixture of the timing, waiting and state suites: an engine, a log
// sink, and a block that records the frame and the phase of the frame loop in
// which it runs, so that a test can tell "in frame 3" from "at the end of
// frame 3".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/node.hpp"
#include "runtime/debugger.hpp"
#include "runtime/dna.hpp"
#include "runtime/state.hpp"
#include "runtime/trigger.hpp"

namespace frames {

// "label@frame" for a run in the per-frame step, "label@frame:end" at the end
// of the frame; other phases by number ("label@frame:5" for the late step).
inline std::string Stamp(const std::string& label) {
    engine::Engine& e = engine::Engine::get();
    std::string s = label + "@" + std::to_string(e.clock.frameCount());
    const int phase = e.phaseIndex();
    if (phase == 8)
        s += ":end";
    else if (phase != 3)
        s += ":" + std::to_string(phase);
    return s;
}

struct Record {
    std::vector<std::string> runs;
    void clear() { runs.clear(); }
};

// Writes its stamp into a shared record each time it runs.
struct Mark : Brelum::Function {
    Record* record = nullptr;
    std::string label;
    int runs = 0;
    void Trig() override {
        ++runs;
        if (record) record->runs.push_back(Stamp(label));
    }
};

struct Fixture : ::testing::Test {
    engine::Engine eng;
    engine::LogCapture log;
    Record record;

    void SetUp() override {
        engine::Log::SetConsole(false);
        Brelum::Debugger::frame.previous = engine::Value();
    }
    void TearDown() override { engine::Log::SetConsole(true); }

    // A block on `cell` that stamps `label` into the record.
    Mark* AddMark(engine::Node* cell, const std::string& label) {
        auto* m = cell->AddComponent<Mark>();
        m->record = &record;
        m->label = label;
        return m;
    }
    // A cell with a trigger whose list is one stamping block.
    std::pair<Brelum::Trigger*, Mark*> Marked(const std::string& label, engine::Node* parent = nullptr) {
        engine::Node* cell = engine::Node::Create(label, parent);
        auto* t = cell->AddComponent<Brelum::Trigger>();
        Mark* m = AddMark(cell, label);
        t->func.push_back(m);
        return {t, m};
    }
    std::vector<std::string> Runs() const { return record.runs; }
};

}  // namespace frames
