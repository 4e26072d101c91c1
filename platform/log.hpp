// The platform's plain log: three levels, written to standard error and,
// when a file is set, to that file. Tests capture it through a sink.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Write(LogLevel level, std::string_view text);

    // Also write every entry to this file ("" stops it): added to its end, or
    // (append false) replacing what it held. False when it cannot be opened.
    static bool SetFile(const std::string& path, bool append = true);
    // Write to standard error (default true).
    static void SetConsole(bool on);

    // Receives every entry; returns an id for RemoveSink.
    using Sink = std::function<void(LogLevel, std::string_view)>;
    static int AddSink(Sink s);
    static void RemoveSink(int id);
};

// Collects log entries for the lifetime of the object (tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::string& text() const { return text_; }
    std::string errors() const { return errors_; }
    int errorCount() const { return nErrors_; }
    int warningCount() const { return nWarnings_; }
    bool contains(std::string_view s) const { return text_.find(s) != std::string::npos; }
    void clear() {
        text_.clear();
        errors_.clear();
        nErrors_ = nWarnings_ = 0;
    }

private:
    int id_;
    std::string text_, errors_;
    int nErrors_ = 0, nWarnings_ = 0;
};

}  // namespace engine
