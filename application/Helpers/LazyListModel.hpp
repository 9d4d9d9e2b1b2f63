#pragma once

#include <giomm/listmodel.h>
#include <glibmm/object.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Tavrin::Helpers {

// The children of a row of a tree that reads from the server on expand. GtkTreeListModel asks for a
// child model both to learn whether a row can expand and when it expands; only the latter counts the
// items, so `start` runs on the first count, not for every row shown. It gives the items at once,
// or none: then `Item::loading()` stands in until set_items() brings them.
//
// With a `slice`, only that many items are shown at first and append_slice() shows the next ones,
// so that the owner can add a long list from idle callbacks and the window draws in between.
//
// Items may be left null when a maker is set (set_maker): each is made when first asked for, so a
// list of thousands makes objects only for the rows the view shows.
template <class Item>
class LazyListModel : public Gio::ListModel, public Glib::Object {
public:
    using Items = std::vector<Glib::RefPtr<Item>>;
    using Start = std::function<std::optional<Items>(const Glib::RefPtr<LazyListModel>&)>;
    using Make = std::function<Glib::RefPtr<Item>(std::size_t)>;

    static Glib::RefPtr<LazyListModel> create(Start start, std::size_t slice = 0) {
        return Glib::make_refptr_for_instance(new LazyListModel(std::move(start), slice));
    }

    void set_items(Items items) {
        const auto removed = static_cast<guint>(items_.size());
        items_ = std::move(items);
        keep_rest();
        loading_ = false;
        items_changed(0, removed, static_cast<guint>(items_.size()));
    }
    // Makes the null items of the present and later lists, by position.
    void set_maker(Make make) { make_ = std::move(make); }
    std::size_t get_slice() const { return slice_; }
    bool is_loading() const { return loading_; }
    bool has_rest() const { return !rest_.empty(); }
    // Shows the next slice of the rest; false once nothing is left.
    bool append_slice() {
        const std::size_t count = std::min(slice_, rest_.size());
        const auto position = static_cast<guint>(items_.size());
        items_.insert(items_.end(), rest_.begin(), rest_.begin() + static_cast<std::ptrdiff_t>(count));
        rest_.erase(rest_.begin(), rest_.begin() + static_cast<std::ptrdiff_t>(count));
        items_changed(position, 0, static_cast<guint>(count));
        return !rest_.empty();
    }

protected:
    LazyListModel(Start start, std::size_t slice)
        : Glib::ObjectBase(typeid(LazyListModel)), start_(std::move(start)), slice_(slice) {}

    GType get_item_type_vfunc() override { return G_TYPE_OBJECT; }
    guint get_n_items_vfunc() override {
        load();
        return static_cast<guint>(items_.size());
    }
    gpointer get_item_vfunc(guint position) override {
        load();
        if (position >= items_.size()) return nullptr;
        auto& item = items_[position];
        if (!item && make_) item = make_(position);
        return item ? item->gobj_copy() : nullptr;
    }

private:
    void load() {
        if (!start_) return;
        auto start = std::move(start_);
        start_ = nullptr;
        reference();
        auto items = start(Glib::make_refptr_for_instance(this));
        loading_ = !items;
        items_ = items ? std::move(*items) : Items{Item::loading()};
        keep_rest();
    }
    void keep_rest() {
        if (slice_ == 0 || items_.size() <= slice_) return;
        rest_.assign(items_.begin() + static_cast<std::ptrdiff_t>(slice_), items_.end());
        items_.resize(slice_);
    }

    Start start_;
    Make make_;
    const std::size_t slice_;
    Items items_;
    Items rest_;
    bool loading_ = false;
};

} // namespace Tavrin::Helpers
