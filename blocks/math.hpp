// Math: bounded comparisons over any ordered type, and the two snapping rules
// that pull a value onto a target when it comes close.
//
//   Magnetism(teta, magnet, threshold)        teta snaps to `magnet` within the threshold
//   CyclicMagnetism(teta, magnet, threshold)  teta snaps to the nearest multiple of `magnet`
//
// Both have a form for one number and a form for a three-axis vector, applied
// axis by axis. The vector form of CyclicMagnetism differs on purpose: it
// snaps only towards zero (to the multiple on the side of zero), so 9.9 with
// a step of 5 and a threshold of 0.5 stays 9.9 as a vector axis, while the
// single number snaps to 10. Bounds are strict. A zero `magnet` has no
// meaningful result (the division and remainder are undefined).
#pragma once

#include <cmath>

#include "platform/math.hpp"
#include "platform/types.hpp"

namespace Brelum {

class Math {
public:
    static constexpr double Deg2Rad = 0.017453292519943295;
    static constexpr double Rad2Deg = 57.29577951308232;

    // T compares itself with another T: below, at or above.
    template <class T>
    static T Clamp(T n, T min, T max) {
        if (n < min) return min;
        if (!(max < n)) return n;
        return max;
    }
    template <class T>
    static T NotGreaterThan(T n, T max) {
        return max < n ? max : n;
    }
    template <class T>
    static T NotLowerThan(T n, T min) {
        return n < min ? min : n;
    }

    static float Magnetism(float teta, float magnet, float threshold);
    static engine::Vector3 Magnetism(engine::Vector3 teta, float magnet, float threshold);
    static float CyclicMagnetism(float teta, float magnet, float threshold);
    static engine::Vector3 CyclicMagnetism(engine::Vector3 teta, float magnet, float threshold);
};

}  // namespace Brelum
