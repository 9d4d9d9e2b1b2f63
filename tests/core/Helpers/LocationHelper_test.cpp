/*
 * Checks the conversions between WGS 84, GCJ-02, BD-09 and Web Mercator, and the distance between
 * two points. Pairs hold longitude first, then latitude. GCJ-02 is the middle step between WGS 84
 * and BD-09, and its offset applies only inside a longitude and latitude box around China.
 */
#include "core/Helpers/LocationHelper.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using Tavrin::Verdane::Helpers::LocationHelper;

namespace {
// Half the width of the Web Mercator square in metres, pi times the radius 6378137.
constexpr double bound = 20037508.342789244;
}

// Published reference points of the GCJ-02 offset (WGS 84 → GCJ-02).
TEST(LocationHelper, Gcj02ReferencePoints) {
    struct Case { const char* city; double lon, lat, gcj_lon, gcj_lat; };
    const Case cases[] = {
        {"Shanghai", 121.5272106, 31.1774276, 121.531541859215, 31.17530398364597},
        {"Shenzhen", 113.912316, 22.543847, 113.9171764808363, 22.540796131694766},
        {"Beijing", 116.377817, 39.911954, 116.38404722455657, 39.91334545536069},
    };
    for (const auto& c : cases) {
        auto g = LocationHelper::wgs84_to_gcj02(c.lon, c.lat);
        EXPECT_NEAR(g[0], c.gcj_lon, 1e-9) << c.city;
        EXPECT_NEAR(g[1], c.gcj_lat, 1e-9) << c.city;
        EXPECT_EQ(LocationHelper::transform(c.lon, c.lat), g) << c.city;
        // The one-step inverse lands within about a metre.
        auto w = LocationHelper::gcj02_to_wgs84(g[0], g[1]);
        EXPECT_NEAR(w[0], c.lon, 2e-5) << c.city;
        EXPECT_NEAR(w[1], c.lat, 2e-5) << c.city;
        // BD-09 and back is close but not exact.
        auto b = LocationHelper::gcj02_to_bd09(g[0], g[1]);
        // BD-09 must really move the point, or the return trip below would pass with functions
        // that do nothing.
        EXPECT_GT(std::abs(b[0] - g[0]), 1e-3);
        auto back = LocationHelper::bd09_to_gcj02(b[0], b[1]);
        EXPECT_NEAR(back[0], g[0], 1e-5) << c.city;
        EXPECT_NEAR(back[1], g[1], 1e-5) << c.city;
        // The direct conversions are compared exactly, so they have to run the same steps as the
        // two-stage path through GCJ-02.
        EXPECT_EQ(LocationHelper::wgs84_to_bd09(c.lon, c.lat), b);
        EXPECT_EQ(LocationHelper::bd09_to_wgs84(b[0], b[1]),
                  LocationHelper::gcj02_to_wgs84(LocationHelper::bd09_to_gcj02(b[0], b[1])[0],
                                                 LocationHelper::bd09_to_gcj02(b[0], b[1])[1]));
    }
}

TEST(LocationHelper, OutsideChinaNothingMoves) {
    using P = LocationHelper::Pair;
    EXPECT_EQ(LocationHelper::wgs84_to_gcj02(2.35, 48.85), (P{2.35, 48.85}));
    EXPECT_EQ(LocationHelper::gcj02_to_wgs84(2.35, 48.85), (P{2.35, 48.85}));
    EXPECT_EQ(LocationHelper::transform(2.35, 48.85), (P{2.35, 48.85}));
    struct Case { double lon, lat; bool out; };
    // The limits themselves count as inside: longitude 72.004 to 137.8347 and latitude 0.8293 to
    // 55.8271. One last digit beyond any of them is outside.
    const Case box[] = {
        {72.004, 0.8293, false}, {137.8347, 55.8271, false}, {72.0039, 30, true},
        {137.8348, 30, true},    {100, 0.8292, true},        {100, 55.8272, true},
    };
    for (const auto& c : box) EXPECT_EQ(LocationHelper::out_of_china(c.lon, c.lat), c.out) << c.lon << "," << c.lat;
}

TEST(LocationHelper, WebMercator) {
    EXPECT_DOUBLE_EQ(LocationHelper::wgs84_to_epsg3857(180, 0)[0], bound);
    // Longitudes wrap by full turns: 190 - 360 = -170, and -190 + 360 = 170.
    EXPECT_DOUBLE_EQ(LocationHelper::wgs84_to_epsg3857(190, 0)[0], LocationHelper::wgs84_to_epsg3857(-170, 0)[0]);
    EXPECT_DOUBLE_EQ(LocationHelper::wgs84_to_epsg3857(-190, 0)[0], LocationHelper::wgs84_to_epsg3857(170, 0)[0]);
    // The projection grows without limit towards the poles, so latitudes past about 85.05 degrees
    // are held at the edge of the square.
    EXPECT_DOUBLE_EQ(LocationHelper::wgs84_to_epsg3857(0, 89.9)[1], bound);
    EXPECT_DOUBLE_EQ(LocationHelper::wgs84_to_epsg3857(0, -89.9)[1], -bound);
    EXPECT_NEAR(LocationHelper::wgs84_to_epsg3857(0, 0)[1], 0, 1e-6);
    // These latitudes stay short of that cut-off, beyond which the inverse could not recover the
    // input.
    for (double lat : {-85.0, -45.5, 0.0, 12.25, 60.0, 85.0}) {
        for (double lon : {-179.5, -3.0, 0.0, 116.4}) {
            auto m = LocationHelper::wgs84_to_epsg3857(lon, lat);
            auto w = LocationHelper::espg3857_to_wgs84(m[0], m[1]);
            EXPECT_NEAR(w[0], lon, 1e-9);
            EXPECT_NEAR(w[1], lat, 1e-9);
        }
    }
}

TEST(LocationHelper, Distance) {
    EXPECT_DOUBLE_EQ(LocationHelper::distance(116.4, 39.9, 116.4, 39.9), 0);
    // Half the equator on a sphere of radius 6378245 m, about 20037848 m. One degree is a 180th of
    // that, about 111321 m.
    EXPECT_DOUBLE_EQ(LocationHelper::distance(0, 0, 180, 0), std::numbers::pi * 6378245);
    // One degree of latitude along a meridian.
    EXPECT_NEAR(LocationHelper::distance(10, 0, 10, 1), std::numbers::pi * 6378245 / 180, 1e-6);
    EXPECT_EQ(LocationHelper::fabs(-2.5), 2.5);
    EXPECT_EQ(LocationHelper::fabs(3), 3);
}
