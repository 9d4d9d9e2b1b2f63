#pragma once

#include <giomm/menumodel.h>

#include <string>

typedef struct _GtkPopoverMenu GtkPopoverMenu;
namespace Tavrin::Verdane::MetaModel { class MetaObject; }

namespace Tavrin::Repository {

// The object tree's context menus: one menu file per provider ("/app/ui/Repository/menu_<vendor>.ui")
// defines a menu per kind of row, and the tree asks for the one that fits the row clicked.
class RepositoryMenu {
public:
    // Loads the file of the lower-cased provider name. A file that cannot be loaded is a fault of the
    // build: logged at error level, which ends the program.
    void initialize(const std::string& vendor);

    // The menu for the object: by its kind code, and for tables and views by whether it is the
    // group row or the object itself; routines, triggers and events get the object menu. Null
    // before initialize().
    Glib::RefPtr<Gio::MenuModel> menu_for(const Verdane::MetaModel::MetaObject& object) const;
    // Sets that menu on the popover.
    void update_menu_with_object(GtkPopoverMenu* context_menu, const Verdane::MetaModel::MetaObject* object) const;

private:
    Glib::RefPtr<Gio::MenuModel> menu_database_;
    Glib::RefPtr<Gio::MenuModel> menu_schema_;
    Glib::RefPtr<Gio::MenuModel> menu_table_;
    Glib::RefPtr<Gio::MenuModel> menu_view_;
    Glib::RefPtr<Gio::MenuModel> menu_container_default_;
    Glib::RefPtr<Gio::MenuModel> menu_container_table_;
    Glib::RefPtr<Gio::MenuModel> menu_container_view_;
    Glib::RefPtr<Gio::MenuModel> menu_object_;
};

} // namespace Tavrin::Repository
