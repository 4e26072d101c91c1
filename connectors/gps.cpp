/*
 * Formats a place as text and computes the distance between two places over the sphere's surface;
 * altitude plays no part in the distance.
 */
#include "connectors/gps.hpp"

#include <algorithm>
#include <cmath>

#include "runtime/text.hpp"

namespace Brelum {

std::string GPS::Location::ToString() const {
    return Cat("Lat = ", latitude, " - Long = ", longitude, " - Alt = ", altitude);
}

double GPS::Distance(const Location& M, const Location& N) {
    constexpr double k = 0.017453292519943295;  // degrees to radians
    // This is the cosine of the angle between the places. For latitudes 0 and 1 on one longitude
    // the angle is 0.0174533 radians, which gives about 111,319 m.
    double c = std::sin(M.latitude * k) * std::sin(N.latitude * k) +
               std::cos(M.latitude * k) * std::cos(N.latitude * k) * std::cos((M.longitude - N.longitude) * k);
    // Rounding can push the cosine of two close places just past 1.
    return std::acos(std::clamp(c, -1.0, 1.0)) * kEarthRadius;
}

ENGINE_TYPE(GPS, engine::NoBase) {}
ENGINE_TYPE(GPS::Location, engine::NoBase) {
    r.valueType()
        .field("latitude", &GPS::Location::latitude)
        .field("longitude", &GPS::Location::longitude)
        .field("altitude", &GPS::Location::altitude);
}

}  // namespace Brelum
