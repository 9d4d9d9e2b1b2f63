/*
 * Drives a window that previews the beginning of a script file, lets the user pick its encoding
 * and target database, and hands the choices to a run host that executes it on a separate thread.
 * initialize() stores the connection and names, fills the database list with the given name, then
 * asks the server for the full list in the background. Both combo boxes report through change
 * handlers: an encoding change decodes the preview again, a database change rewrites the stored
 * names and the titles. The database list is refilled from code too, so its handler has to tell a
 * real choice from a refill. start() copies the choices into the run's options, so later changes
 * in the window do not reach a run in progress.
 */
#include "application/Tools/Executor.hpp"

#include "application/Dialogs/MessageBox.hpp"
#include "application/Helpers/AccessibleNames.hpp"
#include "application/Helpers/StyleHelper.hpp"
#include "services/Tools/ExecutorRunHost.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <glibmm/convert.h>
#include <glibmm/fileutils.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>
#include <gtksourceview/gtksource.h>

#include <algorithm>
#include <fstream>

namespace Tavrin {

using Verdane::Contracts::ThreadProgress;

namespace {

// Accepts a regular file or a link to one; an empty path or a directory fails.
bool is_file(const std::string& path) {
    return !path.empty() && Glib::file_test(path, Glib::FileTest::IS_REGULAR);
}

} // namespace

Executor* Executor::create() {
    gtk_source_init();
    auto builder = Gtk::Builder::create_from_resource("/app/ui/executor.ui");
    return Gtk::Builder::get_widget_derived<Executor>(builder, "executor");
}

Executor::Executor(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder)
    : ToolWindow(cobject, builder) {
    context_ = builder->get_widget<Gtk::Label>("label_context");
    encoding_ = builder->get_widget<Gtk::ComboBoxText>("combo_encoding");
    // The combo's own button is what the keyboard reaches.
    Helpers::name_inner_buttons(GTK_WIDGET(encoding_->gobj()), _("File encoding"));
    continue_ = builder->get_widget<Gtk::Switch>("switch_continue_on_error");
    databases_ = builder->get_widget<Gtk::ComboBoxText>("combo_database");
    Helpers::name_inner_buttons(GTK_WIDGET(databases_->gobj()), _("Run in database"));

    // Every text encoding GtkSourceView knows, in its order.
    GSList* all = gtk_source_encoding_get_all();
    for (GSList* l = all; l; l = l->next) {
        auto* encoding = static_cast<const GtkSourceEncoding*>(l->data);
        // The charset name is the row's id, so get_encoding() and set_encoding() work with names
        // such as "UTF-8" while the user reads the descriptive name.
        encoding_->append(gtk_source_encoding_get_charset(encoding), gtk_source_encoding_get_name(encoding));
    }
    // Frees the list cells alone: the encodings belong to GtkSourceView.
    g_slist_free(all);
    encoding_->set_active(0);

    // Connected after the list is filled and its first row chosen, so building the window does not
    // trigger a preview.
    connections_.push_back(encoding_->signal_changed().connect([this] { file_changed(); }));
    connections_.push_back(databases_->signal_changed().connect([this] {
        const std::string chosen = databases_->get_active_id();
        // Clearing the list leaves no active id, and refilling it selects the name already stored.
        // Neither is a choice by the user, so both stop here.
        if (chosen.empty() || chosen == database_) return;
        // On servers where a database is a schema, the schema follows.
        if (schema_ == database_) schema_ = chosen;
        // Assigned after the schema test, which needs the old name. With database and schema both
        // "shop", choosing "crm" makes both "crm"; with schema "public", only the database
        // changes.
        database_ = chosen;
        show_context();
        update_expander_title();
    }));

    context_->set_text(_("No connection"));
    show_no_connection();
    update_expander_title();
    update_sensitivity();
}

// A database list still being read may answer after this; its callback tests the flag before it
// touches a member.
Executor::~Executor() { *alive_ = false; }

void Executor::show_context() {
    // Escapes the two names but not the bold tags of the format, so a database called "a<b" shows
    // as written instead of breaking the markup.
    char* markup = g_markup_printf_escaped(_("Database: <b>%s</b>, Schema: <b>%s</b>"), database_.c_str(), schema_.c_str());
    context_->set_markup(markup);
    g_free(markup);
}

void Executor::initialize(IConnectionPtr connection, const std::string& database, const std::string& schema) {
    connection_ = std::move(connection);
    database_ = database;
    schema_ = schema;
    // Needs database_ set already: selecting the row fires the change handler, which would
    // otherwise take the name for a new choice.
    list_databases(database.empty() ? std::vector<std::string>{} : std::vector<std::string>{database});
    if (connection_) {
        show_context();
        monitor_.set_text("");
        preview();
        load_databases();
    } else {
        context_->set_text(_("No connection"));
        show_no_connection();
    }
    update_expander_title();
    update_sensitivity();
}

// Callers make sure there is a connection. The callback keeps its own reference to it, so the
// answer is finished on the connection that was asked, even if the window has since been given
// another.
void Executor::load_databases() {
    auto connection = connection_;
    auto statement = connection->statement();
    int column = 0;
    const std::string sql = statement ? statement->show_databases(column) : std::string();
    if (sql.empty()) return;
    databases_loading_ = true;
    const unsigned request = ++databases_request_;
    std::weak_ptr<bool> alive = alive_;
    connection->execute_as_model_async(sql, [this, alive, connection, column,
                                             request](const Verdane::AsyncResultPtr& result) {
        if (!alive.lock() || !*alive.lock()) return;
        // If request 1 answers after request 2 was sent, it is dropped here and the loading flag
        // stays set until 2 answers.
        if (request != databases_request_) return;
        databases_loading_ = false;
        // Initializing with a null connection sends no new request, so the number still matches;
        // this test keeps the old server's names out of the list.
        if (connection != connection_) return;
        std::vector<std::string> names;
        try {
            auto model = connection->execute_as_model_finish(result);
            for (std::size_t i = 0, n = model ? model->get_n_items() : 0; i < n; ++i)
                if (auto v = model->get_value_at(column, static_cast<int>(i)); v && !v->get_is_null())
                    names.push_back(v->to_string());
        } catch (const std::exception&) {
            return; // the list stays at the database the window was opened for
        }
        // The chosen one stays chosen; the handler sees no change.
        const std::string chosen = database_;
        // A database the server did not list is put first: with "c" chosen and "a", "b" returned,
        // the list becomes "c", "a", "b".
        if (!chosen.empty() && std::find(names.begin(), names.end(), chosen) == names.end())
            names.insert(names.begin(), chosen);
        list_databases(names);
    });
}

void Executor::list_databases(const std::vector<std::string>& names) {
    databases_->remove_all();
    for (const auto& name : names) databases_->append(name, name);
    listed_ = names;
    if (!database_.empty()) databases_->set_active_id(database_);
}

// Stores nothing itself: the change handler that the selection fires updates the names and titles.
bool Executor::set_database(const std::string& database) { return databases_->set_active_id(database); }

void Executor::update_expander_title() {
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(expander_), Tools::format_text(_("SQL file: %s"), get_filepath()).c_str());
    adw_expander_row_set_subtitle(expander_,
                                  Tools::format_text(_("Context: Database: %s, Schema: %s"), database_, schema_).c_str());
}

std::string Executor::get_encoding() const {
    const std::string id = encoding_->get_active_id();
    return id.empty() ? "UTF-8" : id;
}

bool Executor::set_encoding(const std::string& charset) { return encoding_->set_active_id(charset); }

std::vector<std::string> Executor::get_encodings() const {
    std::vector<std::string> out;
    GSList* all = gtk_source_encoding_get_all();
    for (GSList* l = all; l; l = l->next)
        out.emplace_back(gtk_source_encoding_get_charset(static_cast<const GtkSourceEncoding*>(l->data)));
    g_slist_free(all);
    return out;
}

bool Executor::get_continue_on_error() const { return continue_->get_active(); }

void Executor::file_changed() {
    // A run's lines stay: the preview is shown again only between runs.
    if (!is_running()) preview();
    update_expander_title();
    update_sensitivity();
}

// The two branches treat bad bytes differently: UTF-8 text is repaired and shown, while text in
// another charset throws.
std::string Executor::preview_text(const std::string& bytes, const std::string& charset) {
    if (charset == "UTF-8") {
        const char* end = nullptr;
        if (g_utf8_validate_len(bytes.data(), bytes.size(), &end)) return bytes;
        // Counts the bytes before the first invalid one. If 512 bytes end in the first half of a
        // two-byte character, this is 511 and the lone last byte is dropped.
        const std::size_t valid = static_cast<std::size_t>(end - bytes.data());
        // A character that the byte limit cut shows as nothing; other bad bytes as U+FFFD.
        if (g_utf8_get_char_validated(end, static_cast<gssize>(bytes.size() - valid)) == static_cast<gunichar>(-2))
            return bytes.substr(0, valid);
        char* fixed = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
        std::string out(fixed);
        g_free(fixed);
        return out;
    }
    gsize read = 0, written = 0;
    GError* error = nullptr;
    // Because the count of bytes read is requested, g_convert accepts a character cut at the end
    // and converts what precedes it.
    char* text = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", charset.c_str(), &read, &written, &error);
    if (!error) {
        std::string out(text, written);
        g_free(text);
        return out;
    }
    const int code = error->code;
    const std::string message = error->message;
    g_error_free(error);
    if (code == G_CONVERT_ERROR_PARTIAL_INPUT) return preview_text(bytes.substr(0, read), charset);
    if (code == G_CONVERT_ERROR_ILLEGAL_SEQUENCE) {
        char* where = g_strdup_printf(_("%s (at byte %llu)"), message.c_str(), static_cast<unsigned long long>(read));
        std::string with_offset(where);
        g_free(where);
        throw Glib::ConvertError(Glib::ConvertError::ILLEGAL_SEQUENCE, with_offset);
    }
    throw Glib::ConvertError(static_cast<Glib::ConvertError::Code>(code), message);
}

void Executor::preview() {
    const std::string path = get_filepath();
    if (!is_file(path)) return;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw Glib::FileError(Glib::FileError::FAILED, g_strerror(errno));
        std::string bytes(preview_size, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A file shorter than the limit fills part of the buffer: 200 bytes read shrink it from
        // 512 to 200, so no zero bytes reach the decoder.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        monitor_.set_text(preview_text(bytes, get_encoding()));
        monitor_.append("\n\n");
    } catch (const Glib::Error& e) {
        monitor_.set_text("");
        Dialogs::MessageBox::error(this, Tools::format_text(_("Load file failed: %s"), e.what()));
    }
}

bool Executor::can_start() const { return connection_ && is_file(get_filepath()); }

void Executor::file_button_clicked() { ask_for_file(false, database_); }

void Executor::start() {
    if (is_running() || !can_start()) return;
    start_->set_sensitive(false);
    Helpers::StyleHelper::update_cursor_with_standard(this, "wait");

    Tools::ExecutorRunHost::Options options;
    options.file = get_filepath();
    options.encoding = get_encoding();
    options.continue_on_error = get_continue_on_error();
    options.database = database_; // the script runs where the user was told it would

    auto progress = ThreadProgress::create();
    // The callback uses the local options and progress by reference, so it has to run before
    // start() returns. The host's thread holds its own reference to the host, which lets the run
    // outlast the window.
    monitor_.launch(progress, [&] {
        host_ = Tools::ExecutorRunHost::create(std::move(options), connection_, progress);
        host_->start();
    });
    update_sensitivity();
}

} // namespace Tavrin
