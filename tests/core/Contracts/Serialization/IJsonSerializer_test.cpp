/*
 * Tests the JSON serializer against objects that describe themselves through a property table.
 * Serializing adds the writable properties to a JSON object the caller supplies; deserializing
 * matches members to properties by name and calls their setters. The tests cover the exact output,
 * a round trip through JSON text, the lenient reading of unsuitable values and the date-time
 * format. Sample starts with recognisable values, so a property left alone can be told from one
 * reset to neutral.
 */
#include "core/Contracts/Serialization/IJsonSerializer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

using namespace Tavrin;
using Tavrin::Verdane::Contracts::Serialization::IJsonSerializer;
using Json = nlohmann::ordered_json;

namespace {

// The jump to 7 shows that modes travel as their numeric value, not as their position.
enum class Mode { Off = 0, On = 1, Auto = 7 };

// One property of every kind the serializer knows, plus a read-only one and one named "class".
class Sample : public PropertyObject {
public:
    // The table is built on the first call and shared by all Sample objects. Its order is the
    // order of the written members, and "count" is read-only because it is given no setter.
    const PropertyTable& property_table() const override {
        static const PropertyTable table{
            property("flag", &Sample::get_flag, &Sample::set_flag),
            property("records-limit", &Sample::get_records_limit, &Sample::set_records_limit),
            property("mask", &Sample::get_mask, &Sample::set_mask),
            property("port", &Sample::get_port, &Sample::set_port),
            property("big", &Sample::get_big, &Sample::set_big),
            property("huge", &Sample::get_huge, &Sample::set_huge),
            property("ratio", &Sample::get_ratio, &Sample::set_ratio),
            property("title", &Sample::get_title, &Sample::set_title),
            property("mode", &Sample::get_mode, &Sample::set_mode),
            property("names", &Sample::get_names, &Sample::set_names),
            property("stamp", &Sample::get_stamp, &Sample::set_stamp),
            property("count", &Sample::get_count),
            property("class", &Sample::get_klass, &Sample::set_klass),
        };
        return table;
    }
    bool get_flag() const { return flag; }
    void set_flag(bool v) { flag = v; }
    int get_records_limit() const { return records_limit; }
    void set_records_limit(int v) { records_limit = v; }
    unsigned get_mask() const { return mask; }
    void set_mask(unsigned v) { mask = v; }
    std::uint16_t get_port() const { return port; }
    void set_port(std::uint16_t v) { port = v; }
    std::int64_t get_big() const { return big; }
    void set_big(std::int64_t v) { big = v; }
    std::uint64_t get_huge() const { return huge; }
    void set_huge(std::uint64_t v) { huge = v; }
    double get_ratio() const { return ratio; }
    void set_ratio(double v) { ratio = v; }
    const std::string& get_title() const { return title; }
    void set_title(const std::string& v) { title = v; }
    Mode get_mode() const { return mode; }
    void set_mode(Mode v) { mode = v; }
    const std::vector<std::string>& get_names() const { return names; }
    void set_names(const std::vector<std::string>& v) { names = v; }
    const Glib::DateTime& get_stamp() const { return stamp; }
    void set_stamp(const Glib::DateTime& v) { stamp = v; }
    int get_count() const { return 42; }
    const std::string& get_klass() const { return klass; }
    void set_klass(const std::string& v) { klass = v; }

    // These defaults differ from the neutral values: a records-limit of wrong kind must turn 1000
    // into 0, while a names member that is not an array must leave "keep" in place.
    bool flag = true;
    int records_limit = 1000;
    unsigned mask = 5;
    std::uint16_t port = 3306;
    std::int64_t big = -5;
    std::uint64_t huge = 9;
    double ratio = 0.25;
    std::string title = "keep";
    Mode mode = Mode::On;
    std::vector<std::string> names{"keep"};
    // Starts unset, which is written as an empty text.
    Glib::DateTime stamp;
    std::string klass = "untouched";
};

// Its sole property has no setter, so nothing is left to write.
class Empty : public PropertyObject {
public:
    const PropertyTable& property_table() const override {
        static const PropertyTable table{property("fixed", &Empty::get_fixed)};
        return table;
    }
    int get_fixed() const { return 1; }
};

// Glib::wrap takes over the reference that g_date_time_new_utc returns, so nothing has to be freed
// here. The seconds may carry a fraction.
Glib::DateTime utc(int y, int mo, int d, int h, int mi, double s) {
    return Glib::wrap(g_date_time_new_utc(y, mo, d, h, mi, s));
}

const IJsonSerializer serializer;

} // namespace

TEST(JsonSerializer, WritesWritablePropertiesInTableOrder) {
    Sample s;
    // Integers are written as signed 64-bit numbers, so the largest unsigned value, 2^64 - 1,
    // appears as -1 in the expected text.
    s.huge = std::numeric_limits<std::uint64_t>::max();
    s.stamp = utc(2024, 2, 29, 13, 5, 7.25);
    s.names = {};
    Json out = Json::object();
    out["before"] = 1; // the caller's own member stays
    serializer.serialize(out, s);
    // "count" is absent for want of a setter, while "class" is written although reading ignores
    // it. The quarter second of the stamp comes out with six digits, as .250000.
    EXPECT_EQ(out.dump(), R"({"before":1,"flag":true,"records-limit":1000,"mask":5,"port":3306,"big":-5,)"
                          R"("huge":-1,"ratio":0.25,"title":"keep","mode":1,"names":[],)"
                          R"("stamp":"2024-02-29T13:05:07.250000Z","class":"untouched"})");

    Json none = Json::object();
    serializer.serialize(none, Empty{});
    EXPECT_EQ(none.dump(), "{}");
}

// Uses the extremes of the integer types, where a wrong signed or unsigned conversion would show.
// "class" is not compared, because reading skips it.
TEST(JsonSerializer, RoundTripKeepsEveryValue) {
    Sample a;
    a.flag = false;
    a.records_limit = -7;
    a.mask = 4294967295u;
    a.port = 65535;
    a.big = std::numeric_limits<std::int64_t>::min();
    // Written as -1 and turned back into 2^64 - 1 on reading.
    a.huge = std::numeric_limits<std::uint64_t>::max();
    a.ratio = 0.1;
    // Quotes and a non-ASCII letter have to survive the escaping in dump() and the parsing after
    // it.
    a.title = "héllo \"quoted\"";
    a.mode = Mode::Auto;
    // The empty string in the middle must not end the list.
    a.names = {"x", "", "z"};
    // The text names its own offset, so no default zone is needed.
    a.stamp = Glib::wrap(g_date_time_new_from_iso8601("2020-05-06T07:08:09.123456+05:30", nullptr));
    Json out = Json::object();
    serializer.serialize(out, a);

    Sample b;
    // Going through dump() and parse() tests the actual text, not just the JSON value in memory.
    serializer.deserialize(Json::parse(out.dump()), b);
    EXPECT_EQ(b.flag, a.flag);
    EXPECT_EQ(b.records_limit, a.records_limit);
    EXPECT_EQ(b.mask, a.mask);
    EXPECT_EQ(b.port, a.port);
    EXPECT_EQ(b.big, a.big);
    EXPECT_EQ(b.huge, a.huge);
    EXPECT_DOUBLE_EQ(b.ratio, a.ratio);
    EXPECT_EQ(b.title, a.title);
    EXPECT_EQ(b.mode, a.mode);
    EXPECT_EQ(b.names, a.names);
    ASSERT_TRUE(b.stamp);
    EXPECT_TRUE(b.stamp.equal(a.stamp));
    // equal() compares instants only: 07:08:09+05:30 would also equal 01:38:09Z. The offset
    // therefore needs its own check.
    EXPECT_EQ(b.stamp.get_utc_offset(), a.stamp.get_utc_offset());
    EXPECT_EQ(b.stamp.get_microsecond(), 123456);
}

// Each case pairs a JSON text with a check on the object read from it. Narrowing works modulo the
// type's size: 70000 - 65536 gives port 4464, and 4294967297 - 4294967296 gives 1. Fractions are
// dropped, so 12.9 becomes 12. A list stops at its first non-string, so the "b" after the 1 is
// lost.
TEST(JsonSerializer, ReadsLenientlyByMemberKind) {
    struct Case {
        const char* json;
        std::function<void(const Sample&)> check;
    };
    const Case cases[] = {
        // wrong kinds yield the neutral value
        {R"({"records-limit":"12"})", [](const Sample& s) { EXPECT_EQ(s.records_limit, 0); }},
        {R"({"records-limit":null})", [](const Sample& s) { EXPECT_EQ(s.records_limit, 0); }},
        {R"({"title":{"a":1}})", [](const Sample& s) { EXPECT_EQ(s.title, ""); }},
        {R"({"title":null})", [](const Sample& s) { EXPECT_EQ(s.title, ""); }},
        {R"({"title":5})", [](const Sample& s) { EXPECT_EQ(s.title, ""); }},
        {R"({"flag":"true"})", [](const Sample& s) { EXPECT_FALSE(s.flag); }},
        {R"({"ratio":[1]})", [](const Sample& s) { EXPECT_EQ(s.ratio, 0.0); }},
        // numbers and booleans convert into each other
        {R"({"records-limit":12.9})", [](const Sample& s) { EXPECT_EQ(s.records_limit, 12); }},
        {R"({"records-limit":true})", [](const Sample& s) { EXPECT_EQ(s.records_limit, 1); }},
        {R"({"flag":0})", [](const Sample& s) { EXPECT_FALSE(s.flag); }},
        {R"({"ratio":3})", [](const Sample& s) { EXPECT_EQ(s.ratio, 3.0); }},
        // narrower properties keep the low bits
        {R"({"records-limit":4294967297})", [](const Sample& s) { EXPECT_EQ(s.records_limit, 1); }},
        {R"({"mask":-1})", [](const Sample& s) { EXPECT_EQ(s.mask, 4294967295u); }},
        {R"({"port":70000})", [](const Sample& s) { EXPECT_EQ(s.port, 4464); }},
        {R"({"huge":-1})", [](const Sample& s) { EXPECT_EQ(s.huge, std::numeric_limits<std::uint64_t>::max()); }},
        {R"({"mode":7})", [](const Sample& s) { EXPECT_EQ(s.mode, Mode::Auto); }},
        // string lists end at the first non-string; a non-array leaves the list alone
        {R"({"names":[]})", [](const Sample& s) { EXPECT_TRUE(s.names.empty()); }},
        {R"({"names":["a",1,"b"]})", [](const Sample& s) { EXPECT_EQ(s.names, std::vector<std::string>{"a"}); }},
        {R"({"names":["a",null]})", [](const Sample& s) { EXPECT_EQ(s.names, std::vector<std::string>{"a"}); }},
        {R"({"names":"a"})", [](const Sample& s) { EXPECT_EQ(s.names, std::vector<std::string>{"keep"}); }},
        // date-times: a text without zone is UTC, an unreadable one unsets
        {R"({"stamp":"2021-03-04T05:06:07"})",
         [](const Sample& s) {
             // Leaves only this lambda on failure; the remaining cases still run.
             ASSERT_TRUE(s.stamp);
             EXPECT_TRUE(s.stamp.equal(utc(2021, 3, 4, 5, 6, 7)));
         }},
        {R"({"stamp":"yesterday"})", [](const Sample& s) { EXPECT_FALSE(s.stamp); }},
        {R"({"stamp":17})", [](const Sample& s) { EXPECT_FALSE(s.stamp); }},
        // names: "_" and "-" alike, later member wins; "class", read-only and unknown members ignored
        {R"({"records_limit":1,"records-limit":2})", [](const Sample& s) { EXPECT_EQ(s.records_limit, 2); }},
        {R"({"records-limit":2,"records_limit":1})", [](const Sample& s) { EXPECT_EQ(s.records_limit, 1); }},
        {R"({"class":"x","count":7,"nope":1})",
         [](const Sample& s) {
             EXPECT_EQ(s.klass, "untouched");
             EXPECT_EQ(s.get_count(), 42);
             // The title was not in the JSON, so it must keep its default.
             EXPECT_EQ(s.title, "keep");
         }},
    };
    for (const auto& c : cases) {
        // Adds the JSON text to a failure message, since the cases share the same loop.
        SCOPED_TRACE(c.json);
        // A new object per case keeps one case's values from reaching the next.
        Sample s;
        // Set beforehand because the default is already unset; without this, the cases with an
        // unreadable stamp would pass even if reading did nothing.
        s.stamp = utc(2000, 1, 1, 0, 0, 0);
        serializer.deserialize(Json::parse(c.json), s);
        c.check(s);
    }
}

// The fraction is left out when it is zero, UTC is written as Z, and an offset shows its minutes
// only when it has some: +08 but -03:30. An unset value gives an empty text.
TEST(JsonSerializer, DateTimesUseTheShortIsoForm) {
    struct Case {
        Glib::DateTime value;
        const char* text;
    };
    const Case cases[] = {
        {utc(1970, 1, 1, 0, 0, 0), "1970-01-01T00:00:00Z"},
        {Glib::wrap(g_date_time_new_from_iso8601("2001-02-03T04:05:06+08", nullptr)), "2001-02-03T04:05:06+08"},
        {Glib::wrap(g_date_time_new_from_iso8601("2001-02-03T04:05:06-03:30", nullptr)), "2001-02-03T04:05:06-03:30"},
        {Glib::DateTime(), ""},
    };
    for (const auto& c : cases) {
        Sample s;
        s.stamp = c.value;
        Json out = Json::object();
        serializer.serialize(out, s);
        EXPECT_EQ(out["stamp"], c.text);
    }
}
