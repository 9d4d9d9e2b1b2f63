/*
 * Loads a provider's context menus from one resource file and picks the menu that fits a tree row.
 * initialize() fills the menu fields, menu_for() chooses among them by the object's kind and
 * whether it is a group, and update_menu_with_object() puts the choice on a popover.
 */
#include "application/Repository/RepositoryMenu.hpp"

#include "core/Model/MetaClassify.hpp"

#include <glibmm/error.h>
#include <gtk/gtk.h>
#include <gtkmm/builder.h>

namespace Tavrin::Repository {

using Verdane::MetaModel::DBObject;
using Verdane::MetaModel::MetaClassify;
using Verdane::MetaModel::MetaObject;

void RepositoryMenu::initialize(const std::string& vendor) {
    if (vendor.empty()) {
        g_critical("RepositoryMenu: vendor != NULL");
        return;
    }
    // The vendor goes into the path as given: "mariadb" loads
    // "/app/ui/Repository/menu_mariadb.ui".
    const std::string path = "/app/ui/Repository/menu_" + vendor + ".ui";
    Glib::RefPtr<Gtk::Builder> builder;
    try {
        builder = Gtk::Builder::create_from_resource(path);
    } catch (const Glib::Error& e) {
        // g_error() aborts, so the lookups below run only with a builder that loaded.
        g_error("Unable to load file: %s", e.what());
    }
    // An id the file lacks, or one that is not a menu model, gives a null menu.
    const auto menu = [&builder](const char* id) {
        return std::dynamic_pointer_cast<Gio::MenuModel>(builder->get_object(id));
    };
    menu_database_ = menu("menu_database");
    menu_schema_ = menu("menu_schema");
    menu_table_ = menu("menu_table");
    menu_view_ = menu("menu_view");
    menu_container_default_ = menu("menu_container_default");
    menu_container_table_ = menu("menu_container_table");
    menu_container_view_ = menu("menu_container_view");
    // Routines, triggers and events open, show their source and go; a file without such a menu
    // gives them the groups' menu.
    menu_object_ = menu("menu_object");
    if (!menu_object_) menu_object_ = menu_container_default_;
}

Glib::RefPtr<Gio::MenuModel> RepositoryMenu::menu_for(const MetaObject& object) const {
    // A group row carries the kind of its members, so the kind alone cannot tell the "Tables" row
    // from a table.
    const bool group = dynamic_cast<const MetaClassify*>(&object) != nullptr;
    switch (object.character()) {
    case DBObject::Database: return menu_database_;
    case DBObject::Schema: return menu_schema_;
    case DBObject::Table: return group ? menu_container_table_ : menu_table_;
    case DBObject::View: return group ? menu_container_view_ : menu_view_;
    case DBObject::Function:
    case DBObject::Procedure:
    case DBObject::Trigger:
    case DBObject::Event: return group ? menu_container_default_ : menu_object_;
    default: return menu_container_default_;
    }
}

void RepositoryMenu::update_menu_with_object(GtkPopoverMenu* context_menu, const MetaObject* object) const {
    if (!context_menu) {
        g_critical("RepositoryMenu: context_menu != NULL");
        return;
    }
    if (!object) {
        g_critical("RepositoryMenu: meta_object != NULL");
        return;
    }
    auto model = menu_for(*object);
    // A null model is passed on as null, which clears the popover's former menu.
    gtk_popover_menu_set_menu_model(context_menu, model ? model->gobj() : nullptr);
}

} // namespace Tavrin::Repository
