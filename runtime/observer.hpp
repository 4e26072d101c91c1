// Change observers: remember the last value shown and report a change once.
//
// Observing the engine's frame counter gives the once-per-frame guard: the
// first caller in a frame sees a change, later callers in that frame do not,
// and the very first call of the run does too (nothing is remembered yet).
// A null value is always a change and is not remembered; values of different
// types are never equal (the integer 5 and the double 5 differ).
#pragma once

#include <climits>
#include <cstdint>

#include "platform/types.hpp"
#include "platform/value.hpp"

namespace Brelum::Varevor {

class Observer {
public:
    Observer() = default;
    virtual ~Observer() = default;
    Observer(const Observer&) = default;
    Observer& operator=(const Observer&) = default;

    engine::Value previous;  // the last value reported as a change
    bool debug = false;      // logs each change

    virtual bool IsChanging(const engine::Value& current) const {
        return current.kind() == engine::Value::Kind::Null || current != previous;
    }
    // True, remembering the value, when it is a change.
    bool OnChange(const engine::Value& current);
    // The frame guard's form: no boxing when the frame number is unchanged.
    bool OnChange(int frame) {
        if (plain_ && !debug) {
            if (std::int32_t* p = previous.get<std::int32_t>()) {
                if (*p == frame) return false;
                *p = frame;
                return true;
            }
        }
        return OnChange(engine::Value(static_cast<std::int32_t>(frame)));
    }

protected:
    bool plain_ = true;  // IsChanging is the base's
};

// An observer of the frame number alone, as the once-per-frame guards use it:
// the same answers as an Observer offered the frame number (the first offer
// is a change, then each new number), kept in 4 bytes instead of a boxed value.
// Frame numbers count up from 0, so the lowest int stands for "nothing seen".
class FrameObserver {
public:
    bool OnChange(int frame) {
        if (last_ == frame && frame != kNothing) return false;
        last_ = frame;
        return true;
    }

private:
    static constexpr std::int32_t kNothing = INT32_MIN;
    std::int32_t last_ = kNothing;
};

// Also counts an engine object becoming destroyed, or coming back, as a change.
class ObjectObserver : public Observer {
public:
    ObjectObserver() { plain_ = false; }
    mutable Observer isMissing;  // observes whether the value is a destroyed engine object
    bool IsChanging(const engine::Value& current) const override;
};

ENGINE_TYPE(Observer, engine::NoBase) {
    r.valueType()
        .field("previous", &Observer::previous)
        .field("debug", &Observer::debug)
        .method("IsChanging", &Observer::IsChanging)
        .method("OnChange", static_cast<bool (Observer::*)(const engine::Value&)>(&Observer::OnChange));
}
ENGINE_TYPE(ObjectObserver, Observer) {
    r.valueType().field("isMissing", &ObjectObserver::isMissing).method("IsChanging", &ObjectObserver::IsChanging);
}

}  // namespace Brelum::Varevor
