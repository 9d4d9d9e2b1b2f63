#pragma once

#include "services/Business/ICompletionCollector.hpp"
#include "services/IntelliSense/MemberDetail.hpp"
#include "core/Helpers/LargePages.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory_resource>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Tavrin::IntelliSense {

// The completion members of one open connection: keywords, functions, schemas, tables, views,
// columns and routines. The collector appends on its own thread while the editor reads on the main
// thread; every operation holds the cache's lock for its own duration only, so a reader sees the
// members appended so far.
//
// A member is filed under its database, schema, entity and name (compared exactly); lookups by
// name use "database-default" as the database. Prefix searches compare names with ASCII letters
// folded to one case and walk a name-ordered index: a limited search keeps the first matches by
// name, and hands them over in descending name order (columns of one table in table order).
class DataHost : public Business::ICompletionHost {
public:
    using Members = std::vector<MemberPtr>;

    explicit DataHost(std::string database_default = {}) : database_default_(std::move(database_default)) {}
    static std::shared_ptr<DataHost> create(const std::string& database_default) {
        return std::make_shared<DataHost>(database_default);
    }
    DataHost(const DataHost&) = delete;
    DataHost& operator=(const DataHost&) = delete;

    // Set once, before the host is shared with a collector.
    const std::string& get_database_default() const { return database_default_; }
    void set_database_default(const std::string& database) { database_default_ = database; }

    // Called on the filing thread, under the cache's lock, when a member is filed; then not again
    // until rearm_on_filed(), so that a reader on another thread hears of a batch once, not of
    // each member. Set once, before the host is shared with a collector; must not touch the cache.
    void set_on_filed(std::function<void()> on_filed) { on_filed_ = std::move(on_filed); }
    void rearm_on_filed() { announced_.store(false); }

    // Files the member under its own names, replacing any member there.
    void append(const MemberPtr& member);
    // append() for each member in turn, under one hold of the lock (a collector's batch).
    void append(const Members& members);
    // Files the member only when nothing is filed under its names yet; true when it was.
    bool append_new(const MemberPtr& member);
    // append_new() for each member in turn, under one hold of the lock; how many were filed.
    std::size_t append_new(const Members& members);
    // Files the member under the given names (not its own), replacing any member there.
    void update(const std::string& database, const std::string& schema, const std::string& table,
                const std::string& name, const MemberPtr& member);
    void remove(const std::string& database, const std::string& schema, const std::string& table,
                const std::string& name);
    void remove(const MemberPtr& member);
    // Removes every member whose target lies wholly within `target_mask` and, when `table` is
    // not empty, whose entity is `table`.
    void clean(std::int8_t target_mask, const std::string& table);
    void clear();
    std::size_t size() const;
    // Files every member of `other` under the names it is filed under there, as one block.
    void copy_from(const DataHost& other);

    // The four searches append to `members` (never removing from it) and return how many they
    // added. The limit counts what `members` held before: a search stops once `members` and what
    // it found reach the limit (a limit of 0 or less finds at most one).
    // Members whose name starts with `prefix`; an empty prefix finds nothing.
    int get_members(Members& members, std::string_view prefix, int limit) const;
    // Members of the schema (tables and columns), of every table named `table` (in column order),
    // or of the table `table` in `schema`, whose names start with `prefix` (empty: all).
    int get_members_by_schema(Members& members, const std::string& schema, std::string_view prefix, int limit) const;
    int get_members_by_table(Members& members, const std::string& table, std::string_view prefix, int limit) const;
    int get_members_by_fullname(Members& members, const std::string& schema, const std::string& table,
                                std::string_view prefix, int limit) const;

    // Lookups of the member filed under "database-default" and the three names.
    // The member's signature, or false and an empty text.
    bool get_member_signature(const std::string& schema, const std::string& table, const std::string& name,
                              std::string& signature) const;
    // The member's index, or 0.
    int get_member_location(const std::string& schema, const std::string& table, const std::string& name) const;
    MemberPtr query(const std::string& schema, const std::string& table, const std::string& name) const;

    // Writes every member to the debug log.
    void print() const;

    // The names a member is filed under, joined so that no name can run into the next.
    static std::string make_key(std::string_view database, std::string_view schema, std::string_view entity,
                                std::string_view name);
    // ASCII letters in lower case, every other byte as it is.
    static std::string fold(std::string_view text);

private:
    // The four names a member is filed under, as views into a member that the node keeps: its own
    // member, or one made to hold names the member was filed under instead of its own.
    struct Key {
        std::string_view database, schema, entity, name;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Node {
        MemberPtr member;
        MemberPtr names; // what the key's views point into
        // The first eight bytes of the member's folded name (zeros past its end), big-endian: most
        // comparisons of the name order end there.
        std::uint64_t head = 0;
        bool indexed = false; // in the ordered indexes; else waiting in pending_
        bool doomed = false;  // marked by clean()
    };
    using Map = std::pmr::unordered_map<Key, Node, KeyHash>;
    using Item = Map::value_type;
    // Folded name, then the names of the key, each compared byte by byte (unsigned, the shorter
    // first on a tie): between members, the heads first; against a prefix, the name folded on
    // the fly.
    struct ByName {
        bool operator()(const Item* a, const Item* b) const;
        bool operator()(const Item* a, std::string_view folded) const;
    };
    // Ordered by ByName. Members filed since the last search wait in pending_ and are merged in as
    // one sorted run, not inserted one by one.
    using Index = std::vector<const Item*>;
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    using Indexes = std::unordered_map<std::string, Index, NameHash, std::equal_to<>>;

    // Under the lock.
    // Files the member under `key`; a member filed there already stays unless `replace`. True
    // when the member was filed.
    bool put(const Key& key, const MemberPtr& names, const MemberPtr& member, bool replace);
    // Takes the item out of the indexes or out of pending_ (not out of the map).
    void unindex(const Item* item);
    void erase(Map::iterator it);
    // The heads of a batch's members and their order by name; `get(i)` gives the i-th member's
    // name and the names it is filed under. Needs no lock.
    struct Order;
    template <class Get>
    static Order order_of(std::size_t count, Get get);
    static std::uint64_t head_of(std::string_view name);
    // Merges pending_ into the indexes.
    void settle() const;
    // Indexes `items` in `order` (made for them; a null item is left out).
    void file(const std::vector<Item*>& items, const Order& order) const;
    // append() or append_new() of a batch; how many were filed.
    std::size_t append_batch(const Members& members, bool replace);
    // Merges the ordered run that `index` holds from `run` on into the ordered run before it.
    void merge_run(Index& index, std::size_t run) const;
    // Walks `index` from the first name at or after `folded_prefix`: `pass` tests a member, and
    // every member that passes and starts with the prefix is added. Stops at the limit.
    template <class Pass>
    static int walk(const Index& index, const std::string& folded_prefix, std::size_t before, int limit,
                    Members& found, Pass pass);
    static void sort_by_name_descending(Members& found);
    // One search: walks the index `pick` gives for `key` (under the lock), then orders what it found
    // by column position or by name, descending, and appends it.
    template <class Pass>
    int search(Members& members, const Index* (DataHost::*pick)(const std::string&) const, const std::string& key,
               std::string_view prefix, int limit, bool column_order, Pass pass) const;
    // Under the lock, settled; null when nothing is filed there.
    const Index* all_names(const std::string&) const;
    const Index* schema_names(const std::string& schema) const;
    const Index* entity_names(const std::string& table) const;

    // Under the lock: a member was filed.
    void announce() {
        if (on_filed_ && !announced_.load(std::memory_order_relaxed) && !announced_.exchange(true)) on_filed_();
    }

    std::string database_default_;
    std::function<void()> on_filed_;
    std::atomic<bool> announced_{false};
    mutable std::recursive_mutex lock_;
    // A full cache holds tens of thousands of nodes: a pool over large pages faults them in 2 MB at
    // a time. Used under the lock only.
    std::pmr::unsynchronized_pool_resource nodes_{Verdane::Helpers::large_page_resource()};
    Map map_{&nodes_};
    // The indexes are brought up to date by searches too, under the lock.
    mutable std::vector<Item*> pending_;
    mutable Index merging_; // merge_run()'s room, kept between settles
    mutable Index by_name_;
    mutable Indexes by_schema_;
    mutable Indexes by_entity_;
};

using DataHostPtr = std::shared_ptr<DataHost>;

} // namespace Tavrin::IntelliSense
