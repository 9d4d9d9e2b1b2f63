#include "services/IntelliSense/DataHost.hpp"

#include <glib.h>

#include <algorithm>

namespace Tavrin::IntelliSense {

namespace {

bool starts_with(const std::string& folded, const std::string& folded_prefix) {
    return folded.compare(0, folded_prefix.size(), folded_prefix) == 0;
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
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool DataHost::ByName::operator()(const Item* a, const Item* b) const {
    const int c = a->second.folded.compare(b->second.folded);
    return c != 0 ? c < 0 : a->first < b->first;
}

bool DataHost::put(std::string key, const MemberPtr& member, bool replace) {
    // One lookup: a new key is filed where it is found missing.
    auto [it, inserted] = map_.try_emplace(std::move(key));
    if (!inserted) {
        if (!replace) return false;
        unindex(&*it); // before the node changes: the indexes order by it
    }
    it->second = Node{member, fold(member->get_name())};
    const Item* item = &*it;
    by_name_.insert(item);
    by_schema_.try_emplace(member->get_schema(), &pool_).first->second.insert(item);
    by_entity_.try_emplace(member->get_entity(), &pool_).first->second.insert(item);
    return true;
}

void DataHost::unindex(const Item* item) {
    const MemberDetail& m = *item->second.member;
    by_name_.erase(item);
    const auto drop = [item](Indexes& index, const std::string& name) {
        auto found = index.find(name);
        if (found == index.end()) return;
        found->second.erase(item);
        if (found->second.empty()) index.erase(found);
    };
    drop(by_schema_, m.get_schema());
    drop(by_entity_, m.get_entity());
}

void DataHost::erase(Map::iterator it) {
    unindex(&*it);
    map_.erase(it);
}

void DataHost::append(const MemberPtr& member) {
    if (!member) {
        g_critical("append: member != NULL");
        return;
    }
    std::lock_guard guard(lock_);
    put(make_key(member->get_database(), member->get_schema(), member->get_entity(), member->get_name()), member, true);
}

void DataHost::append(const Members& members) {
    std::lock_guard guard(lock_);
    map_.reserve(map_.size() + members.size());
    for (const auto& member : members) {
        if (!member) {
            g_critical("append: member != NULL");
            continue;
        }
        put(make_key(member->get_database(), member->get_schema(), member->get_entity(), member->get_name()), member, true);
    }
}

bool DataHost::append_new(const MemberPtr& member) {
    if (!member) {
        g_critical("append_new: member != NULL");
        return false;
    }
    std::string key = make_key(member->get_database(), member->get_schema(), member->get_entity(), member->get_name());
    std::lock_guard guard(lock_);
    return put(std::move(key), member, false);
}

void DataHost::update(const std::string& database, const std::string& schema, const std::string& table,
                      const std::string& name, const MemberPtr& member) {
    if (!member) {
        g_critical("update: member != NULL");
        return;
    }
    std::lock_guard guard(lock_);
    put(make_key(database, schema, table, name), member, true);
}

void DataHost::remove(const std::string& database, const std::string& schema, const std::string& table,
                      const std::string& name) {
    std::lock_guard guard(lock_);
    auto it = map_.find(make_key(database, schema, table, name));
    if (it != map_.end()) erase(it);
}

void DataHost::remove(const MemberPtr& member) {
    if (!member) {
        g_critical("delete_with_object: member != NULL");
        return;
    }
    remove(member->get_database(), member->get_schema(), member->get_entity(), member->get_name());
}

void DataHost::clean(std::int8_t target_mask, const std::string& table) {
    std::lock_guard guard(lock_);
    std::vector<Map::iterator> doomed;
    for (auto it = map_.begin(); it != map_.end(); ++it) {
        const MemberDetail& m = *it->second.member;
        if ((static_cast<std::int8_t>(m.get_target()) & ~target_mask) != 0) continue;
        if (!table.empty() && m.get_entity() != table) continue;
        doomed.push_back(it);
    }
    for (auto it : doomed) erase(it);
}

void DataHost::clear() {
    std::lock_guard guard(lock_);
    by_name_.clear();
    by_schema_.clear();
    by_entity_.clear();
    map_.clear();
}

std::size_t DataHost::size() const {
    std::lock_guard guard(lock_);
    return map_.size();
}

template <class Pass>
int DataHost::walk(const Index& index, const std::string& folded_prefix, std::size_t before, int limit,
                   Members& found, Pass pass) {
    const std::size_t cap = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    for (auto it = index.lower_bound(std::string_view(folded_prefix)); it != index.end(); ++it) {
        const Item* item = *it;
        if (!starts_with(item->second.folded, folded_prefix)) break; // past every name with the prefix
        if (!pass(*item->second.member)) continue;
        found.push_back(item->second.member);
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
    auto it = by_schema_.find(schema);
    return it == by_schema_.end() ? nullptr : &it->second;
}

const DataHost::Index* DataHost::entity_names(const std::string& table) const {
    auto it = by_entity_.find(table);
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
    const std::string key = make_key(database_default_, schema, table, name);
    std::lock_guard guard(lock_);
    auto it = map_.find(key);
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
