// Shared fixture of the runtime suites: an engine, a log sink that keeps every
// entry with its level, and small blocks that record when they run.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "runtime/debugger.hpp"
#include "runtime/dna.hpp"

namespace rt {

struct Entries {
    std::vector<std::pair<engine::LogLevel, std::string>> all;
    int id;
    Entries() {
        id = engine::Log::AddSink([this](engine::LogLevel l, std::string_view t) { all.emplace_back(l, std::string(t)); });
    }
    ~Entries() { engine::Log::RemoveSink(id); }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (auto& e : all) out.push_back(e.second);
        return out;
    }
    bool has(const std::string& s) const {
        for (auto& e : all)
            if (e.second.find(s) != std::string::npos) return true;
        return false;
    }
    int count(const std::string& s) const {
        int n = 0;
        for (auto& e : all)
            if (e.second.find(s) != std::string::npos) ++n;
        return n;
    }
    void clear() { all.clear(); }
};

// Appends its name to a shared record each time it runs.
struct Recorder : Brelum::Function {
    std::vector<std::string>* record = nullptr;
    std::string label;
    int runs = 0;
    void Trig() override {
        ++runs;
        if (record) record->push_back(label);
    }
};

// A frame-stepped block: waits `frames` frames, recording its start and end.
struct Waiter : Brelum::PFunction {
    std::vector<std::string>* record = nullptr;
    std::string label;
    int frames = 2;
    engine::Task Do() override {
        if (record) record->push_back(label + ":start");
        for (int i = 0; i < frames; ++i) co_await engine::NextFrame{};
        if (record) record->push_back(label + ":end");
    }
};

struct RuntimeTest : ::testing::Test {
    engine::Engine eng;
    Entries log;
    void SetUp() override {
        engine::Log::SetConsole(false);
        Brelum::Debugger::frame.previous = engine::Value();
    }
    void TearDown() override { engine::Log::SetConsole(true); }
};

}  // namespace rt
