// Change observers: remember the last value shown and report a change once.
//
// Observing the engine's frame counter gives the once-per-frame guard: the
// first caller in a frame sees a change, later callers in that frame do not,
// and the very first call of the run does too (nothing is remembered yet).
#pragma once

#include <cstdint>
#include <optional>

namespace Brelum::Varevor {

class Observer {
public:
    Observer() = default;
    virtual ~Observer() = default;

    std::optional<long long> previous;  // the last value reported as a change
    bool debug = false;                 // logs each change

    virtual bool IsChanging(long long current) const { return !previous || *previous != current; }
    // True, remembering the value, when it is a change. Inline: the once-per-frame
    // guards call it on every stimulation, on members whose type is known.
    bool OnChange(long long current) {
        if (!IsChanging(current)) return false;
        const std::optional<long long> was = previous;
        previous = current;  // first, so that an observer of the log's own frame cannot recurse
        if (debug) reportChange(was, current);
        return true;
    }

private:
    static void reportChange(const std::optional<long long>& was, long long now);
};

}  // namespace Brelum::Varevor
