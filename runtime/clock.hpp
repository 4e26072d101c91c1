// A profiling stopwatch with labelled checkpoints, and the time-stamp display.
//
// A block that wants to know where its time goes keeps a Clock, calls
// Start(label) when its work begins and Record(label) after each step. Each
// checkpoint position keeps the running mean of the interval that ends there;
// checkpoint 0 holds the mean of a whole cycle (one Start to the next).
// Checkpoints are allocated on the first cycle only and reused afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/component.hpp"
#include "platform/object.hpp"

namespace engine {
class Node;
}

namespace Brelum::Analytics {

class Clock {
public:
    struct CheckPoint {
        std::string label;
        std::int64_t t = 0;       // stopwatch reading (ticks) at the last visit
        std::int64_t Ncalls = 0;  // number of visits
        std::int64_t dt = 0;      // running mean (ticks) of the interval ending here

        // Adds one visit whose interval is t - t0 to the running mean.
        void Update(std::int64_t t0);
    };

    engine::Stopwatch clock;
    int current = 0;
    std::vector<CheckPoint> checkpoints;

    Clock() = default;

    void Start(const std::string& label);
    void Record(const std::string& label);
    CheckPoint& GetCurrentCheckPoint();

    // The table of mean step durations, one line per checkpoint, each line
    // preceded by a line feed.
    std::string Table() const;
    // Writes the table as one plain entry with `cell` as context.
    void Log(engine::Node* cell) const;

private:
    void visit(CheckPoint& p, const std::string& label, std::int64_t previous, std::int64_t now);
};

}  // namespace Brelum::Analytics

namespace engine {
class TextMesh;
}

namespace Brelum {

// Shows the running times at start (real time since start-up on its own
// cell's 3D text, scaled time since start on t2, time since the scene was
// loaded on t3) and then, every frame, the physics rate on t2 and the frame
// rate on t3.
class timestamp : public engine::Component {
public:
    engine::Ref<engine::TextMesh> t2;
    engine::Ref<engine::TextMesh> t3;

    void Start() override;
    void Update() override;
};

}  // namespace Brelum
