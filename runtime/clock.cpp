/*
 * Measures how long the steps of a repeated piece of work take and prints the means as a table; a
 * small component shows engine times on 3D texts. Start returns to position 0 and each Record
 * moves one position on, so the same sequence of calls has to be repeated for a position to keep
 * describing the same step. All intervals come from one stopwatch that is never reset here.
 */
#include "runtime/clock.hpp"

#include <cmath>
#include <cstdio>

#include "platform/engine.hpp"
#include "platform/node.hpp"
#include "platform/text_mesh.hpp"
#include "platform/types.hpp"
#include "runtime/debugger.hpp"
#include "runtime/text_format.hpp"

namespace Brelum::Analytics {

// Needs t to hold the new reading already, which visit takes care of. With dt 10 after 2 visits
// and an interval of 16, the new mean is (16 + 2 * 10) / 3 = 12.
void Clock::CheckPoint::Update(std::int64_t t0) {
    const std::int64_t interval = t - t0;
    const std::int64_t n = Ncalls;
    dt = (interval + n * dt) / (n + 1);  // integer division truncates towards zero
    Ncalls = n + 1;
}

void Clock::visit(CheckPoint& p, const std::string& label, std::int64_t previous, std::int64_t now) {
    p.label = label;
    p.t = now;
    p.Update(previous);
}

// Growing the vector can move its elements, so a reference obtained earlier must not be used after
// this call.
Clock::CheckPoint& Clock::GetCurrentCheckPoint() {
    while (static_cast<int>(checkpoints.size()) <= current) checkpoints.emplace_back();
    return checkpoints[static_cast<size_t>(current)];
}

void Clock::Start(const std::string& label) {
    current = 0;
    clock.Start();  // a running stopwatch keeps running
    const std::int64_t now = clock.ElapsedTicks();
    CheckPoint& p = GetCurrentCheckPoint();
    // p.t is passed by value before visit overwrites it, so the interval runs from the previous
    // Start.
    visit(p, label, p.t, now);
}

void Clock::Record(const std::string& label) {
    current += 1;
    // The time is read before the vector may grow, which keeps that allocation out of the step
    // being measured.
    const std::int64_t now = clock.ElapsedTicks();
    // The previous position exists: it was visited by this cycle.
    GetCurrentCheckPoint();
    const std::int64_t previous = checkpoints[static_cast<size_t>(current - 1)].t;
    visit(checkpoints[static_cast<size_t>(current)], label, previous, now);
}

std::string Clock::Table() const {
    float total = 0;
    for (const CheckPoint& p : checkpoints) total += static_cast<float>(p.dt);
    const float frequency = static_cast<float>(engine::Stopwatch::Frequency());
    std::string out;
    for (size_t i = 0; i < checkpoints.size(); ++i) {
        const CheckPoint& p = checkpoints[i];
        const float value = i == 0 ? total : static_cast<float>(p.dt);
        // When every step took no measurable time the shares are undefined:
        // the cycle row keeps its 100% and the steps show 0%.
        double percent;
        if (total == 0)
            percent = i == 0 ? 100.0 : 0.0;
        else
            percent = std::nearbyint(static_cast<double>(value * 100.0f / total));
        // The share is already whole: nearbyint sends halves to the even neighbour in the default
        // rounding mode, so 12.5 prints as 12%.
        std::string pc = std::to_string(static_cast<long long>(percent)) + "%";
        out += '\n';
        out += TextFormat::PadLeft(pc, 4);
        out += ' ';
        out += std::to_string(p.Ncalls);
        out += " calls ";
        out += TextFormat::PadRight(p.label, 20);
        out += ' ';
        out += TextFormat::PadLeft(TextFormat::Float(value / frequency), 20);
    }
    return out;
}

void Clock::Log(engine::Node* cell) const { Debugger::Log(Table(), cell); }

}  // namespace Brelum::Analytics

namespace Brelum {

namespace {
engine::Clock* engineClock() {
    engine::Engine* e = engine::Engine::current();
    return e ? &e->clock : nullptr;
}
// A text that is not set is skipped, so each display is optional.
void show(engine::TextMesh* text, double value) {
    if (text) text->text = TextFormat::Float(static_cast<float>(value));
}
}  // namespace

// The values on t2 and t3 last until the first Update replaces them; the one on the component's
// own cell stays.
void timestamp::Start() {
    engine::Clock* c = engineClock();
    if (!c) return;
    show(GetComponent<engine::TextMesh>(), c->realtimeSinceStartup());
    show(t2.get(), c->time());
    show(t3.get(), c->timeSinceLevelLoad());
}

void timestamp::Update() {
    engine::Clock* c = engineClock();
    if (!c) return;
    // Rates are reciprocals of the step lengths: a fixed step of 0.02 shows as 50.
    show(t2.get(), 1.0 / c->fixedDeltaTime);
    show(t3.get(), 1.0 / c->deltaTime());
}

}  // namespace Brelum

namespace Brelum::Analytics {
// Table is not registered, so by name the results are reached through Log or the checkpoints
// field.
ENGINE_TYPE(Clock, engine::NoBase) {
    r.field("current", &Clock::current)
        .field("checkpoints", &Clock::checkpoints)
        .method("Start", &Clock::Start)
        .method("Record", &Clock::Record)
        .method("GetCurrentCheckPoint", &Clock::GetCurrentCheckPoint)
        .method("Log", &Clock::Log);
}
ENGINE_TYPE(Clock::CheckPoint, engine::NoBase) {
    r.valueType()
        .field("label", &Clock::CheckPoint::label)
        .field("t", &Clock::CheckPoint::t)
        .field("Ncalls", &Clock::CheckPoint::Ncalls)
        .field("dt", &Clock::CheckPoint::dt)
        .method("Update", &Clock::CheckPoint::Update);
}
}  // namespace Brelum::Analytics

namespace Brelum {

ENGINE_TYPE(timestamp, engine::Component) { r.field("t2", &timestamp::t2).field("t3", &timestamp::t3); }

}  // namespace Brelum
