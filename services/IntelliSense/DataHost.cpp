#include "services/IntelliSense/DataHost.hpp"

#include <glib.h>

#include <algorithm>

namespace Tavrin::IntelliSense {

namespace {

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Like comparing fold(a) with fold(b), without making either.
int compare_folded(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(folded(a[i]));
        const auto y = static_cast<unsigned char>(folded(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// `folded_prefix` is folded already.
bool starts_with_folded(std::string_view name, std::string_view folded_prefix) {
    return name.size() >= folded_prefix.size() && compare_folded(name.substr(0, folded_prefix.size()), folded_prefix) == 0;
}

} // namespace

std::string DataHost::make_key(std::string_view database, std::string_view schema, std::string_view entity,
                               std::string_view name) {
    // A name may hold dots and any other character but NUL.
    std::string key;
    key.reserve(database.size() + schema.size() + entity.size() + name.size() + 3);
    key.append(database).push_back('\0');
    key.append(schema).push_back('\0');
    key.append(entity).push_back('\0');
    key.append(name);
    return key;
}

std::string DataHost::fold(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = folded(c);
    return out;
}

std::size_t DataHost::KeyHash::operator()(const Key& key) const {
    const std::hash<std::string_view> hash;
    std::size_t h = hash(key.name);
    for (std::string_view part : {key.entity, key.schema, key.database})
        h ^= hash(part) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

namespace {

// Of two names whose heads are equal (so their first bytes, up to eight, fold alike): how the
// folded names compare.
int compare_past_head(std::string_view a, std::string_view b) {
    const std::size_t k = std::min<std::size_t>({8, a.size(), b.size()});
    if (a.size() <= 8 && b.size() <= 8) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    return compare_folded(a.substr(k), b.substr(k));
}

// The names a member is filed under, in turn; after the folded name.
int compare_filed(std::string_view database_a, std::string_view schema_a, std::string_view entity_a,
                  std::string_view database_b, std::string_view schema_b, std::string_view entity_b) {
    if (int c = database_a.compare(database_b)) return c;
    if (int c = schema_a.compare(schema_b)) return c;
    return entity_a.compare(entity_b);
}

} // namespace

std::uint64_t DataHost::head_of(std::string_view name) {
    std::uint64_t head = 0;
    for (std::size_t k = 0; k < 8; ++k)
        head = head << 8 | (k < name.size() ? static_cast<unsigned char>(folded(name[k])) : 0u);
    return head;
}

bool DataHost::ByName::operator()(const Item* a, const Item* b) const {
    const Node& x = a->second;
    const Node& y = b->second;
    if (x.head != y.head) return x.head < y.head;
    if (int c = compare_past_head(x.member->get_name(), y.member->get_name())) return c < 0;
    const Key& p = a->first;
    const Key& q = b->first;
    if (int c = compare_filed(p.database, p.schema, p.entity, q.database, q.schema, q.entity)) return c < 0;
    return p.name < q.name;
}

bool DataHost::ByName::operator()(const Item* a, std::string_view folded_prefix) const {
    return compare_folded(a->second.member->get_name(), folded_prefix) < 0;
}

namespace {

MemberPtr holder(std::string_view database, std::string_view schema, std::string_view entity, std::string_view name) {
    MemberDetail::Fields f;
    f.database = database;
    f.schema = schema;
    f.entity = entity;
    f.name = name;
    return MemberDetail::create(std::move(f));
}

MemberPtr checked(const MemberPtr& member, const char* what) {
    if (!member) g_critical("%s: member != NULL", what);
    return member;
}

// Where `item` sits in `index` (ordered by `by`), or end.
template <class Index, class Item, class By>
typename Index::iterator find_in(Index& index, const Item* item, By by) {
    auto it = std::lower_bound(index.begin(), index.end(), item, by);
    return it != index.end() && *it == item ? it : index.end();
}

} // namespace

bool DataHost::put(const Key& key, const MemberPtr& names, const MemberPtr& member, bool replace) {
    // One lookup: a new key is filed where it is found missing.
    auto [it, inserted] = map_.try_emplace(key);
    Node& node = it->second;
    if (inserted) {
        node.names = names;
    } else if (!replace) {
        return false;
    } else if (node.indexed) {
        // Out before the node changes: the indexes order by its member. The key keeps pointing
        // into the names it was filed with.
        unindex(&*it);
    } else {
        node.member = member; // waiting in pending_ already: ordered when it is merged
        announce();
        return true;
    }
    node.member = member;
    pending_.push_back(&*it);
    announce();
    return true;
}

void DataHost::unindex(const Item* item) {
    Node& node = const_cast<Item*>(item)->second;
    if (!node.indexed) {
        auto it = std::find(pending_.begin(), pending_.end(), item);
        if (it != pending_.end()) pending_.erase(it);
        return;
    }
    node.indexed = false;
    const MemberDetail& m = *node.member;
    if (auto it = find_in(by_name_, item, ByName()); it != by_name_.end()) by_name_.erase(it);
    const auto drop = [item](Indexes& indexes, const std::string& name) {
        auto found = indexes.find(std::string_view(name));
        if (found == indexes.end()) return;
        if (auto it = find_in(found->second, item, ByName()); it != found->second.end()) found->second.erase(it);
        if (found->second.empty()) indexes.erase(found);
    };
    drop(by_schema_, m.get_schema());
    drop(by_entity_, m.get_entity());
}

namespace {

// The five names of a member as the name order takes them: its name (folded), then the
// database, schema, entity and name it is filed under.
using Names = std::array<std::string_view, 5>;

} // namespace

struct DataHost::Order {
    std::vector<std::uint64_t> heads; // per member
    std::vector<std::uint32_t> sorted; // the members' positions in the name order
};

template <class Get>
DataHost::Order DataHost::order_of(std::size_t count, Get get) {
    // A fill comes table by table: the members of one table share its database, schema and
    // table, which are ranked once per such group, so that sorting compares two numbers where it
    // would compare three names.
    // The name's next eight bytes and its length too: two names that agree on sixteen bytes and
    // end there are compared without reaching the member.
    struct Entry {
        std::uint64_t head, next;
        std::uint32_t size;  // the name's, at most 17 (17: longer than sixteen)
        std::uint32_t group; // the rank of its database, schema and table among the batch's
        std::uint32_t at;
    };
    Order order;
    order.heads.reserve(count);
    std::vector<Entry> entries(count);
    std::vector<std::uint32_t> starts; // where each group begins
    for (std::size_t i = 0; i < count; ++i) {
        const Names n = get(i);
        order.heads.push_back(head_of(n[0]));
        entries[i] = {order.heads.back(), head_of(n[0].substr(std::min<std::size_t>(8, n[0].size()))),
                      static_cast<std::uint32_t>(std::min<std::size_t>(17, n[0].size())), 0,
                      static_cast<std::uint32_t>(i)};
        if (i == 0) {
            starts.push_back(0);
            continue;
        }
        const Names p = get(i - 1);
        if (compare_filed(n[1], n[2], n[3], p[1], p[2], p[3]) != 0) starts.push_back(static_cast<std::uint32_t>(i));
    }
    {
        const auto filed = [&get](std::uint32_t a, std::uint32_t b) {
            const Names x = get(a);
            const Names y = get(b);
            return compare_filed(x[1], x[2], x[3], y[1], y[2], y[3]);
        };
        std::vector<std::uint32_t> by(starts.size());
        for (std::uint32_t g = 0; g < by.size(); ++g) by[g] = g;
        std::sort(by.begin(), by.end(), [&](std::uint32_t a, std::uint32_t b) { return filed(starts[a], starts[b]) < 0; });
        std::vector<std::uint32_t> rank(starts.size());
        std::uint32_t r = 0;
        for (std::size_t g = 0; g < by.size(); ++g) {
            if (g > 0 && filed(starts[by[g - 1]], starts[by[g]]) != 0) ++r;
            rank[by[g]] = r;
        }
        for (std::size_t g = 0; g < starts.size(); ++g) {
            const std::size_t end = g + 1 < starts.size() ? starts[g + 1] : entries.size();
            for (std::size_t i = starts[g]; i < end; ++i) entries[i].group = rank[g];
        }
    }
    std::sort(entries.begin(), entries.end(), [&get](const Entry& a, const Entry& b) {
        if (a.head != b.head) return a.head < b.head;
        if (a.next != b.next) return a.next < b.next;
        // The first sixteen bytes (as far as each goes) fold alike.
        if (a.size <= 16 && b.size <= 16) {
            if (a.size != b.size) return a.size < b.size;
        } else {
            const std::string_view x = get(a.at)[0];
            const std::string_view y = get(b.at)[0];
            const std::size_t k = std::min(x.size(), y.size());
            if (int c = compare_folded(x.substr(std::min<std::size_t>(16, k)), y.substr(std::min<std::size_t>(16, k))))
                return c < 0;
        }
        if (a.group != b.group) return a.group < b.group;
        return get(a.at)[4] < get(b.at)[4];
    });
    order.sorted.reserve(count);
    for (const Entry& e : entries) order.sorted.push_back(e.at);
    return order;
}

void DataHost::settle() const {
    if (pending_.empty()) return;
    const std::vector<Item*> items = std::move(pending_);
    pending_.clear();
    file(items, order_of(items.size(), [&items](std::size_t i) {
             const Key& k = items[i]->first;
             return Names{items[i]->second.member->get_name(), k.database, k.schema, k.entity, k.name};
         }));
}

void DataHost::file(const std::vector<Item*>& items, const Order& order) const {
    // Each index takes its new members at its end, in order, then merges the two runs. A fill
    // comes table by table: the last index looked up is most often the next one's too.
    std::unordered_map<Index*, std::size_t> runs;
    runs.try_emplace(&by_name_, by_name_.size());
    using Last = std::pair<std::string_view, Index*>;
    const auto index_of = [&runs](Indexes& indexes, const std::string& name, Last& last) {
        if (last.second && last.first == name) return last.second;
        auto it = indexes.find(std::string_view(name));
        Index& index = it != indexes.end() ? it->second : indexes.try_emplace(name).first->second;
        runs.try_emplace(&index, index.size());
        last = {name, &index};
        return &index;
    };
    Last last_schema{}, last_entity{};
    std::vector<std::pair<Index*, Index*>> where(items.size());
    std::size_t filed = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i]) continue;
        ++filed;
        Node& node = items[i]->second;
        node.head = order.heads[i];
        node.indexed = true;
        const MemberDetail& m = *node.member;
        where[i] = {index_of(by_schema_, m.get_schema(), last_schema), index_of(by_entity_, m.get_entity(), last_entity)};
    }
    by_name_.reserve(by_name_.size() + filed);
    for (const std::uint32_t i : order.sorted) {
        Item* item = items[i];
        if (!item) continue;
        by_name_.push_back(item);
        where[i].first->push_back(item);
        where[i].second->push_back(item);
    }
    for (auto [index, run] : runs) merge_run(*index, run);
}

void DataHost::merge_run(Index& index, std::size_t run) const {
    const ByName by;
    if (run == 0 || run == index.size() || !by(index[run], index[run - 1])) return; // in order already
    // From the back: the new run moves aside, and each place from the end takes the greater of
    // the two runs' last members until the new run is placed.
    merging_.assign(index.begin() + static_cast<std::ptrdiff_t>(run), index.end());
    auto out = index.end();
    auto old_end = index.begin() + static_cast<std::ptrdiff_t>(run);
    auto new_end = merging_.end();
    while (new_end != merging_.begin()) {
        if (old_end != index.begin() && by(*(new_end - 1), *(old_end - 1)))
            *--out = *--old_end;
        else
            *--out = *--new_end;
    }
}

void DataHost::erase(Map::iterator it) {
    unindex(&*it);
    map_.erase(it);
}

void DataHost::append(const MemberPtr& member) {
    if (!checked(member, "append")) return;
    std::lock_guard guard(lock_);
    put(Key{member->get_database(), member->get_schema(), member->get_entity(), member->get_name()}, member, member,
        true);
}

std::size_t DataHost::append_batch(const Members& members, bool replace) {
    const char* what = replace ? "append" : "append_new";
    // The batch's name order is made before the lock is taken: under it the batch is only filed
    // and merged in, so that a search meanwhile waits the shortest time.
    const bool whole = std::all_of(members.begin(), members.end(), [](const MemberPtr& m) { return m != nullptr; });
    const Order order = whole ? order_of(members.size(), [&members](std::size_t i) {
        const MemberDetail& m = *members[i];
        return Names{m.get_name(), m.get_database(), m.get_schema(), m.get_entity(), m.get_name()};
    })
                              : Order{};
    std::lock_guard guard(lock_);
    // Grown for many blocks at once: growing by one block each time would hash every member again.
    if (const std::size_t need = map_.size() + members.size();
        static_cast<float>(need) > static_cast<float>(map_.bucket_count()) * map_.max_load_factor())
        map_.reserve(std::max(need, 2 * map_.size()));
    const bool fresh = pending_.empty();
    std::size_t filed = 0;
    for (const auto& member : members) {
        if (!checked(member, what)) continue;
        filed += put(Key{member->get_database(), member->get_schema(), member->get_entity(), member->get_name()},
                     member, member, replace);
    }
    if (!whole || !fresh) {
        settle();
        return filed;
    }
    // What waits now was filed by this batch, in the batch's order: each item takes its member's
    // place in the order made. A name filed twice in the batch leaves the order to settle().
    std::vector<Item*> items(members.size(), nullptr);
    std::size_t at = 0;
    for (Item* item : pending_) {
        while (at < members.size() && members[at] != item->second.member) ++at;
        if (at == members.size()) {
            settle();
            return filed;
        }
        items[at++] = item;
    }
    pending_.clear();
    file(items, order);
    return filed;
}

void DataHost::append(const Members& members) { append_batch(members, true); }

bool DataHost::append_new(const MemberPtr& member) {
    if (!checked(member, "append_new")) return false;
    std::lock_guard guard(lock_);
    return put(Key{member->get_database(), member->get_schema(), member->get_entity(), member->get_name()}, member,
               member, false);
}

std::size_t DataHost::append_new(const Members& members) { return append_batch(members, false); }

void DataHost::update(const std::string& database, const std::string& schema, const std::string& table,
                      const std::string& name, const MemberPtr& member) {
    if (!checked(member, "update")) return;
    std::lock_guard guard(lock_);
    if (map_.count(Key{database, schema, table, name})) {
        put(Key{database, schema, table, name}, nullptr, member, true);
        return;
    }
    // The names are kept beside the member: the key points into them.
    auto names = holder(database, schema, table, name);
    put(Key{names->get_database(), names->get_schema(), names->get_entity(), names->get_name()}, names, member, true);
}

void DataHost::remove(const std::string& database, const std::string& schema, const std::string& table,
                      const std::string& name) {
    std::lock_guard guard(lock_);
    auto it = map_.find(Key{database, schema, table, name});
    if (it != map_.end()) erase(it);
}

void DataHost::remove(const MemberPtr& member) {
    if (!checked(member, "delete_with_object")) return;
    remove(member->get_database(), member->get_schema(), member->get_entity(), member->get_name());
}

void DataHost::clean(std::int8_t target_mask, const std::string& table) {
    std::lock_guard guard(lock_);
    bool any = false;
    for (auto& [key, node] : map_) {
        const MemberDetail& m = *node.member;
        node.doomed = (static_cast<std::int8_t>(m.get_target()) & ~target_mask) == 0 &&
                      (table.empty() || m.get_entity() == table);
        any = any || node.doomed;
    }
    if (!any) return;
    // One pass over each index, not one removal at a time.
    const auto doomed = [](const Item* item) { return item->second.doomed; };
    std::erase_if(pending_, doomed);
    std::erase_if(by_name_, doomed);
    for (Indexes* indexes : {&by_schema_, &by_entity_}) {
        for (auto it = indexes->begin(); it != indexes->end();) {
            std::erase_if(it->second, doomed);
            it = it->second.empty() ? indexes->erase(it) : std::next(it);
        }
    }
    std::erase_if(map_, [](const Item& item) { return item.second.doomed; });
}

void DataHost::clear() {
    std::lock_guard guard(lock_);
    pending_.clear();
    by_name_.clear();
    by_schema_.clear();
    by_entity_.clear();
    map_.clear();
}

void DataHost::copy_from(const DataHost& other) {
    if (&other == this) return;
    // The pairs first, under the other's lock only: never both locks at once.
    std::vector<std::pair<MemberPtr, MemberPtr>> filed;
    {
        std::lock_guard guard(other.lock_);
        filed.reserve(other.map_.size());
        for (const auto& [key, node] : other.map_) filed.emplace_back(node.names, node.member);
    }
    std::lock_guard guard(lock_);
    map_.reserve(map_.size() + filed.size());
    for (const auto& [names, member] : filed)
        put(Key{names->get_database(), names->get_schema(), names->get_entity(), names->get_name()}, names, member,
            true);
    settle();
}

std::size_t DataHost::size() const {
    std::lock_guard guard(lock_);
    return map_.size();
}

template <class Pass>
int DataHost::walk(const Index& index, const std::string& folded_prefix, std::size_t before, int limit,
                   Members& found, Pass pass) {
    const std::size_t cap = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    for (auto it = std::lower_bound(index.begin(), index.end(), std::string_view(folded_prefix), ByName());
         it != index.end(); ++it) {
        const MemberPtr& member = (*it)->second.member;
        if (!starts_with_folded(member->get_name(), folded_prefix)) break; // past every name with the prefix
        if (!pass(*member)) continue;
        found.push_back(member);
        if (before + found.size() >= cap) break;
    }
    return static_cast<int>(found.size());
}

void DataHost::sort_by_name_descending(Members& found) {
    std::stable_sort(found.begin(), found.end(), [](const MemberPtr& a, const MemberPtr& b) {
        return g_ascii_strcasecmp(a->get_name().c_str(), b->get_name().c_str()) > 0;
    });
}

template <class Pass>
int DataHost::search(Members& members, const Index* (DataHost::*pick)(const std::string&) const, const std::string& key,
                     std::string_view prefix, int limit, bool column_order, Pass pass) const {
    const std::string folded = fold(prefix);
    Members found;
    {
        std::lock_guard guard(lock_);
        settle();
        if (const Index* index = (this->*pick)(key)) walk(*index, folded, members.size(), limit, found, pass);
    }
    if (column_order)
        std::stable_sort(found.begin(), found.end(),
                         [](const MemberPtr& a, const MemberPtr& b) { return a->get_index() < b->get_index(); });
    else
        sort_by_name_descending(found);
    members.insert(members.end(), found.begin(), found.end());
    return static_cast<int>(found.size());
}

const DataHost::Index* DataHost::all_names(const std::string&) const { return &by_name_; }

const DataHost::Index* DataHost::schema_names(const std::string& schema) const {
    auto it = by_schema_.find(std::string_view(schema));
    return it == by_schema_.end() ? nullptr : &it->second;
}

const DataHost::Index* DataHost::entity_names(const std::string& table) const {
    auto it = by_entity_.find(std::string_view(table));
    return it == by_entity_.end() ? nullptr : &it->second;
}

namespace {
bool any_member(const MemberDetail&) { return true; }
} // namespace

int DataHost::get_members(Members& members, std::string_view prefix, int limit) const {
    if (prefix.empty()) return 0;
    return search(members, &DataHost::all_names, {}, prefix, limit, false, any_member);
}

int DataHost::get_members_by_schema(Members& members, const std::string& schema, std::string_view prefix,
                                    int limit) const {
    return search(members, &DataHost::schema_names, schema, prefix, limit, false, any_member);
}

int DataHost::get_members_by_table(Members& members, const std::string& table, std::string_view prefix,
                                   int limit) const {
    return search(members, &DataHost::entity_names, table, prefix, limit, true, any_member);
}

int DataHost::get_members_by_fullname(Members& members, const std::string& schema, const std::string& table,
                                      std::string_view prefix, int limit) const {
    return search(members, &DataHost::entity_names, table, prefix, limit, false,
                  [&schema](const MemberDetail& m) { return m.get_schema() == schema; });
}

MemberPtr DataHost::query(const std::string& schema, const std::string& table, const std::string& name) const {
    std::lock_guard guard(lock_);
    auto it = map_.find(Key{database_default_, schema, table, name});
    return it == map_.end() ? nullptr : it->second.member;
}

bool DataHost::get_member_signature(const std::string& schema, const std::string& table, const std::string& name,
                                    std::string& signature) const {
    auto member = query(schema, table, name);
    signature = member ? member->get_signature() : std::string();
    return static_cast<bool>(member);
}

int DataHost::get_member_location(const std::string& schema, const std::string& table, const std::string& name) const {
    auto member = query(schema, table, name);
    return member ? member->get_index() : 0;
}

void DataHost::print() const {
    std::lock_guard guard(lock_);
    for (const auto& [key, node] : map_) {
        const MemberDetail& m = *node.member;
        g_debug("%s.%s.%s.%s -> %s", m.get_database().c_str(), m.get_schema().c_str(), m.get_entity().c_str(),
                m.get_name().c_str(), m.get_signature().c_str());
    }
}

} // namespace Tavrin::IntelliSense
