#include "platform/clock.hpp"

namespace engine {

Clock::Clock() : start_(std::chrono::steady_clock::now()), lastFrame_(start_) {}

double Clock::realtimeSinceStartup() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Clock::advance() {
    float dt;
    if (realTime) {
        auto now = std::chrono::steady_clock::now();
        dt = std::chrono::duration<float>(now - lastFrame_).count();
        lastFrame_ = now;
        // A stalled process (debugger, suspended machine) must not produce one huge step.
        if (dt > 1.0f / 3.0f) dt = 1.0f / 3.0f;
    } else {
        dt = fixedFrameDelta;
    }
    unscaledDeltaTime_ = dt;
    deltaTime_ = dt * timeScale;
    unscaledTime_ += dt;
    time_ += deltaTime_;
    ++frameCount_;
}

void Stopwatch::Start() {
    if (running_) return;
    running_ = true;
    started_ = std::chrono::steady_clock::now();
}

void Stopwatch::Stop() {
    if (!running_) return;
    accumulated_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started_).count();
    running_ = false;
}

void Stopwatch::Reset() {
    running_ = false;
    accumulated_ = 0;
}

std::int64_t Stopwatch::ElapsedTicks() const {
    std::int64_t t = accumulated_;
    if (running_)
        t += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started_).count();
    return t;
}

std::int64_t Stopwatch::ElapsedMilliseconds() const { return ElapsedTicks() / 1'000'000; }

std::int64_t Stopwatch::GetTimestamp() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace engine
