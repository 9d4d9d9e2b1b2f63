/*
 * Works out which columns find one row of a table, from the key data in its metadata, and turns
 * such a key into an ORDER BY list. identify_rows() and row_key() draw on the same two collectors,
 * primary_key() and unique_keys(), and both try the primary key first. identify_rows() also asks
 * that the loaded result holds the key's columns, and gives a reason when nothing fits. No state
 * is kept between calls: an answer is built anew from the MetaTable passed in.
 */
#include "core/Model/TableKeys.hpp"

#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaTable.hpp"

// The user-facing reasons belong to the program's text domain.
#ifndef GETTEXT_PACKAGE
#define GETTEXT_PACKAGE "tavrin"
#endif
#include <glib/gi18n-lib.h>

#include <algorithm>

namespace Tavrin::Verdane::MetaModel {

namespace {

// True for an empty `names`, so a caller must rule out an empty key itself.
bool holds_all(const std::vector<std::string>& loaded, const std::vector<std::string>& names) {
    return std::all_of(names.begin(), names.end(), [&](const std::string& n) {
        return std::find(loaded.begin(), loaded.end(), n) != loaded.end();
    });
}

std::vector<std::string> primary_key(const MetaTable& meta) {
    std::vector<std::pair<int, std::string>> parts;
    for (const auto& c : *meta.get_columns())
        if (c->get_is_primary_key()) parts.emplace_back(c->get_primary_ordinal(), c->get_name());
    // Puts the parts in key order, not table order: column a with ordinal 2 and column b with
    // ordinal 1 give b, a. Equal ordinals keep the table's order.
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& p : parts) out.push_back(std::move(p.second));
    return out;
}

// Unique keys whose every column is NOT NULL: NULLs may repeat in a unique key.
std::vector<std::vector<std::string>> unique_keys(const MetaTable& meta) {
    std::vector<std::vector<std::string>> out;
    for (const auto& index : *meta.get_indexes()) {
        if (index->get_kind() != "UNIQUE" || !index->get_columns()) continue;
        auto names = key_column_names(*index->get_columns());
        // all_of() holds for an empty list, hence the separate empty test. A name that
        // get_column() does not find drops the whole key.
        const bool not_null = !names.empty() && std::all_of(names.begin(), names.end(), [&](const std::string& n) {
            auto column = meta.get_column(n);
            return column && column->get_not_null();
        });
        if (not_null) out.push_back(std::move(names));
    }
    return out;
}

} // namespace

std::vector<std::string> key_column_names(const std::vector<std::string>& index_columns) {
    std::vector<std::string> out;
    for (const auto& text : index_columns) {
        if (text.empty()) continue;
        if (text.front() != '`') {
            // An unquoted entry ends at the first space or parenthesis: name(10) DESC gives name.
            out.push_back(text.substr(0, text.find_first_of(" (")));
            continue;
        }
        std::string name;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] == '`') {
                // A doubled backtick is one backtick of the name, a single one closes it:
                // `a``b`(10) gives a`b, and the prefix length after the closing quote is ignored.
                if (i + 1 < text.size() && text[i + 1] == '`') {
                    name += '`';
                    ++i;
                    continue;
                }
                break;
            }
            name += text[i];
        }
        out.push_back(name);
    }
    return out;
}

RowIdentity identify_rows(const MetaTable& meta, const std::vector<std::string>& loaded) {
    RowIdentity id;
    if (meta.get_columns()->empty()) {
        id.reason = _("The columns of the table could not be read, so an edited row cannot be found again.");
        return id;
    }
    if (auto key = primary_key(meta); !key.empty() && holds_all(loaded, key)) {
        id.kind = RowIdentity::Kind::primary;
        id.columns = std::move(key);
        return id;
    }
    for (auto& key : unique_keys(meta)) {
        if (!holds_all(loaded, key)) continue;
        id.kind = RowIdentity::Kind::unique;
        id.columns = std::move(key);
        return id;
    }
    std::vector<std::string> all;
    for (const auto& c : *meta.get_columns()) all.push_back(c->get_name());
    if (holds_all(loaded, all)) {
        id.kind = RowIdentity::Kind::all_columns;
        id.columns = std::move(all);
        return id;
    }
    id.reason = _("The loaded columns do not include a primary or unique key of the table, so an edited row "
                  "cannot be found again. Show all columns, or the key's columns, to edit rows.");
    return id;
}

std::vector<std::string> row_key(const MetaTable& meta) {
    auto key = primary_key(meta);
    // Unlike identify_rows(), this does not depend on what was loaded, so it suits queries that
    // are still to be written.
    if (key.empty()) {
        auto uniques = unique_keys(meta);
        if (!uniques.empty()) key = std::move(uniques.front());
    }
    return key;
}

std::string default_order(const MetaTable& meta) { return order_list(row_key(meta)); }

std::string order_list(const std::vector<std::string>& key) {
    std::string out;
    for (const auto& name : key) {
        if (!out.empty()) out += ", ";
        out += Helpers::Sql::quote_identifier(name);
    }
    return out;
}

} // namespace Tavrin::Verdane::MetaModel
