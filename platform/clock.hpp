// Time of the engine: a fixed-step clock by default (deterministic tests and
// headless runs), real time on request; and two stopwatches.
#pragma once

#include <chrono>
#include <cstdint>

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

}  // namespace engine
