#include "application/DataGrid/RowListModel.hpp"

#include "services/DataGrid/CellOrder.hpp"
#include "core/Foundation/Async.hpp"

#include <glibmm/main.h>

#include <algorithm>
#include <numeric>

namespace Tavrin::DataGrid {

RowItem::RowItem(RowModelPtr row, SortModel* owner, guint position)
    : Glib::ObjectBase("TavrinDataGridRowItem"), row_(std::move(row)), owner_(owner), position_(position) {
    owner_->held_.push_back(this);
}

RowItem::~RowItem() {
    if (!owner_) return;
    auto& held = owner_->held_;
    held.erase(std::remove(held.begin(), held.end(), this), held.end());
}

// One background sort; a newer sort or a new table marks the older one cancelled.
struct SortModel::Job {
    std::atomic<bool> cancelled{false};
    ColumnCells cells;
    SortKind kind = SortKind::Text;
    bool descending = false;
    std::vector<std::uint32_t> order;
    int column = -1;
    std::uint64_t changes = 0; // the table's change count when the copy began
};

SortModel::SortModel() : Glib::ObjectBase("TavrinDataGridSortModel"), Gio::ListModel(), Glib::Object() {}

SortModel::~SortModel() {
    for (RowItem* item : held_) item->owner_ = nullptr;
    cancel_job();
    table_changed_.disconnect();
}

Glib::RefPtr<SortModel> SortModel::create() { return Glib::make_refptr_for_instance(new SortModel()); }

GType SortModel::get_item_type_vfunc() { return Glib::Object::get_base_type(); }

guint SortModel::get_n_items_vfunc() { return static_cast<guint>(size()); }

gpointer SortModel::get_item_vfunc(guint position) {
    RowModelPtr row = row_at(position);
    if (!row) return nullptr;
    // The new object's one reference goes to the caller.
    auto* item = new RowItem(std::move(row), this, position);
    return item->gobj();
}

std::size_t SortModel::size() const { return model_ ? model_->get_n_items() : 0; }

int SortModel::to_model(std::size_t position) const {
    if (position >= size()) return -1;
    return order_.empty() ? static_cast<int>(position) : static_cast<int>(order_[position]);
}

int SortModel::to_view(std::size_t index) const {
    if (index >= size()) return -1;
    if (order_.empty()) return static_cast<int>(index);
    if (inverse_.empty()) rebuild_inverse();
    return static_cast<int>(inverse_[index]);
}

RowModelPtr SortModel::row_at(std::size_t position) const {
    const int index = to_model(position);
    return index < 0 ? nullptr : model_->get_item(static_cast<std::size_t>(index));
}

void SortModel::set_model(const TableModelPtr& model) {
    const guint before = static_cast<guint>(size());
    cancel_job();
    table_changed_.disconnect();
    model_ = model;
    order_.clear();
    inverse_.clear();
    sort_column_ = -1;
    const bool was_sorting = sorting_;
    sorting_ = false;
    if (model_) table_changed_ = model_->signal_items_changed().connect(sigc::mem_fun(*this, &SortModel::on_table_changed));
    // The places both tables have keep their items (their cells show the new rows); only the
    // difference is announced. A change of every place would make the view build its rows anew.
    const guint after = static_cast<guint>(size());
    const guint kept = std::min(before, after);
    refresh_held();
    if (before != after) notify(kept, before - kept, after - kept);
    if (was_sorting) signal_sorted_.emit();
}

void SortModel::rebuild_inverse() const {
    inverse_.assign(order_.size(), 0);
    for (std::size_t i = 0; i < order_.size(); ++i) inverse_[order_[i]] = static_cast<std::uint32_t>(i);
}

void SortModel::sort(int column, bool descending) {
    cancel_job();
    sort_column_ = column;
    descending_ = descending;
    if (!model_ || column < 0 || static_cast<std::size_t>(column) >= model_->get_columns().size()) {
        const bool had_order = !order_.empty();
        order_.clear();
        inverse_.clear();
        sorting_ = false;
        if (had_order) refresh_held();
        signal_sorted_.emit();
        return;
    }
    auto job = std::make_shared<Job>();
    job->column = column;
    job->kind = sort_kind(model_->get_columns()[static_cast<std::size_t>(column)]->get_data_type());
    job->descending = descending;
    job->changes = changes_;
    job_ = job;
    sorting_ = true;
    // The column's cells are gathered (as views of the table's bytes) a slice at a time between the
    // main loop's other work, so that a long table never holds it up; a change of the table
    // meanwhile starts again.
    copying_ = Glib::signal_idle().connect([this, job] {
        if (job->changes != changes_) {
            job->cells = ColumnCells();
            job->changes = changes_;
        }
        const std::size_t first = job->cells.size();
        append_rows(*model_, job->column, first, slice_rows, job->cells);
        if (job->cells.size() < model_->get_n_items()) return true;
        start_worker(job);
        return false;
    });
}

void SortModel::notify(guint position, guint removed, guint added) {
    for (RowItem* item : held_) {
        if (item->position_ >= position + removed) item->position_ = item->position_ - removed + added;
        else if (item->position_ >= position) item->position_ = G_MAXUINT; // replaced: the view lets it go
    }
    items_changed(position, removed, added);
}

void SortModel::refresh_held() {
    const auto held = held_; // a handler may let an item go
    for (RowItem* item : held) {
        if (item->position_ == G_MAXUINT || item->position_ >= size()) continue;
        item->row_ = row_at(item->position_);
        item->signal_moved_.emit();
    }
}

void SortModel::cancel_job() {
    copying_.disconnect();
    if (job_) job_->cancelled = true;
    job_.reset();
}

void SortModel::start_worker(const std::shared_ptr<Job>& job) {
    // The model may be gone when the worker is done: its destructor cancels the job, and the
    // completion (on the main loop, as the destructor) then leaves it alone.
    SortModel* owner = this;
    Verdane::Async::run<bool>(
        job, [job] {
            job->order = sort_order(job->cells, job->kind, job->descending, &job->cancelled);
            job->cells = ColumnCells(); // let the views and the hold on the table's bytes go on the worker
            return true;
        },
        [owner, job](const Verdane::AsyncResultPtr&) {
            if (job->cancelled || owner->job_ != job) return;
            owner->job_.reset();
            owner->sorting_ = false;
            if (job->changes != owner->changes_) {
                // The table changed meanwhile; sort again from what it holds now.
                owner->sort(owner->sort_column_, owner->descending_);
                return;
            }
            owner->order_ = std::move(job->order);
            owner->inverse_.clear();
            owner->inverse_.shrink_to_fit();
            owner->refresh_held();
            owner->signal_sorted_.emit();
        });
}

void SortModel::on_table_changed(unsigned position, unsigned removed, unsigned added) {
    ++changes_;
    if (order_.empty()) {
        notify(position, removed, added);
        return;
    }
    if (removed + added > 16) {
        // A bulk change: show the table's order at once and sort again in the background.
        order_.clear();
        inverse_.clear();
        signal_order_replaced_.emit();
        sort(sort_column_, descending_);
        return;
    }
    // Removed rows leave the order where they stood; added rows are shown where the row they were
    // put before is shown (at the end when they were appended).
    if (inverse_.empty()) rebuild_inverse();
    for (unsigned k = 0; k < removed; ++k) {
        const std::uint32_t index = position; // each removal shifts the next one to `position`
        const std::uint32_t view = inverse_[index];
        order_.erase(order_.begin() + view);
        for (auto& v : order_)
            if (v > index) --v;
        rebuild_inverse();
        notify(view, 1, 0);
    }
    for (unsigned k = 0; k < added; ++k) {
        const std::uint32_t index = position + k;
        const std::size_t before = order_.size();
        std::uint32_t view = index < before ? inverse_[index] : static_cast<std::uint32_t>(before);
        for (auto& v : order_)
            if (v >= index) ++v;
        order_.insert(order_.begin() + view, index);
        rebuild_inverse();
        notify(view, 0, 1);
    }
}

} // namespace Tavrin::DataGrid
