/*
 * Ties a vertical box to a libpanel widget that it creates and then sits in as the child. The
 * panel stores the title, icon and modified flag, and the accessors here read and write them
 * there. Listeners follow one signal that carries a property name: the setters emit theirs, and
 * the panel's modified notification arrives as "dirty". initialize() must supply the connection
 * and names first; load() and save() here only clear the flag and complete, and report_load()
 * shows how a load went. The panel can go before the worksheet, so panel_ is tested before use
 * outside the constructor.
 */
#include "application/Objects/Worksheet.hpp"

#include "application/Contracts/Ide/IApplication.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/ConnectionFolder.hpp"
#include "services/Helpers/ErrorBoundary.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"

#include <gtkmm/label.h>
#include <libpanel.h>

namespace Tavrin::Objects {

namespace {
constexpr const char* worksheet_key = "tavrin-worksheet";
}

Worksheet::Worksheet(Contracts::Ide::IApplication* application)
    : Gtk::Box(Gtk::Orientation::VERTICAL), application_(application) {
    set_hexpand(true);
    set_vexpand(true);
    // The new panel is floating and panel_ owns no reference to it. Until a frame takes the panel,
    // release_unplaced() is the way to end both.
    panel_ = PANEL_WIDGET(panel_widget_new());
    // A closed page may go before the worksheet (something else may still hold the worksheet).
    g_object_add_weak_pointer(G_OBJECT(panel_), reinterpret_cast<gpointer*>(&panel_));
    // The way back from panel to worksheet for from_panel(). The entry has no destroy notify, so
    // the destructor has to clear it.
    g_object_set_data(G_OBJECT(panel_), worksheet_key, this);
    panel_widget_set_child(panel_, GTK_WIDGET(gobj()));
    // Without a save delegate the dock closes a modified page without asking; the workspace asks
    // itself (and gives every page it builds a delegate).
    g_signal_connect(panel_, "notify::modified", G_CALLBACK(Helpers::guarded<([](GObject*, GParamSpec*, gpointer self) {
                         // Forwards each change of the modified flag, whether it came through
                         // set_dirty() or directly on the panel, which is why set_dirty() emits
                         // nothing itself.
                         static_cast<Worksheet*>(self)->signal_property_notify_.emit("dirty");
                     })>),
                     this);
}

std::shared_ptr<Verdane::Contracts::Setting::IUserSetting> Worksheet::get_setting() const {
    return application_ ? application_->get_setting() : nullptr;
}

std::shared_ptr<Verdane::Contracts::Setting::EditorSetting> Worksheet::get_editor_setting() const {
    auto setting = get_setting();
    return setting ? setting->get_editor() : nullptr;
}

IntelliSense::DataHostManager* Worksheet::get_datahosts() const {
    return application_ ? &application_->get_datahosts() : nullptr;
}

// Works without an application or a connection: the helper then gets an empty document name or a
// null server.
std::string Worksheet::get_folder() const {
    auto connection = get_connection();
    return Helpers::connection_folder_of(application_ ? application_->get_document() : std::string(),
                                         connection ? connection->get_server() : nullptr);
}

Worksheet::~Worksheet() {
    // The panel is the worksheet's parent, so it is still there while the worksheet goes.
    if (panel_) {
        // The panel can outlive this object, so everything that points here is withdrawn: the
        // handler's user data, the lookup entry and the weak pointer, which would otherwise be
        // written to after the worksheet's memory is freed.
        g_signal_handlers_disconnect_by_data(panel_, this);
        if (g_object_get_data(G_OBJECT(panel_), worksheet_key) == this)
            g_object_set_data(G_OBJECT(panel_), worksheet_key, nullptr);
        g_object_remove_weak_pointer(G_OBJECT(panel_), reinterpret_cast<gpointer*>(&panel_));
    }
}

// Gives null for a null panel and for a panel that no worksheet registered itself on.
Worksheet* Worksheet::from_panel(PanelWidget* panel) {
    return panel ? static_cast<Worksheet*>(g_object_get_data(G_OBJECT(panel), worksheet_key)) : nullptr;
}

bool Worksheet::is_placed() const {
    return panel_ && gtk_widget_get_ancestor(GTK_WIDGET(panel_), PANEL_TYPE_FRAME) != nullptr;
}

// When this does release the panel, the worksheet is gone on return and must not be touched again.
// A panel with a parent, or one whose floating reference was already sunk, is left alone.
void Worksheet::release_unplaced() {
    // A floating panel that no frame took: sinking and dropping it destroys it and the worksheet.
    if (panel_ && g_object_is_floating(panel_) && !gtk_widget_get_parent(GTK_WIDGET(panel_)))
        g_object_unref(g_object_ref_sink(panel_));
}

void Worksheet::initialize(const Contracts::Ide::ConnectionPtr& connection, const std::string& database,
                           const std::string& schema, const std::string& object, const std::string& extend) {
    if (!connection) {
        g_critical("initialize: _connection != NULL");
        return;
    }
    connection_ = connection;
    // Through the setters, in this order, so an override sees each value.
    set_schema(schema);
    set_database(database);
    set_object(object);
    set_extend(extend);

    std::string message;
    // Read back through the getters, so the message shows what the setters kept. "shop", "public"
    // and "users" give "shop.public.users"; a schema equal to the database is named once, as in
    // "shop.users"; an empty object leaves the trailing dot.
    const std::string db = get_database(), sc = get_schema(), ob = get_object();
    if (!db.empty()) message += db + ".";
    if (!sc.empty() && sc != db) message += sc + ".";
    if (!ob.empty()) message += ob;
    message_ = message;
}

void Worksheet::load(Verdane::AsyncCallback callback) {
    set_dirty(false);
    complete_at_once(std::move(callback));
}

void Worksheet::load_finish(const Verdane::AsyncResultPtr& result) {
    if (result) result->value<void>();
}

void Worksheet::save(Verdane::AsyncCallback callback) {
    // Cleared before "changed" goes out, so a listener that asks get_dirty() sees a saved sheet.
    set_dirty(false);
    signal_changed().emit();
    complete_at_once(std::move(callback));
}

void Worksheet::save_finish(const Verdane::AsyncResultPtr& result) {
    if (result) result->value<void>();
}

void Worksheet::set_database(const std::string& value) {
    if (value == database_) return;
    database_ = value;
    signal_property_notify_.emit("database");
}

void Worksheet::set_schema(const std::string& value) {
    if (value == schema_) return;
    schema_ = value;
    signal_property_notify_.emit("schema");
}

// Unlike the other setters it has no early return: even an equal value sets the title again and
// emits "object".
void Worksheet::set_object(const std::string& value) {
    object_ = value;
    set_title(value);
    signal_property_notify_.emit("object");
}

void Worksheet::set_extend(const std::string& value) {
    if (value == extend_) return;
    extend_ = value;
    signal_property_notify_.emit("extend");
}

void Worksheet::report_load(const std::string& failure) {
    // restored_ silences the dialog for one report only, and a success uses it up too. If it is
    // set and two loads fail in a row, the first shows just the label, the second the label and
    // the dialog.
    const bool quiet = restored_;
    restored_ = false;
    if (failure.empty()) {
        if (notice_) notice_->set_visible(false);
        return;
    }
    // Made at the first failure and reused afterwards; a later success only hides it.
    if (!notice_) {
        notice_ = Gtk::make_managed<Gtk::Label>();
        notice_->set_wrap(true);
        notice_->set_xalign(0);
        notice_->set_selectable(true);
        notice_->set_margin(6);
        notice_->add_css_class("error");
        insert_child_at_start(*notice_);
    }
    notice_->set_text(failure);
    notice_->set_visible(true);
    if (!quiet) Dialogs::MessageBox::error(this, failure);
}

std::string Worksheet::get_load_notice() const {
    // A hidden label still holds the text of an earlier failure, so visibility decides whether
    // there is a notice.
    return notice_ && notice_->get_visible() ? notice_->get_text().raw() : std::string();
}

// The flag lives in the panel alone; once the panel is gone the sheet counts as unmodified.
bool Worksheet::get_dirty() const { return panel_ && panel_widget_get_modified(panel_); }

void Worksheet::set_dirty(bool dirty) {
    if (panel_) panel_widget_set_modified(panel_, dirty);
}

sigc::connection Worksheet::follow_dirty(std::function<void(bool)> follow) {
    // Called once right away, so the follower starts from the current state, then at each "dirty"
    // notification. The caller should disconnect the returned connection if what `follow` captures
    // ends before the worksheet.
    follow(get_dirty());
    return signal_property_notify_.connect([this, follow](const std::string& name) {
        if (name == "dirty") follow(get_dirty());
    });
}

std::string Worksheet::get_title() const {
    const char* title = panel_ ? panel_widget_get_title(panel_) : nullptr;
    // The panel may have no title, and a std::string must not be built from a null pointer.
    return title ? title : "";
}

void Worksheet::set_title(const std::string& title) {
    if (panel_) panel_widget_set_title(panel_, title.c_str());
}

std::string Worksheet::get_icon_name() const {
    const char* icon = panel_ ? panel_widget_get_icon_name(panel_) : nullptr;
    return icon ? icon : "";
}

void Worksheet::set_icon_name(const std::string& icon) {
    if (panel_) panel_widget_set_icon_name(panel_, icon.c_str());
}

} // namespace Tavrin::Objects
