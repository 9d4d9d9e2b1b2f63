/*
 * Shows a MariaDB view's definer, algorithm, security and check option as drop-downs and carries
 * their values to and from the view's attribute map. initialize fills the three fixed lists
 * directly and the accounts in the background; load then selects what the view has, and save
 * writes the choices back. Signals raised while the page fills or selects by itself are held back
 * by loading_ and by the definer's own filling state, so that only the user's choices mark the
 * page as changed.
 */
#include "application/Objects/View/ViewPages.hpp"

#include "application/Helpers/AccessibleNames.hpp"
#include "application/Objects/PageRows.hpp"
#include "core/Contracts/Database/DbMetaType.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Model/MetaView.hpp"

#include <adwaita.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/comboboxtext.h>

namespace Tavrin::Objects::View {

using Verdane::Contracts::Database::DbMetaType;
using Verdane::MetaModel::MetaView;

ViewAdvancedMariaDB::ViewAdvancedMariaDB() {
    set_margin(10);
    GtkWidget* group = adw_preferences_group_new();
    append(*Glib::wrap(group));
    definer_ = Gtk::make_managed<PageRows::NameChoice>(_("Definer"));
    combo_algorithm_ = PageRows::combo(_("Algorithm"));
    combo_security_ = PageRows::combo(_("Security"));
    combo_check_ = PageRows::combo(_("Check option"));
    // The three combo names below are live keys: load and save look attributes up by get_name(),
    // so renaming a widget changes which attribute is written. The definer's key is spelled out in
    // both methods instead.
    definer_->set_name("DEFINER");
    combo_algorithm_->set_name("ALGORITHM");
    combo_security_->set_name("SECURITY");
    combo_check_->set_name("CHECK");
    GtkWidget* definer = PageRows::add_row(group, _("Definer"), definer_);
    adw_action_row_set_icon_name(ADW_ACTION_ROW(definer), "avatar-default-symbolic");
    PageRows::add_row(group, _("Algorithm"), combo_algorithm_);
    PageRows::add_row(group, _("Security"), combo_security_);
    PageRows::add_row(group, _("Check option"), combo_check_);
    const std::pair<Gtk::ComboBoxText*, const char*> named[] = {
        {combo_algorithm_, _("Algorithm")}, {combo_security_, _("Security")}, {combo_check_, _("Check option")}};
    for (const auto& [box, label] : named) {
        // The combo's own toggle button has no name of its own.
        Helpers::name_inner_buttons(GTK_WIDGET(box->gobj()), label);
        // Filling a list or selecting an entry in code also raises this signal; loading_ keeps
        // those from counting as edits.
        box->signal_changed().connect([this] {
            if (!loading_) make_dirty_and_event();
        });
    }
    // The accounts arrive after initialize has cleared loading_, so this one also has to ask the
    // drop-down whether it is still filling.
    definer_->signal_changed().connect([this] {
        if (!loading_ && !definer_->get_filling()) make_dirty_and_event();
    });
}

// Expires the weak pointer given to the accounts read before any of the page's members go, as its
// completion uses `this`.
ViewAdvancedMariaDB::~ViewAdvancedMariaDB() { alive_.reset(); }

void ViewAdvancedMariaDB::initialize(const IConnectionPtr& connection, const std::string& database,
                                     const std::string& schema, Verdane::AsyncCallback callback) {
    // The base gets no callback: the caller's is called when the accounts are done, and must not
    // run twice.
    WorkPage::initialize(connection, database, schema, nullptr);
    if (!connection) return;
    loading_ = true;
    fill_combo_with_type(combo_algorithm_->gobj(), DbMetaType::ViewAlgorithm, true);
    fill_combo_with_type(combo_security_->gobj(), DbMetaType::ViewSecurity, true);
    fill_combo_with_type(combo_check_->gobj(), DbMetaType::ViewCheckOption, true);
    loading_ = false;
    auto statement = connection->statement();
    int users = 0;
    // show_users also sets `users`, which is handed on below, so it has to run before that call.
    const std::string users_sql = statement ? statement->show_users(database, schema, users) : "";
    std::weak_ptr<int> alive = alive_;
    PageRows::fill_names_async(
        *this, *definer_, users_sql, static_cast<unsigned>(users), alive,
        [this, callback](const Verdane::AsyncResultPtr& result) {
            // Cleared before the callback, so the caller finds an unchanged page once the lists
            // are complete.
            dirty_ = false;
            if (callback) callback(result);
        },
        true, true); // an empty entry first; thousands of accounts go in a slice a frame
}

// An object of another type, or null, is ignored. A key missing from the attributes leaves its
// drop-down as it was.
void ViewAdvancedMariaDB::load(const MetaObjectPtr& meta) {
    const auto* view = dynamic_cast<const MetaView*>(meta.get());
    if (!view) return;
    loading_ = true;
    const auto& attributes = *view->get_attributes();
    if (const auto found = attributes.find("DEFINER"); found != attributes.end()) definer_->set_active_id(found->second);
    for (auto* box : {combo_algorithm_, combo_security_, combo_check_})
        if (const auto found = attributes.find(box->get_name()); found != attributes.end())
            box->set_active_id(found->second);
    loading_ = false;
    dirty_ = false;
}

// Writes into the map of the object passed in. An empty choice is skipped and not written as an
// empty value: with only the check option chosen, "CHECK" is set and the other three keys stay
// untouched. Choosing the empty entry therefore keeps an attribute the caller copied in
// beforehand, and does not remove it.
void ViewAdvancedMariaDB::save(const MetaObjectPtr& meta) {
    auto* view = dynamic_cast<MetaView*>(meta.get());
    if (!view) return;
    auto& attributes = *view->get_attributes();
    if (const std::string id = definer_->get_active_id(); !id.empty()) attributes["DEFINER"] = id;
    for (auto* box : {combo_algorithm_, combo_security_, combo_check_})
        if (const std::string id = box->get_active_id(); !id.empty()) attributes[box->get_name()] = id;
    dirty_ = false;
}

} // namespace Tavrin::Objects::View
