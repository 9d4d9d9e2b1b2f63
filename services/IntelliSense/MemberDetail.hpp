#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

namespace Tavrin::IntelliSense {

// What a completion member is; flags, so that searches can ask for several kinds at once.
enum class MemberType : std::uint32_t {
    Database = 1,
    Schema = 2,
    Table = 4,
    View = 8,
    Column = 16,
    Keyword = 32,
    Function = 64,
    Procedure = 128,
    Variable = 256,
};

// Where a member came from.
enum class DataTarget : std::int8_t {
    Keywords = 1,  // keywords of the vendor list (the keyword file, then the server's own)
    Standard = 2,  // built-in functions of the vendor list
    Structure = 4, // schemas, tables, views, columns and routines read from the server
    Customize = 8,
    Temporary = 16,
};

constexpr std::uint32_t operator|(MemberType a, MemberType b) {
    return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b);
}
constexpr std::uint32_t operator|(std::uint32_t a, MemberType b) { return a | static_cast<std::uint32_t>(b); }
// Whether `type` is in the mask.
constexpr bool has(std::uint32_t mask, MemberType type) { return (mask & static_cast<std::uint32_t>(type)) != 0; }

// One completion member. Members are never changed once made: a reader on the main thread may
// keep one it got from a cache while the collector goes on filling that cache.
class MemberDetail {
public:
    struct Fields {
        DataTarget target = DataTarget::Keywords;
        MemberType category = MemberType::Keyword;
        int index = 0;           // a keyword's place in its list, a column's in its table; else 0
        std::string database;    // the database the member was collected for
        std::string schema;      // "SQL" for keywords, "FUN" for functions, empty for schemas
        std::string entity;      // a column's table; else empty
        std::string name;        // what completion proposes
        std::string type_name;   // a column's type, a table's type text, a function's type word
        std::string signature;   // what a call tip or the proposal's detail shows
        std::string comment;
    };

    explicit MemberDetail(Fields&& fields) : f_(std::move(fields)) {}
    static std::shared_ptr<const MemberDetail> create(Fields fields) {
        return std::make_shared<const MemberDetail>(std::move(fields));
    }

    DataTarget get_target() const { return f_.target; }
    MemberType get_category() const { return f_.category; }
    int get_index() const { return f_.index; }
    const std::string& get_database() const { return f_.database; }
    const std::string& get_schema() const { return f_.schema; }
    const std::string& get_entity() const { return f_.entity; }
    const std::string& get_name() const { return f_.name; }
    const std::string& get_type_name() const { return f_.type_name; }
    const std::string& get_signature() const { return f_.signature; }
    const std::string& get_comment() const { return f_.comment; }

private:
    const Fields f_;
};

using MemberPtr = std::shared_ptr<const MemberDetail>;

// The members of one bulk fill, made side by side in chunks: a fill makes tens of thousands, and
// each one shares its chunk's count instead of an allocation of its own. A chunk lives while any
// of its members is held. The first chunks are small, as most fills are; a fill that goes on takes
// chunks of large pages, which fault in 2 MB at a time.
class MemberBlock {
public:
    MemberPtr add(MemberDetail::Fields&& fields);

private:
    std::shared_ptr<std::pmr::vector<MemberDetail>> chunk_;
    std::size_t chunks_ = 0;
};

} // namespace Tavrin::IntelliSense
