#include "core/Model/MetaView.hpp"

#include "core/Helpers/StringHelper.hpp"
#include "core/Model/MetaJsonDetail.hpp"

#include <glibmm/regex.h>

namespace Tavrin::Verdane::MetaModel {

using detail::Json;
using Helpers::StringHelper;

namespace {

Glib::Regex::CompileFlags regex_flags() {
    return Glib::Regex::CompileFlags::CASELESS | Glib::Regex::CompileFlags::MULTILINE;
}

// "select <list> from": the list reaches the last "from" that the allowed characters reach.
const Glib::RefPtr<Glib::Regex>& view_pattern() {
    static const auto regex =
        Glib::Regex::create(R"re(select\s+(?<columns>[\w\s`'".,=()\[\]\*]+)\s+from)re", regex_flags());
    return regex;
}

// The items of a select list, each followed by its separator or the end of the list:
// t.a AS x | a AS x | t.a | t.* | * | a, where a word is [\w`'"\[\]]+.
const Glib::RefPtr<Glib::Regex>& item_pattern() {
    static const auto regex = Glib::Regex::create(
        R"re((?<expr1>[\w`'"\[\]]+\.[\w`'"\[\]]+\s+as\s+[\w`'"\[\]]+)(?:[,\s]+|$))re"
        R"re(|(?<expr2>[\w`'"\[\]]+\s+as\s+[\w`'"\[\]]+)(?:[,\s]+|$))re"
        R"re(|(?<expr3>[\w`'"\[\]]+\.[\w`'"\[\]]+)(?:[,\s]+|$))re"
        R"re(|(?<expr4>[\w`'"\[\]]+\.\*)(?:[,\s]+|$))re"
        R"re(|(?<expr5>\*)(?:[,\s]+|$))re"
        R"re(|(?<expr6>[\w`'"\[\]]+)(?:[,\s]+|$))re",
        regex_flags());
    return regex;
}

std::string strip(std::string_view text) {
    const char* space = " \t\n\r\f\v";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

// The text of whichever alternative matched.
std::string matched_item(Glib::MatchInfo& match) {
    for (const char* group : {"expr1", "expr2", "expr3", "expr4", "expr5", "expr6"}) {
        auto text = match.fetch_named(group);
        if (!text.empty()) return text.raw();
    }
    return {};
}

std::shared_ptr<MetaColumn> column_of(const std::string& item) {
    auto column = std::make_shared<MetaColumn>();
    const long p = StringHelper::index_of_array(item, {" as "}, false);
    // The position counts in the upper-cased text; guard against a case mapping that grew it.
    if (p >= 0 && static_cast<std::size_t>(p) + 4 <= item.size()) {
        column->set_name(strip(std::string_view(item).substr(p + 4)));
        column->set_raw_type(strip(std::string_view(item).substr(0, p)));
    } else {
        column->set_name(item);
        column->set_raw_type(item);
    }
    // The name loses its quote characters; the raw type keeps them.
    auto name = StringHelper::replace_array(column->get_name(), {"`", "'", "\"", "[", "]"}, {"", "", "", "", ""});
    column->set_name(name.value_or(column->get_name()));
    return column;
}

} // namespace

MetaView::MetaView() : columns_(std::make_shared<MetaList<MetaColumn>>()) {}

MetaView::MetaView(const std::string& database, const std::string& schema, const std::string& name) : MetaView() {
    set_names(database, schema, name);
}

const PropertyTable& MetaView::property_table() const {
    static const PropertyTable table{MetaObject::property_table(),
                                     {
                                         property("definition", &MetaView::get_definition, &MetaView::set_definition),
                                         collection_property("columns"),
                                     }};
    return table;
}

void MetaView::set_definition(const std::string& definition) {
    definition_ = definition;
    derive_columns();
    notify("definition");
}

void MetaView::derive_columns() {
    const Glib::ustring text(definition_);
    Glib::MatchInfo view_match;
    if (!view_pattern()->match(text, view_match)) return;
    const Glib::ustring list = view_match.fetch_named("columns");

    Glib::MatchInfo item_match;
    if (!item_pattern()->match(list, item_match)) return;
    columns_->clear();
    try {
        while (item_match.matches()) {
            columns_->push_back(column_of(strip(matched_item(item_match))));
            item_match.next();
        }
    } catch (const Glib::Error& error) {
        g_warning("MetaView.cpp:%d: %s", __LINE__, error.what());
    }
}

std::shared_ptr<MetaObject> MetaView::clone() const {
    auto copy = std::static_pointer_cast<MetaView>(MetaObject::clone());
    // The source's columns may come from the catalogue rather than from the definition.
    *copy->columns_ = std::move(*clone_list(*columns_));
    return copy;
}

bool MetaView::serialize_property(const std::string& name, Json& node) const {
    if (name == "columns") {
        node = detail::write_objects(*columns_);
        return true;
    }
    return MetaObject::serialize_property(name, node);
}

bool MetaView::deserialize_property(const std::string& name, const Json& node) {
    if (name == "columns") {
        // Stored columns win over the ones guessed from the definition; any other form of the
        // member leaves the guessed ones.
        if (!node.is_array()) return false;
        *columns_ = std::move(*detail::read_objects<MetaColumn>(node, "columns"));
        return true;
    }
    return MetaObject::deserialize_property(name, node);
}

const PropertyTable& Materialized::property_table() const {
    using C = Materialized;
    static const PropertyTable table{MetaView::property_table(),
                                     {
                                         property("table-space", &C::get_table_space, &C::set_table_space),
                                         property("definer", &C::get_definer, &C::set_definer),
                                         property("fill-factor", &C::get_fill_factor, &C::set_fill_factor),
                                         property("with-data", &C::get_with_data, &C::set_with_data),
                                     }};
    return table;
}

} // namespace Tavrin::Verdane::MetaModel
