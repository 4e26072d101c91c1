/*
 * Turns the steady clock into frame time and stopwatch spans, and the system clock into calendar
 * time. One call to advance() per frame chooses a step, real or fixed, and adds it to the scaled
 * and unscaled totals. A stopwatch sums closed spans and adds the open one when read. The calendar
 * part is process-wide: a fixed instant replaces the system clock until released, and a zone
 * change updates TZ before the listeners hear of it.
 */
#include "platform/clock.hpp"

#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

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
    // Only this step is scaled: with timeScale 0, time_ stands still while unscaledTime_ and
    // frameCount_ go on.
    deltaTime_ = dt * timeScale;
    unscaledTime_ += dt;
    time_ += deltaTime_;
    ++frameCount_;
}

void Stopwatch::Start() {
    // A second Start must not move started_, or the span already running would be lost.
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
    // Clearing the flag also lets a Start right after this take a new started_, which Restart
    // needs.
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

// ---------------- WallClock ----------------

namespace {
struct ZoneListeners {
    std::mutex m;
    std::map<int, std::function<void(const std::string&)>> all;
    int next = 1;
};
ZoneListeners& zoneListeners() {
    static ZoneListeners z;
    return z;
}
// The TZ the process started with, restored when the zone goes back to "".
const std::optional<std::string>& initialTz() {
    static const std::optional<std::string> tz = [] {
        const char* v = std::getenv("TZ");
        return v ? std::optional<std::string>(v) : std::nullopt;
    }();
    return tz;
}
}  // namespace

std::int64_t WallClock::NowUnixMillis() {
    if (fixed_) return *fixed_;
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t WallClock::NowUnixSeconds() {
    std::int64_t ms = NowUnixMillis();
    // Rounds down, where plain division would round towards zero: -1 ms gives -(1000 / 1000) = -1,
    // and -1001 ms gives -(2000 / 1000) = -2.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

void WallClock::Fix(std::int64_t unixMillis) { fixed_ = unixMillis; }

void WallClock::Release() { fixed_.reset(); }

void WallClock::SetTimeZone(const std::string& ianaName) {
    // Reads the starting TZ before the first setenv below can overwrite it; later calls find it
    // kept.
    initialTz();
    zone_ = ianaName;
    if (!ianaName.empty())
        ::setenv("TZ", ianaName.c_str(), 1);
    else if (initialTz())
        ::setenv("TZ", initialTz()->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    // The callbacks are copied under the lock and run after it is released, so one may add or
    // remove listeners without deadlocking on the mutex.
    std::vector<std::function<void(const std::string&)>> snapshot;
    {
        auto& z = zoneListeners();
        std::lock_guard<std::mutex> lock(z.m);
        for (auto& [id, fn] : z.all) snapshot.push_back(fn);
    }
    for (auto& fn : snapshot) fn(zone_);
}

int WallClock::AddZoneListener(std::function<void(const std::string&)> onChange) {
    auto& z = zoneListeners();
    std::lock_guard<std::mutex> lock(z.m);
    int id = z.next++;
    z.all.emplace(id, std::move(onChange));
    return id;
}

void WallClock::RemoveZoneListener(int id) {
    auto& z = zoneListeners();
    std::lock_guard<std::mutex> lock(z.m);
    z.all.erase(id);
}

}  // namespace engine
