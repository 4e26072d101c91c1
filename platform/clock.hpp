// Time of the engine: a fixed-step clock by default (deterministic tests and
// headless runs), real time on request; two stopwatches; and the device's
// calendar time and time zone (WallClock), which tests and the player can fix.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace engine {

class Clock {
public:
    // Fixed step (default): every frame lasts `fixedFrameDelta` seconds of unscaled time.
    bool realTime = false;
    float fixedFrameDelta = 1.0f / 60.0f;
    float timeScale = 1.0f;
    float fixedDeltaTime = 0.02f;  // the physics step
    int targetFrameRate = -1;

    int frameCount() const { return frameCount_; }
    // Scaled time at the start of this frame, since start-up.
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    double timeSinceLevelLoad() const { return time_ - levelLoadTime_; }
    // Real wall-clock seconds since the engine started (also in fixed-step mode).
    double realtimeSinceStartup() const;
    float deltaTime() const { return deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }

    void markLevelLoaded() { levelLoadTime_ = time_; }
    // Advances to the next frame (end of the frame loop).
    void advance();
    Clock();

private:
    int frameCount_ = 0;
    double time_ = 0, unscaledTime_ = 0, levelLoadTime_ = 0;
    float deltaTime_ = 1.0f / 60.0f, unscaledDeltaTime_ = 1.0f / 60.0f;
    std::chrono::steady_clock::time_point start_, lastFrame_;
};

// Millisecond stopwatch.
class Stopwatch {
public:
    void Start();
    void Stop();
    void Reset();
    void Restart() { Reset(); Start(); }
    bool isRunning() const { return running_; }
    std::int64_t ElapsedMilliseconds() const;
    std::int64_t ElapsedTicks() const;  // in units of Frequency()
    static std::int64_t Frequency() { return 1'000'000'000; }  // ticks per second
    static std::int64_t GetTimestamp();
    static bool IsHighResolution() { return true; }

private:
    bool running_ = false;
    std::int64_t accumulated_ = 0;
    std::chrono::steady_clock::time_point started_;
};

// The device's calendar time and time zone. Real by default; a fixed instant
// and a named zone make date blocks deterministic in tests and headless runs.
// Every reading of "now" in the system goes through here.
class WallClock {
public:
    // Milliseconds since 1970-01-01 00:00:00 UTC, 64-bit (no 2038 limit).
    static std::int64_t NowUnixMillis();
    static std::int64_t NowUnixSeconds();
    // Fixes the instant that NowUnixMillis answers; Release() goes back to real time.
    static void Fix(std::int64_t unixMillis);
    static void Release();
    static bool isFixed() { return fixed_.has_value(); }

    // The time zone by its IANA name ("Europe/Paris", "UTC"); "" is the
    // machine's own. Setting it also sets the process's TZ, so the C library's
    // local time follows, and tells every listener (the culture-aware date
    // formats re-read it).
    static const std::string& TimeZone() { return zone_; }
    static void SetTimeZone(const std::string& ianaName);
    static int AddZoneListener(std::function<void(const std::string&)> onChange);
    static void RemoveZoneListener(int id);

private:
    static inline std::optional<std::int64_t> fixed_;
    static inline std::string zone_;
};

}  // namespace engine
