// Vector comparison with the vector printed on failure.
#pragma once

#include <gtest/gtest.h>

#include "platform/math.hpp"

namespace geometry_tests {

inline void ExpectVec(engine::Vector3 got, engine::Vector3 want, float eps = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, eps) << engine::ToString(got);
    EXPECT_NEAR(got.y, want.y, eps) << engine::ToString(got);
    EXPECT_NEAR(got.z, want.z, eps) << engine::ToString(got);
}

}  // namespace geometry_tests
