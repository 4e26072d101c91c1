#include "runtime/debugger.hpp"

#include <cstdio>

#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace Brelum {

Varevor::Observer Debugger::frame;

void Varevor::Observer::reportChange(const std::optional<long long>& was, long long now) {
    Debugger::LogWarning("Observed value has changed", Cat("from ", was ? Text(*was) : std::string(), " to ", now));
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
