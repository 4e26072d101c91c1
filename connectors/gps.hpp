// The location service's place record and the distance between two places.
//
// Only what the list blocks use is here so far: `GPS::Location` (degrees and
// metres, double precision) and `GPS::Distance`, the great-circle distance by
// the spherical law of cosines on a sphere of radius 6,378,137 m. The location
// block itself (permission, device service, countdown) is still to come.
#pragma once

#include <string>

#include "platform/types.hpp"

namespace Brelum {

class GPS {
public:
    struct Location {
        double latitude = 0, longitude = 0, altitude = 0;
        Location() = default;
        Location(double lat, double lon) : latitude(lat), longitude(lon) {}
        Location(double lat, double lon, double alt) : latitude(lat), longitude(lon), altitude(alt) {}
        // "Lat = " latitude " - Long = " longitude " - Alt = " altitude
        std::string ToString() const;
    };

    static constexpr double kEarthRadius = 6378137.0;
    // Metres between two places.
    static double Distance(const Location& M, const Location& N);
};

}  // namespace Brelum
