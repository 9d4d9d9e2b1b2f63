/*
 * Feeds a connection's log into a text view from whichever thread writes it. attach opens the
 * logger, has the log's tail read in the background and registers a handler once that text is in.
 * The handler passes records to a shared Feed, where push queues stamped lines under a lock and
 * posts one task, and drain hands the whole queue to append_lines on the main loop. level_ holds
 * the chosen level apart from the handler, so it can be set before the handler exists. The
 * destructor runs detach, which cuts the feed from the view before the members go.
 */
#include "application/Objects/History/HistoryView.hpp"

#include "services/Business/ManagedConnection.hpp"
#include "application/Helpers/ActionHelper.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Contracts/Setting/LoggingSetting.hpp"
#include "core/Contracts/Setting/GeneralSetting.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Supports/Log/DelegateHandler.hpp"

#include <giomm/menu.h>
#include <giomm/menuitem.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/togglebutton.h>

#include <array>
#include <deque>
#include <mutex>

namespace Tavrin::Objects {

using Verdane::Foundation::LoggingService;

namespace {

// How one log level looks on the menu and on the level button. The label is kept untranslated and
// goes through gettext where it is shown.
struct LevelFace {
    const char* label;
    const char* icon;
};
// Indexed by level number: the menu sends the position as its action target, and
// update_level_filter casts that same number to a LogLevel. The order here must therefore follow
// the enum's values.
const std::array<LevelFace, 3> faces{{
    {N_("Level risky"), "dialog-error-symbolic"},
    {N_("Level plain"), "dialog-information-symbolic"},
    {N_("Level debug"), "dialog-password-symbolic"},
}};

// Built from the level's colour, so the constructor, append_lines and color_at_line find the same
// tag without keeping pointers to it.
std::string tag_name(HistoryView::LogLevel level) { return "level-" + Verdane::Contracts::Log::to_color(level); }

void set_accessible_label(Gtk::Widget& widget, const char* label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

} // namespace

// What the logger's handler and the main loop share: records wait here until the main loop takes
// them all at once. At most `max_lines` wait (older ones could not stay in the view anyway).
struct HistoryView::Feed {
    // Guards pending and posted, which logging threads and the main loop both change.
    std::mutex lock;
    std::deque<std::pair<LogLevel, std::string>> pending;
    // True from the moment a drain is posted until it has taken the queue. A burst of 1000 records
    // before the main loop gets its turn thus costs one posted task, not 1000.
    bool posted = false;
    HistoryView* view = nullptr; // main loop only; null once the worksheet detached

    // Runs on the thread that logs. The line is stamped and built before the lock is taken, so the
    // lock covers just the queue. `self` is the shared pointer to this same feed: the posted task
    // holds it, which keeps the feed alive until drain has run even if the view is destroyed
    // first.
    void push(LogLevel level, const std::string& text, const std::shared_ptr<Feed>& self) {
        std::string line = format_line(g_get_real_time(), text);
        std::lock_guard guard(lock);
        pending.emplace_back(level, std::move(line));
        if (pending.size() > static_cast<size_t>(max_lines)) pending.pop_front();
        if (posted) return;
        posted = true;
        Verdane::Async::post_to_main([self] { self->drain(); });
    }
    // Runs on the main loop. The queue is swapped out under the lock and shown after it is
    // released, so threads that log don't wait for the text view.
    void drain() {
        std::deque<std::pair<LogLevel, std::string>> lines;
        {
            std::lock_guard guard(lock);
            lines.swap(pending);
            // Reset under the same lock as the swap: a record that comes later finds it false and
            // posts a new drain. Reset outside the lock, a record could be queued with no task
            // left to show it.
            posted = false;
        }
        if (view)
            view->append_lines(std::vector<std::pair<LogLevel, std::string>>(std::make_move_iterator(lines.begin()),
                                                                             std::make_move_iterator(lines.end())));
    }
};

HistoryView::HistoryView(Contracts::Ide::IApplication* application) : Worksheet(application) {
    set_orientation(Gtk::Orientation::VERTICAL);

    auto setting = get_setting();
    const bool labels = setting && setting->get_general() && setting->get_general()->get_toolbar_minor_text();
    auto* toolbar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    toolbar->add_css_class("toolbar");
    toolbar->add_css_class("slimbar");
    toolbar->add_css_class("border-bottom");
    const auto face = [labels](Gtk::Button& button, const char* icon, const char* text, const char* tooltip) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_from_icon_name(icon);
        box->append(*image);
        if (labels) box->append(*Gtk::make_managed<Gtk::Label>(text));
        button.set_child(*box);
        button.set_has_frame(false);
        button.set_tooltip_text(tooltip);
        set_accessible_label(button, text);
    };
    button_clear_ = Gtk::make_managed<Gtk::Button>();
    face(*button_clear_, "edit-clear-all-symbolic", _("Clear all"), _("Clear all log history"));
    button_clear_->signal_clicked().connect([this] { clear(); });
    button_wrap_ = Gtk::make_managed<Gtk::ToggleButton>();
    face(*button_wrap_, "tavrin-editor-wrap", _("Word Wrap"), _("Toggle Word Wrap"));
    // Set before the handler is connected, because the handler uses editor_, which is created
    // further down. The editor gets the matching WORD mode there.
    button_wrap_->set_active(true);
    button_wrap_->signal_toggled().connect([this] {
        editor_->set_wrap_mode(button_wrap_->get_active() ? Gtk::WrapMode::WORD : Gtk::WrapMode::NONE);
    });

    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    // The target is a 32-bit integer, the same type as the state given to the action below; GTK
    // marks the item whose target equals the state.
    for (int i = 0; i < static_cast<int>(faces.size()); ++i) {
        auto item = Gio::MenuItem::create(_(faces[i].label), "");
        item->set_action_and_target("history.level-filter", Glib::Variant<gint32>::create(i));
        item->set_icon(Gio::Icon::create(faces[i].icon));
        section->append_item(item);
    }
    menu->append_section(_("Log level"), section);
    button_level_ = Gtk::make_managed<Gtk::MenuButton>();
    button_level_->set_menu_model(menu);
    button_level_->set_has_frame(false);
    button_level_->set_tooltip_text(_("Select message level"));
    set_accessible_label(*button_level_, _("Select message level"));
    auto* level_face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    logger_icon_ = Gtk::make_managed<Gtk::Image>();
    logger_text_ = Gtk::make_managed<Gtk::Label>();
    level_face->append(*logger_icon_);
    level_face->append(*logger_text_);
    button_level_->set_child(*level_face);

    toolbar->append(*button_clear_);
    toolbar->append(*button_wrap_);
    toolbar->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL));
    toolbar->append(*button_level_);
    append(*toolbar);

    editor_ = Gtk::make_managed<Gtk::TextView>();
    editor_->set_editable(false);
    editor_->set_cursor_visible(false);
    editor_->set_wrap_mode(Gtk::WrapMode::WORD);
    editor_->set_monospace(true);
    editor_->add_css_class("editor");
    editor_->set_left_margin(6);
    set_accessible_label(*editor_, _("History logs"));
    auto buffer = editor_->get_buffer();
    // append_lines looks these tags up by name, so a level without a tag here would show
    // uncoloured.
    for (LogLevel level : {LogLevel::RISKY, LogLevel::PLAIN, LogLevel::DEBUG}) {
        auto tag = buffer->create_tag(tag_name(level));
        tag->property_foreground() = Verdane::Contracts::Log::to_color(level);
    }
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_child(*editor_);
    scroller->set_vexpand(true);
    append(*scroller);

    const unsigned level = setting && setting->get_logging() ? setting->get_logging()->get_logger_level() : 0u;
    level_ = static_cast<LogLevel>(level);
    Helpers::ActionHelper::update_action_state("history.level-filter",
                                               Glib::Variant<gint32>::create(static_cast<gint32>(level)));
    show_level(static_cast<int>(level));
}

// Must run while the members still exist, as a handler callback may be under way on another
// thread.
HistoryView::~HistoryView() { detach(); }

void HistoryView::initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                             const std::string& schema, const std::string& object, const std::string& extend) {
    Worksheet::initialize(connection, database, schema, object, extend);
    // A second call leaves the running log alone. If no logger could be opened the first time, a
    // later call tries again.
    if (logger_ || !connection) return;
    attach(Business::log_key_of(connection));
}

void HistoryView::attach(const std::string& log_key) {
    auto manager = LoggingService::get_manager();
    if (!manager || log_key.empty()) return;
    logger_ = manager->open(log_key);
    if (!logger_) return;
    feed_ = std::make_shared<Feed>();
    feed_->view = this;

    // Only the tail of a long log (the view keeps no more lines than that anyway), read off the
    // main loop; new records are taken from when it is in.
    std::weak_ptr<Feed> weak = feed_;
    // The worker holds its own reference to the logger, so closing the worksheet during the read
    // doesn't pull it away. The completion checks the feed before it touches any member, since the
    // view may be gone by then.
    Verdane::Async::run<std::string>(
        nullptr, [logger = logger_] { return logger->recent(recent_bytes); },
        [this, weak, log_key](const Verdane::AsyncResultPtr& result) {
            auto feed = weak.lock();
            if (!feed || feed->view != this || !logger_) return; // closed meanwhile
            std::string recent;
            try {
                recent = result->value<std::string>();
            } catch (const std::exception& e) {
                LoggingService::warning("", "Cannot read the log: %s", std::string(e.what()));
            }
            auto buffer = editor_->get_buffer();
            // Goes in without a tag, as the tail is plain text with no level per line;
            // color_at_line gives "black" for it. After a failed read the text is empty and the
            // view still goes on to follow new records.
            buffer->insert(buffer->begin(), recent);
            trim();
            handler_ = std::make_shared<Verdane::Supports::Log::DelegateHandler>(
                [weak](LogLevel level, const std::string& text) {
                    if (auto self = weak.lock()) self->push(level, text, self);
                });
            // Applied before the handler joins the logger, so the first record is already
            // filtered. It also picks up a level chosen while the tail was being read.
            handler_->set_threshold(level_);
            logger_->append_handler(handler_);
            LoggingService::info(log_key, "register GUI log handler.");
        });
}

// Stops the flow in a fixed order: the view pointer is cleared first so that a drain already
// posted shows nothing, then the handler leaves the logger, then close waits for a callback in
// progress.
void HistoryView::detach() {
    // The lock is released at the end of this block, before close is called. A callback in
    // progress may be waiting for it in push, and holding it while waiting for that callback would
    // block both threads.
    if (feed_) {
        std::lock_guard guard(feed_->lock);
        feed_->view = nullptr;
        feed_->pending.clear();
    }
    if (logger_ && handler_) logger_->delete_handler(handler_);
    if (handler_) handler_->close(); // waits for a callback running on another thread
    handler_.reset();
    logger_.reset();
}

// While the log's tail is still being read there is no handler yet; the level is then kept in
// level_ and attach applies it.
void HistoryView::update_level_filter(int index) {
    if (index < 0) return;
    level_ = static_cast<LogLevel>(index);
    if (handler_) handler_->set_threshold(level_);
    show_level(index);
}

// The index is clamped to the table: -1 shows face 0, and 7 shows face 2.
void HistoryView::show_level(int index) {
    // A setting beyond debug lets every record through; it looks like debug.
    const LevelFace& face = faces[std::min<size_t>(static_cast<size_t>(std::max(index, 0)), faces.size() - 1)];
    logger_icon_->set_from_icon_name(face.icon);
    logger_text_->set_text(_(face.label));
}

void HistoryView::clear() { editor_->get_buffer()->set_text(""); }

std::string HistoryView::get_text() const { return editor_->get_buffer()->get_text(false); }

// For "a\nb\n" the buffer counts 3 lines and the end starts a line, so the result is 2. An empty
// buffer counts 1 line and gives 0.
int HistoryView::get_line_count() const {
    auto buffer = editor_->get_buffer();
    const int count = buffer->get_line_count();
    // The last line is empty after a trailing line feed.
    return buffer->end().starts_line() ? count - 1 : count;
}

// Looks at the tag on the line's first character, which is enough because append_lines tags whole
// lines.
std::string HistoryView::color_at_line(int line) const {
    auto buffer = editor_->get_buffer();
    auto iter = buffer->get_iter_at_line(line);
    for (LogLevel level : {LogLevel::RISKY, LogLevel::PLAIN, LogLevel::DEBUG})
        if (iter.has_tag(buffer->get_tag_table()->lookup(tag_name(level)))) return Verdane::Contracts::Log::to_color(level);
    return "black";
}

// Seconds and milliseconds are split from the same value and cut, not rounded: 1500007999 gives
// 1500 seconds and 7999 microseconds, shown as ".007". If GLib can't build the date, the time
// reads "00:00:00" and the milliseconds are still shown.
std::string HistoryView::format_line(std::int64_t unix_usec, const std::string& text) {
    GDateTime* utc = g_date_time_new_from_unix_utc(unix_usec / G_USEC_PER_SEC);
    GDateTime* local = utc ? g_date_time_to_local(utc) : nullptr;
    gchar* time = local ? g_date_time_format(local, "%H:%M:%S") : g_strdup("00:00:00");
    gchar* ms = g_strdup_printf("%03lli", static_cast<long long>((unix_usec % G_USEC_PER_SEC) / 1000));
    std::string out = std::string(time) + "." + ms + "   " + text + "\n";
    g_free(ms);
    g_free(time);
    if (local) g_date_time_unref(local);
    if (utc) g_date_time_unref(utc);
    return out;
}

// With 5200 lines, `first` starts at 200 and the oldest 200 are skipped. Levels risky, risky,
// plain then make two insertions, one for each run of equal levels.
void HistoryView::append_lines(std::vector<std::pair<LogLevel, std::string>> lines) {
    if (lines.empty()) return;
    auto buffer = editor_->get_buffer();
    auto table = buffer->get_tag_table();
    // Only the lines the view keeps are inserted, consecutive lines of one level at once. Text, not
    // markup: a "<" or "&" in a statement shows as it is.
    size_t first = lines.size() > static_cast<size_t>(max_lines) ? lines.size() - max_lines : 0;
    while (first < lines.size()) {
        const LogLevel level = lines[first].first;
        std::string run;
        for (; first < lines.size() && lines[first].first == level; ++first) run += lines[first].second;
        if (auto tag = table->lookup(tag_name(level))) buffer->insert_with_tag(buffer->end(), run, tag);
        else buffer->insert(buffer->end(), run);
    }
    trim();
    // The mark is made once and moved to the end after trimming. Scrolling goes to a mark rather
    // than an iterator because GTK carries it out after the new lines have been laid out.
    auto end = buffer->get_mark("history-end");
    if (!end) end = buffer->create_mark("history-end", buffer->end(), false);
    else buffer->move_mark(end, buffer->end());
    editor_->scroll_to(end);
}

void HistoryView::trim() {
    auto buffer = editor_->get_buffer();
    const int extra = get_line_count() - max_lines;
    if (extra <= 0) return;
    buffer->erase(buffer->begin(), buffer->get_iter_at_line(extra));
}

} // namespace Tavrin::Objects
