/*
 * Records edits, additions and deletions of a grid's rows as version marks, with what a later save
 * needs. edit() has to come before update() or update_direct(), so that the loaded form is copied
 * while the row still holds its old values. loaded_ and cache_ share that copy, fresh_ records
 * which columns of a new row were set, and deleted rows move from the model to cache_. After a
 * save, mark_saved() settles one row at a time.
 */
#include "application/DataGrid/Storable.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Helpers/DatabaseHelper.hpp"

#include <glib.h>

#include <algorithm>

namespace Tavrin::DataGrid {

using Providers::Contract::DataVersion;
using Providers::Contract::ValueObject;
using Verdane::Helpers::DatabaseHelper;

RowModelPtr IStorable::get_loaded(const RowModelPtr& row) const {
    auto it = row ? loaded_.find(row.get()) : loaded_.end();
    return it == loaded_.end() ? nullptr : it->second.loaded;
}

void IStorable::edit(const RowModelPtr& row) {
    if (!row) {
        g_critical("IStorable::edit: no row");
        return;
    }
    // Both tests are needed: a changed row no longer holds its loaded values, and a second edit()
    // before any change would put another copy in cache_. The key is a raw pointer, so Kept holds
    // the row to stop its address being reused by another row.
    if (row->get_version() == DataVersion::Initial && !loaded_.count(row.get())) {
        auto loaded = row->clone();
        cache_.push_back(loaded);
        loaded_[row.get()] = Kept{row, loaded};
    }
    update_active(row);
}

void IStorable::update(const RowModelPtr& row, int column, DataType type, std::optional<std::string_view> text) {
    if (!row) {
        g_critical("IStorable::update: no row");
        return;
    }
    // Read first: a text that is no value of the type leaves the row as it was. Truth values are
    // read strictly here, since any other text would silently become false.
    if (type == DataType::Boolean && text && *text != "true" && *text != "false")
        throw Tavrin::Error("default", -1, "not a truth value (true or false)");
    auto value = text ? ValueObject::factory(type, text) : ValueObject::from_field(type, std::nullopt);
    // Only an initial row becomes an update; a row marked insert stays so, since it has no stored
    // form to update.
    if (row->get_version() == DataVersion::Initial) row->set_version(DataVersion::Update);
    row->set_value_at(column, value);
    set_column(row, column);
    update_dirty(true);
}

void IStorable::update_direct(const RowModelPtr& row, int column) {
    if (!row) {
        g_critical("IStorable::update_direct: no row");
        return;
    }
    if (row->get_version() == DataVersion::Initial) row->set_version(DataVersion::Update);
    set_column(row, column);
    redraw_row(row);
    update_dirty(true);
}

void IStorable::delete_at(int position) {
    const auto& model = get_model();
    if (!model || position < 0) return;
    delete_row(model->get_item(static_cast<std::size_t>(position)));
}

void IStorable::delete_row(const RowModelPtr& row) {
    const auto& model = get_model();
    if (!model || !row) return;
    // A row marked insert has nothing stored to delete, so it just leaves the model. The loaded
    // form of an edited row stays in loaded_, so get_loaded() still gives its old values after the
    // deletion.
    if (row->get_version() != DataVersion::Insert) {
        row->set_version(DataVersion::Delete);
        cache_.push_back(row);
    }
    fresh_.erase(row.get());
    model->delete_row(row);
    update_dirty(true);
}

void IStorable::append() {
    const auto& model = get_model();
    if (!model) return;
    auto row = model->create_row();
    update_dirty(true);
    update_active(row);
}

void IStorable::row_new_and_insert(int position) {
    const auto& model = get_model();
    if (!model) return;
    auto row = model->template_row();
    model->insert(position, row);
    update_dirty(true);
    update_active(row);
}

void IStorable::row_new_and_clone(int position) {
    const auto& model = get_model();
    if (!model || model->get_n_items() == 0) return;
    // With 5 rows, -1 copies row 4 and appends the copy; 2 copies row 2 and inserts the copy at 2,
    // before its source.
    const std::size_t source = position < 0 ? model->get_n_items() - 1 : static_cast<std::size_t>(position);
    auto from = model->get_item(source);
    if (!from) return;
    auto copy = from->clone();
    copy->set_version(DataVersion::Insert);
    // The empty list means that every column counts. Without this entry get_set_columns() would
    // report the copied values as not set.
    fresh_[copy.get()] = Fresh{copy, {}};
    model->insert(position, copy);
    update_dirty(true);
    update_active(copy);
}

namespace {
// Compares by SQL text, column by column. A null pointer and a value that is NULL count as equal,
// but NULL differs from empty text.
bool same_values(const RowModelPtr& a, const RowModelPtr& b) {
    const auto x = a->get_values(), y = b->get_values();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const bool xn = !x[i] || x[i]->get_is_null(), yn = !y[i] || y[i]->get_is_null();
        if (xn != yn) return false;
        if (!xn && DatabaseHelper::format_sql_value(x[i]->get_data_type(), x[i]) !=
                       DatabaseHelper::format_sql_value(y[i]->get_data_type(), y[i]))
            return false;
    }
    return true;
}
} // namespace

// For a new row of 3 columns, column 1 gives {false, true, false}; column -1 or 3 empties the
// list, which then stays empty because later calls return early.
void IStorable::set_column(const RowModelPtr& row, int column) {
    if (row->get_version() != DataVersion::Insert) return;
    auto it = fresh_.find(row.get());
    if (it == fresh_.end()) it = fresh_.emplace(row.get(), Fresh{row, std::vector<bool>(row->get_n_items(), false)}).first;
    auto& set = it->second.set;
    if (set.empty()) return;
    // A change the viewer cannot place: every value counts, as for a copied row.
    if (column < 0 || static_cast<std::size_t>(column) >= set.size()) set.clear();
    else set[static_cast<std::size_t>(column)] = true;
}

std::vector<bool> IStorable::get_set_columns(const RowModelPtr& row) const {
    if (!row) return {};
    auto it = fresh_.find(row.get());
    return it == fresh_.end() ? std::vector<bool>(row->get_n_items(), false) : it->second.set;
}

bool IStorable::is_untouched(const RowModelPtr& row) const {
    if (!row || row->get_version() != DataVersion::Insert) return false;
    const auto set = get_set_columns(row);
    // An empty list stands for a copied row and must be ruled out first, since the search would
    // find no true in it either.
    return !set.empty() && std::find(set.begin(), set.end(), true) == set.end();
}

void IStorable::mark_saved(const RowModelPtr& row, const RowModelPtr& stored) {
    if (!row) return;
    fresh_.erase(row.get());
    auto drop = [this](const RowModelPtr& r) { std::erase(cache_, r); };
    if (row->get_version() == DataVersion::Delete) {
        drop(row);
        if (auto it = loaded_.find(row.get()); it != loaded_.end()) {
            drop(it->second.loaded);
            loaded_.erase(it);
        }
    } else if (auto it = loaded_.find(row.get()); it != loaded_.end()) {
        drop(it->second.loaded);
        loaded_.erase(it);
    }
    if (row->get_version() != DataVersion::Delete) {
        // If 'a' was loaded, 'b' sent and 'c' typed meanwhile, stored holds 'b': it becomes the
        // new loaded form and the row stays an update holding 'c'. A new row becomes an update the
        // same way, so it is not inserted twice. A null stored counts as unchanged.
        if (stored && !same_values(row, stored)) {
            // Edited while its statement ran: the next save finds it by what was stored.
            auto kept = stored->clone();
            kept->set_version(DataVersion::Initial);
            cache_.push_back(kept);
            loaded_[row.get()] = Kept{row, kept};
            row->set_version(DataVersion::Update);
        } else {
            row->set_version(DataVersion::Initial);
        }
        redraw_row(row);
    }
}

bool IStorable::has_marks() const {
    // Deleted rows are no longer in the model, so they are looked for in the cache; the loaded
    // forms kept there do not count.
    for (const auto& r : cache_)
        if (r->get_version() == DataVersion::Delete) return true;
    const auto& model = get_model();
    if (!model) return false;
    for (std::size_t i = 0, n = model->get_n_items(); i < n; ++i)
        if (auto r = model->get_item(i); r && r->get_version() != DataVersion::Initial) return true;
    return false;
}

void IStorable::discard() {
    cache_.clear();
    update_dirty(false);
}

} // namespace Tavrin::DataGrid
