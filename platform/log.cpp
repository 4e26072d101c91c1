/*
 * Sends each entry to standard error, an optional file and the registered sinks, all held in one
 * state object that is made on first use and guarded by its mutex. LogCapture is itself a sink
 * that lives from its constructor to its destructor.
 */
#include "platform/log.hpp"

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>

namespace engine {

namespace {
struct LogState {
    std::mutex mu;
    bool console = true;
    std::ofstream file;
    std::map<int, Log::Sink> sinks;
    int nextId = 1;
};
LogState& state() {
    static LogState s;
    return s;
}
const char* prefix(LogLevel l) {
    switch (l) {
        case LogLevel::Warning: return "[warning] ";
        case LogLevel::Error: return "[error] ";
        default: return "";
    }
}
}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
    auto& s = state();
    std::map<int, Sink> sinks;
    {
        std::lock_guard lk(s.mu);
        if (s.console) {
            // A string_view need not end in a zero byte, so the length goes in as the precision.
            std::fprintf(stderr, "%s%.*s\n", prefix(level), static_cast<int>(text.size()), text.data());
        }
        if (s.file.is_open()) {
            s.file << prefix(level) << text << '\n';
            s.file.flush();
        }
        // The sinks are copied and called after the lock is released, so a sink may itself log or
        // add and remove sinks; under this non-recursive mutex that would deadlock.
        sinks = s.sinks;
    }
    for (auto& [id, sink] : sinks) sink(level, text);
}

bool Log::SetFile(const std::string& path, bool append) {
    auto& s = state();
    std::lock_guard lk(s.mu);
    // An ofstream that is already open refuses a second open. If the new path then fails, no file
    // is written to.
    if (s.file.is_open()) s.file.close();
    if (path.empty()) return true;
    s.file.open(path, append ? std::ios::app : std::ios::trunc);
    return s.file.is_open();
}

void Log::SetConsole(bool on) {
    auto& s = state();
    std::lock_guard lk(s.mu);
    s.console = on;
}

int Log::AddSink(Sink sink) {
    auto& s = state();
    std::lock_guard lk(s.mu);
    // Ids rise from 1 and are not reused, so sinks run in the order they were added.
    int id = s.nextId++;
    s.sinks[id] = std::move(sink);
    return id;
}

void Log::RemoveSink(int id) {
    auto& s = state();
    std::lock_guard lk(s.mu);
    s.sinks.erase(id);
}

LogCapture::LogCapture() {
    id_ = Log::AddSink([this](LogLevel l, std::string_view t) {
        text_.append(t);
        text_.push_back('\n');
        if (l == LogLevel::Error) {
            ++nErrors_;
            errors_.append(t);
            errors_.push_back('\n');
        } else if (l == LogLevel::Warning) {
            ++nWarnings_;
        }
    });
}

LogCapture::~LogCapture() { Log::RemoveSink(id_); }

}  // namespace engine
