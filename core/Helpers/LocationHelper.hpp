#pragma once

// Coordinate conversions between WGS 84 longitude/latitude, Web Mercator (EPSG:3857) metres, the
// GCJ-02 offset coordinates of mainland China maps and BD-09, and a great-circle distance.
// Pairs are longitude (or easting) first; angles in decimal degrees.

#include <array>

namespace Tavrin::Verdane::Helpers {

class LocationHelper {
public:
    LocationHelper() = delete;

    using Pair = std::array<double, 2>;

    static double fabs(double x);

    static Pair espg3857_to_wgs84(double x, double y);
    static Pair wgs84_to_epsg3857(double longitude, double latitude);
    static Pair wgs84_to_gcj02(double longitude, double latitude);
    // A single step, not iterated: accurate to a few metres.
    static Pair gcj02_to_wgs84(double longitude, double latitude);
    static Pair gcj02_to_bd09(double longitude, double latitude);
    static Pair bd09_to_gcj02(double longitude, double latitude);
    static Pair wgs84_to_bd09(double longitude, double latitude);
    static Pair bd09_to_wgs84(double longitude, double latitude);
    // The same as wgs84_to_gcj02.
    static Pair transform(double longitude, double latitude);

    static bool out_of_china(double longitude, double latitude);
    // Raw offsets for x, y measured from 105 E, 35 N.
    static double transform_latitude(double x, double y);
    static double transform_longitude(double x, double y);
    // The GCJ-02 offsets at a point, in degrees.
    static void delta(double longitude, double latitude, double& d_longitude, double& d_latitude);

    // Metres along a great circle of the Krasovsky sphere.
    static double distance(double longitude1, double latitude1, double longitude2, double latitude2);
};

} // namespace Tavrin::Verdane::Helpers
