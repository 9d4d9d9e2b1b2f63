/*
 * Builds small parts of designer pages and fills drop-downs with names read in the background.
 * fill_names_async goes through read_names_async, whose callback hands the worker's texts to
 * set_names or set_names_by_slices. A long list goes in a piece at a time: pending_ holds the
 * whole fill, next_ marks how far the list has got, and a tick or idle source carries on until
 * next_ reaches the end. A new fill first stops the source of the one before.
 */
#include "application/Objects/PageRows.hpp"

#include "application/Contracts/IMetaLoader.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "services/Helpers/ErrorBoundary.hpp"

#include <adwaita.h>
#include <algorithm>
#include <gtkmm/comboboxtext.h>

namespace Tavrin::Objects::PageRows {

Glib::RefPtr<TextEntry> TextEntry::create(const std::string& text) {
    // The new object's first reference passes to the RefPtr; taking another one here would leak
    // the entry.
    auto entry = Glib::make_refptr_for_instance(new TextEntry());
    entry->text = text;
    return entry;
}


Gtk::ComboBoxText* combo(const char* label) {
    auto* box = Gtk::make_managed<Gtk::ComboBoxText>();
    box->set_valign(Gtk::Align::CENTER);
    Helpers::name_widget(GTK_WIDGET(box->gobj()), label);
    // The button inside is what the keyboard reaches.
    Helpers::name_inner_buttons(GTK_WIDGET(box->gobj()), label);
    return box;
}

GtkWidget* add_row(GtkWidget* parent, const char* title, Gtk::Widget* suffix, Gtk::Widget* prefix, bool in_expander) {
    GtkWidget* row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
    if (prefix) adw_action_row_add_prefix(ADW_ACTION_ROW(row), prefix->gobj());
    if (suffix) {
        adw_action_row_add_suffix(ADW_ACTION_ROW(row), suffix->gobj());
        // With a radio button as prefix, a click anywhere on the row picks it; without one the
        // click goes to the suffix.
        adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), prefix ? prefix->gobj() : suffix->gobj());
    }
    if (in_expander) adw_expander_row_add_row(ADW_EXPANDER_ROW(parent), row);
    else adw_preferences_group_add(ADW_PREFERENCES_GROUP(parent), row);
    return row;
}

NameChoice::NameChoice(const char* label) : names_(Gtk::StringList::create({})) {
    set_model(names_);
    GtkExpression* expression = gtk_property_expression_new(GTK_TYPE_STRING_OBJECT, nullptr, "string");
    gtk_drop_down_set_expression(gobj(), expression);
    // The drop-down holds its own reference to the expression, which tells the search what text an
    // item has.
    gtk_expression_unref(expression);
    set_enable_search(true);
    set_valign(Gtk::Align::CENTER);
    Helpers::make_drop_down_searchable(gobj(), label);
}

std::string NameChoice::get_active_id() const {
    const guint selected = get_selected();
    return selected == GTK_INVALID_LIST_POSITION || selected >= names_->get_n_items() ? std::string()
                                                                                     : names_->get_string(selected).raw();
}

NameChoice::~NameChoice() { stop_slices(); }

void NameChoice::stop_slices() {
    // Both sources call back with a bare pointer to this choice, so they must be gone before it is
    // destroyed or filled anew.
    if (tick_) gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), tick_);
    if (idle_) g_source_remove(idle_);
    forget_slices();
}

void NameChoice::forget_slices() {
    tick_ = 0;
    idle_ = 0;
    pending_.clear();
    next_ = 0;
}

bool NameChoice::append_slices() {
    // Slices join while they cost little: a slice a frame left the list filling over frames that
    // had nothing else to do.
    const gint64 end = g_get_monotonic_time() + slices_turn_us;
    // One slice goes in before the clock is looked at, so each turn makes progress even when a
    // single slice takes longer than the allowance.
    do
        append_pending(slice);
    while (!get_filled() && g_get_monotonic_time() < end);
    if (!get_filled()) return true;
    // The source that called ends with this answer.
    forget_slices();
    // The ids were zeroed first: a source that ends by returning false must not be removed a
    // second time by stop_slices.
    return false;
}

void NameChoice::set_names(const std::vector<Glib::ustring>& names) {
    // Slices still waiting from an earlier fill would otherwise be appended to the new names.
    stop_slices();
    ++filling_;
    names_->splice(0, names_->get_n_items(), names);
    --filling_;
}

void NameChoice::set_names_by_slices(std::vector<Glib::ustring> names) {
    // 500 names or fewer go in at once. With 1200, the first 500 go in here and next_ is 500; the
    // following slices bring it to 1000 and then 1200, where get_filled() turns true.
    if (names.size() <= slice) {
        set_names(names);
        return;
    }
    stop_slices();
    pending_ = std::move(names);
    ++filling_;
    names_->splice(0, names_->get_n_items(), std::vector<Glib::ustring>(pending_.begin(), pending_.begin() + slice));
    --filling_;
    next_ = slice;
    // A choice not realized (on a tab not shown yet) has no frames: its slices join in idle turns,
    // which give way to the window's frames, so the list is whole when its tab first shows.
    if (!gtk_widget_get_realized(GTK_WIDGET(gobj()))) {
        idle_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, Helpers::guarded<([](gpointer choice) -> gboolean {
                                    return static_cast<NameChoice*>(choice)->append_slices();
                                })>,
                                this, nullptr);
        return;
    }
    tick_ = gtk_widget_add_tick_callback(
        GTK_WIDGET(gobj()), Helpers::guarded<([](GtkWidget*, GdkFrameClock*, gpointer choice) -> gboolean {
            return static_cast<NameChoice*>(choice)->append_slices();
        })>,
        this, nullptr);
}

void NameChoice::append_pending(std::size_t count) {
    const std::size_t end = std::min(pending_.size(), next_ + count);
    // Nothing waits, as after set_active_id has already brought in the last name; the list is then
    // left alone and no change is signalled.
    if (end <= next_) return;
    ++filling_;
    names_->splice(names_->get_n_items(), 0,
                   std::vector<Glib::ustring>(pending_.begin() + static_cast<std::ptrdiff_t>(next_),
                                              pending_.begin() + static_cast<std::ptrdiff_t>(end)));
    --filling_;
    next_ = end;
}

bool NameChoice::set_active_id(const std::string& name) {
    for (guint i = 0; i < names_->get_n_items(); ++i) {
        // The first match wins when a name occurs twice.
        if (names_->get_string(i).raw() == name) {
            set_selected(i);
            return true;
        }
    }
    // A name still waiting comes in now, with those before it.
    for (std::size_t i = next_; i < pending_.size(); ++i) {
        if (pending_[i].raw() != name) continue;
        // With 500 names in and the wanted one at index 730, this appends 231, so next_ is 731 and
        // the name is the list's last item. The running source then goes on from there.
        append_pending(i + 1 - next_);
        set_selected(names_->get_n_items() - 1);
        return true;
    }
    return false;
}

void read_names_async(const Contracts::IMetaLoader& loader, Gtk::Widget& place, const std::string& sql, unsigned column,
                      std::weak_ptr<int> alive,
                      std::function<void(std::vector<Glib::ustring>, const Verdane::AsyncResultPtr&)> take,
                      bool beside) {
    // The worker's texts go straight to `take`: thousands of names filled into a list model of
    // their own first cost as much again on the main loop.
    auto taken = [&loader, &place, alive, take](const Verdane::AsyncResultPtr& result) {
        // The choice or widget and the loader are held by reference, so nothing may touch them
        // once the owner's token has expired.
        if (alive.expired()) return;
        std::vector<Glib::ustring> names;
        try {
            auto texts = loader.column_texts_finish(result);
            names.reserve(texts.size());
            for (auto& text : texts) names.emplace_back(std::move(text));
        } catch (...) {
            Dialogs::MessageBox::error(&place, Helpers::ErrorBoundary::describe(std::current_exception()));
        }
        // After a failure `take` still runs, with no names and the same result, so its caller can
        // learn of the error and finish its own work.
        take(std::move(names), result);
    };
    if (beside)
        loader.column_texts_beside_async(sql, column, std::move(taken));
    else
        loader.column_texts_async(sql, column, std::move(taken));
}

void fill_names_async(const Contracts::IMetaLoader& loader, NameChoice& choice, const std::string& sql, unsigned column,
                      std::weak_ptr<int> alive, Verdane::AsyncCallback callback, bool with_empty, bool by_slices) {
    read_names_async(loader, choice, sql, column, std::move(alive),
                     [&choice, callback, with_empty, by_slices](std::vector<Glib::ustring> names,
                                                               const Verdane::AsyncResultPtr& result) {
                         // This also happens after a failed read: the list then holds just the
                         // empty name.
                         if (with_empty) names.insert(names.begin(), Glib::ustring());
                         if (by_slices)
                             choice.set_names_by_slices(std::move(names));
                         else
                             choice.set_names(names);
                         if (callback) callback(result);
                     });
}

} // namespace Tavrin::Objects::PageRows
