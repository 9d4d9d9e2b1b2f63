/*
 * Converts points between coordinate systems with functions that keep no state. GCJ-02 is the
 * middle step between WGS 84 and BD-09: the combined conversions chain two others through it,
 * while Web Mercator is reached from WGS 84 directly. The GCJ-02 shift comes from delta, which
 * scales the raw offsets of the two transform functions to degrees, and it applies only inside the
 * rectangle tested by out_of_china.
 */
#include "core/Helpers/LocationHelper.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tavrin::Verdane::Helpers {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double mercator_radius = 6378137.0;
// Pi times mercator_radius, half the width of the square map.
constexpr double mercator_bound = 20037508.342789244;
constexpr double a = 6378245.0;
constexpr double ee = 0.006693421622965943;
// a * (1 - ee), worked out beforehand; it must change along with either of them.
constexpr double a_one_minus_ee = 6335552.717000426;
// Pi * 3000 / 180.
constexpr double x_pi = 52.35987755982988;

double clamp_bound(double v) { return std::clamp(v, -mercator_bound, mercator_bound); }

} // namespace

double LocationHelper::fabs(double x) { return x > 0 ? x : -x; }

LocationHelper::Pair LocationHelper::wgs84_to_epsg3857(double longitude, double latitude) {
    // Takes off one turn at most: 190 becomes -170, while exactly 180 stays.
    if (longitude > 180) longitude -= 360;
    else if (longitude < -180) longitude += 360;
    double x = longitude * mercator_radius * pi / 180;
    double y = mercator_radius * std::log(std::tan(pi / 4 + latitude * pi / 360));
    // Towards the poles y grows without limit; the clamp holds it at the map's edge, reached at
    // about 85.05 degrees.
    return {clamp_bound(x), clamp_bound(y)};
}

LocationHelper::Pair LocationHelper::espg3857_to_wgs84(double x, double y) {
    double longitude = x / mercator_radius * 180 / pi;
    // Undoes the logarithm and tangent: y = 0 gives atan(1) = pi/4, hence latitude 0. The input is
    // neither clamped nor wrapped.
    double latitude = (pi / 2 - 2 * std::atan(std::exp(-y / mercator_radius))) * 180 / pi;
    return {longitude, latitude};
}

double LocationHelper::transform_latitude(double x, double y) {
    // x is negative west of 105 E, so the root needs the absolute value. At x = y = 0 every other
    // term vanishes and the result is -100.
    double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(fabs(x));
    r += (20.0 * std::sin(6.0 * x * pi) + 20.0 * std::sin(2.0 * x * pi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(y * pi) + 40.0 * std::sin(y / 3.0 * pi)) * 2.0 / 3.0;
    r += (160.0 * std::sin(y / 12.0 * pi) + 320.0 * std::sin(y * pi / 30.0)) * 2.0 / 3.0;
    return r;
}

double LocationHelper::transform_longitude(double x, double y) {
    double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(fabs(x));
    r += (20.0 * std::sin(6.0 * x * pi) + 20.0 * std::sin(2.0 * x * pi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(x * pi) + 40.0 * std::sin(x / 3.0 * pi)) * 2.0 / 3.0;
    r += (150.0 * std::sin(x / 12.0 * pi) + 300.0 * std::sin(x / 30.0 * pi)) * 2.0 / 3.0;
    return r;
}

// The raw offsets act as metres: each is divided by the ellipsoid's local radius, along the
// meridian for latitude and along the parallel for longitude, then turned from radians to degrees.
// At 105 E, 35 N the raw 300 and -100 become about +0.0033 and -0.0009 degrees.
void LocationHelper::delta(double longitude, double latitude, double& d_longitude, double& d_latitude) {
    double x = longitude - 105.0;
    double y = latitude - 35.0;
    double phi = latitude / 180.0 * pi;
    double magic = 1 - ee * std::sin(phi) * std::sin(phi);
    double s = std::sqrt(magic);
    d_latitude = transform_latitude(x, y) * 180.0 / ((a_one_minus_ee / (magic * s)) * pi);
    d_longitude = transform_longitude(x, y) * 180.0 / ((a / s) * std::cos(phi) * pi);
}

bool LocationHelper::out_of_china(double longitude, double latitude) {
    // A plain rectangle, not a border; points on its edges count as inside.
    return longitude < 72.004 || longitude > 137.8347 || latitude < 0.8293 || latitude > 55.8271;
}

LocationHelper::Pair LocationHelper::wgs84_to_gcj02(double longitude, double latitude) {
    if (out_of_china(longitude, latitude)) return {longitude, latitude};
    double dl = 0, dp = 0;
    delta(longitude, latitude, dl, dp);
    return {longitude + dl, latitude + dp};
}

LocationHelper::Pair LocationHelper::transform(double longitude, double latitude) {
    return wgs84_to_gcj02(longitude, latitude);
}

LocationHelper::Pair LocationHelper::gcj02_to_wgs84(double longitude, double latitude) {
    if (out_of_china(longitude, latitude)) return {longitude, latitude};
    double dl = 0, dp = 0;
    // The offset is taken at the shifted point, as the original one is unknown; it varies slowly,
    // so the two nearly agree.
    delta(longitude, latitude, dl, dp);
    return {longitude - dl, latitude - dp};
}

LocationHelper::Pair LocationHelper::gcj02_to_bd09(double longitude, double latitude) {
    double x = longitude, y = latitude;
    // Radius and angle about the point 0, 0 each get a small ripple, then a constant shift is
    // added. There is no rectangle test here, so points elsewhere move too.
    double z = std::sqrt(x * x + y * y) + 0.00002 * std::sin(y * x_pi);
    double theta = std::atan2(y, x) + 0.000003 * std::cos(x * x_pi);
    return {z * std::cos(theta) + 0.0065, z * std::sin(theta) + 0.006};
}

LocationHelper::Pair LocationHelper::bd09_to_gcj02(double longitude, double latitude) {
    // The constant shift must come off first, because the ripples are computed from the unshifted
    // coordinates.
    double x = longitude - 0.0065, y = latitude - 0.006;
    double z = std::sqrt(x * x + y * y) - 0.00002 * std::sin(y * x_pi);
    double theta = std::atan2(y, x) - 0.000003 * std::cos(x * x_pi);
    return {z * std::cos(theta), z * std::sin(theta)};
}

LocationHelper::Pair LocationHelper::wgs84_to_bd09(double longitude, double latitude) {
    Pair g = wgs84_to_gcj02(longitude, latitude);
    return gcj02_to_bd09(g[0], g[1]);
}

LocationHelper::Pair LocationHelper::bd09_to_wgs84(double longitude, double latitude) {
    Pair g = bd09_to_gcj02(longitude, latitude);
    return gcj02_to_wgs84(g[0], g[1]);
}

double LocationHelper::distance(double longitude1, double latitude1, double longitude2, double latitude2) {
    double p1 = latitude1 * pi / 180, p2 = latitude2 * pi / 180;
    double dl = (longitude2 - longitude1) * pi / 180;
    double q = std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos(dl);
    // Rounding can carry the cosine just past 1 for equal points, where acos would give NaN. One
    // degree along the equator comes to about 111321 metres.
    return std::acos(std::clamp(q, -1.0, 1.0)) * a;
}

} // namespace Tavrin::Verdane::Helpers
