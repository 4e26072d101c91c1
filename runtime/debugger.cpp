#include "runtime/debugger.hpp"

#include <cstdio>

#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace Brelum {

Varevor::Observer Debugger::frame;

bool Varevor::Observer::OnChange(const engine::Value& current) {
    if (!IsChanging(current)) return false;
    const engine::Value was = previous;
    previous = current;  // first, so that an observer of the log's own frame cannot recurse
    if (debug) Debugger::LogWarning("Observed value has changed", Cat("from ", was, " to ", current));
    return true;
}

bool Varevor::ObjectObserver::IsChanging(const engine::Value& current) const {
    // A reference to an engine object that has been destroyed.
    const bool gone = current.kind() == engine::Value::Kind::Object && current.asObject() == nullptr;
    if (isMissing.OnChange(engine::Value(gone))) return true;
    return Observer::IsChanging(current);
}

namespace {
// The frame number right-aligned in `width` columns; a longer number is written whole.
std::string padded(int frame, int width) {
    std::string n = std::to_string(frame);
    if (static_cast<int>(n.size()) < width) n.insert(0, static_cast<size_t>(width) - n.size(), ' ');
    return n;
}
std::string entry(std::string_view level, std::string_view text) {
    std::string out = padded(Debugger::FrameNumber(), 9);
    out += " | ";
    out += level;
    out += " | ";
    out += text;
    return out;
}
}  // namespace


std::string Debugger::LogFormat(std::string_view text) { return entry("       ", text); }
std::string Debugger::LogWarningFormat(std::string_view text) { return entry("Warning", text); }
std::string Debugger::LogErrorFormat(std::string_view text) { return entry("Error  ", text); }
std::string Debugger::LogPlainFormat(std::string_view text) { return std::string(text) + "\n"; }
std::string Debugger::LogPlainFormat(std::string_view first, std::string_view second) {
    return std::string(first) + "\n" + std::string(second);
}

void Debugger::Separator() {
    const int f = FrameNumber();
    if (!frame.OnChange(f)) return;
    Write("\n\n");
    Write(separator + "\n" + padded(f, 13));
}

void Debugger::Write(const std::string& e) { engine::Log::Info(e); }

}  // namespace Brelum
