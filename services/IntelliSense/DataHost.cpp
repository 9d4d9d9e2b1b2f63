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

// The bytes of a member's place in the name order: its folded name, then the database, schema,
// entity and name it is filed under. Each part but the last ends in NUL 0x01 and a NUL within a
// part is written NUL 0xFF, so that comparing two such texts byte by byte (unsigned, the shorter
// first on a tie) compares the parts in turn, each as its own bytes would.
void append_order_part(std::string& out, std::string_view part, bool fold, bool last) {
    if (!fold && part.find('\0') == std::string_view::npos) {
        out.append(part);
    } else {
        for (char c : part) {
            if (c == '\0')
                out.append("\0\xff", 2);
            else
                out.push_back(fold ? folded(c) : c);
        }
    }
    if (!last) out.append("\0\x01", 2);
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
        return true;
    }
    node.member = member;
    pending_.push_back(&*it);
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
    node.order = {};
    node.order_block.reset();
}

void DataHost::settle() const {
    if (pending_.empty()) return;
    // Each member's order bytes are made once, all in one block, so that sorting and merging
    // compare flat bytes instead of folding names and walking members at every step.
    struct Placed {
        Item* item;
        Index* schema;
        Index* entity;
        std::size_t at; // its order bytes in the block
    };
    std::vector<Placed> placed;
    placed.reserve(pending_.size());
    std::size_t bytes = 0;
    for (const Item* item : pending_) {
        const Key& k = item->first;
        bytes += item->second.member->get_name().size() + k.database.size() + k.schema.size() + k.entity.size() +
                 k.name.size() + 8;
    }
    auto block = std::make_shared<std::string>();
    block->reserve(bytes);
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
    for (Item* item : pending_) {
        const Key& k = item->first;
        const MemberDetail& m = *item->second.member;
        placed.push_back({item, index_of(by_schema_, m.get_schema(), last_schema),
                          index_of(by_entity_, m.get_entity(), last_entity), block->size()});
        append_order_part(*block, m.get_name(), true, false);
        append_order_part(*block, k.database, false, false);
        append_order_part(*block, k.schema, false, false);
        append_order_part(*block, k.entity, false, false);
        append_order_part(*block, k.name, false, true);
    }
    pending_.clear();
    // Sorted as small entries that hold their bytes' place: a step of the sort touches only them
    // and the block.
    struct Entry {
        std::string_view order;
        std::size_t placed;
    };
    std::vector<Entry> entries;
    entries.reserve(placed.size());
    const std::string_view text = *block;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const std::size_t end = i + 1 < placed.size() ? placed[i + 1].at : text.size();
        entries.push_back({text.substr(placed[i].at, end - placed[i].at), i});
        Node& node = placed[i].item->second;
        node.order = entries.back().order;
        node.order_block = block;
        node.indexed = true;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    for (const Entry& e : entries) {
        const Placed& p = placed[e.placed];
        by_name_.push_back(p.item);
        p.schema->push_back(p.item);
        p.entity->push_back(p.item);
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

void DataHost::append(const Members& members) {
    std::lock_guard guard(lock_);
    // Grown for many blocks at once: growing by one block each time would hash every member again.
    if (const std::size_t need = map_.size() + members.size();
        static_cast<float>(need) > static_cast<float>(map_.bucket_count()) * map_.max_load_factor())
        map_.reserve(std::max(need, 2 * map_.size()));
    for (const auto& member : members) {
        if (!checked(member, "append")) continue;
        put(Key{member->get_database(), member->get_schema(), member->get_entity(), member->get_name()}, member,
            member, true);
    }
    settle();
}

bool DataHost::append_new(const MemberPtr& member) {
    if (!checked(member, "append_new")) return false;
    std::lock_guard guard(lock_);
    return put(Key{member->get_database(), member->get_schema(), member->get_entity(), member->get_name()}, member,
               member, false);
}

std::size_t DataHost::append_new(const Members& members) {
    std::lock_guard guard(lock_);
    std::size_t filed = 0;
    for (const auto& member : members) {
        if (!checked(member, "append_new")) continue;
        filed += put(Key{member->get_database(), member->get_schema(), member->get_entity(), member->get_name()},
                     member, member, false);
    }
    settle();
    return filed;
}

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
