// The object tree's context menus: which menu each kind of row gets, and what the files hold.
#include "application/Repository/RepositoryMenu.hpp"

#include "core/Model/MetaClassify.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "tests/support/Gtk.hpp"

#include <giomm/menuattributeiter.h>
#include <gtest/gtest.h>

using namespace Tavrin::Repository;
using namespace Tavrin::Verdane::MetaModel;

namespace {

// Checks that each kind of tree row gets the right context menu and that the vendors' menus agree
// where they should. loaded() prepares a RepositoryMenu for a vendor, menu_for() picks the model
// for an object, and two recursive helpers turn that model into something comparable. labels()
// gives the visible captions for the per-row table, while outline() also keeps actions, icons and
// nesting, so that two vendors can be compared in full. GTK is initialised at the start of each
// test, before a menu is loaded.
std::string attribute(const Glib::RefPtr<Gio::MenuModel>& model, int index, const char* name) {
    GVariant* value = g_menu_model_get_item_attribute_value(model->gobj(), index, name, G_VARIANT_TYPE_STRING);
    // An attribute that is absent or not a string comes back as null and is reported as empty
    // text. labels() depends on this to recognise a section without a caption.
    if (!value) return {};
    std::string text = g_variant_get_string(value, nullptr);
    // The lookup returned a reference of its own; the text has been copied into a std::string, so
    // the variant can be released.
    g_variant_unref(value);
    return text;
}

// Every item as "label=action:icon", sections as "|" and submenus as "label[…]", depth first.
std::string outline(const Glib::RefPtr<Gio::MenuModel>& model) {
    std::string out;
    for (int i = 0; i < model->get_n_items(); ++i) {
        // Sections and submenus are links to further models, so they are followed before the entry
        // is treated as a plain item with an action.
        if (auto section = model->get_item_link(i, Gio::MenuModel::Link::SECTION)) {
            out += "|" + outline(section);
        } else if (auto submenu = model->get_item_link(i, Gio::MenuModel::Link::SUBMENU)) {
            out += attribute(model, i, "label") + "[" + outline(submenu) + "]";
        } else {
            out += attribute(model, i, "label") + "=" + attribute(model, i, "action") + ":" + attribute(model, i, "icon") + ",";
        }
    }
    return out;
}

// Only the labels, in order.
std::vector<std::string> labels(const Glib::RefPtr<Gio::MenuModel>& model) {
    std::vector<std::string> out;
    for (int i = 0; i < model->get_n_items(); ++i) {
        auto link = model->get_item_link(i, Gio::MenuModel::Link::SECTION);
        if (!link) link = model->get_item_link(i, Gio::MenuModel::Link::SUBMENU);
        // A link without a caption is flattened into its parent's list, while one with a caption
        // adds only that caption and hides what is below it. That is why "Short name", which
        // outline() finds in a table's menu, is not among the labels expected for a table.
        if (link && attribute(model, i, "label").empty()) {
            for (auto& l : labels(link)) out.push_back(l);
        } else {
            out.push_back(attribute(model, i, "label"));
        }
    }
    return out;
}

RepositoryMenu loaded(const char* vendor) {
    RepositoryMenu menu;
    menu.initialize(vendor);
    return menu;
}

} // namespace

TEST(RepositoryMenu, EachKindOfRowGetsItsMenu) {
    Tavrin::TestSupport::init_gtk();
    const auto menu = loaded("mariadb");
    auto table = std::make_shared<MetaTable>("db", "db", "t");
    struct Case {
        const char* what;
        std::shared_ptr<MetaObject> object;
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases{
        {"database", std::make_shared<MetaDatabase>("db"),
         {"Open", "Query", "New", "Edit", "Rename", "View source", "Truncate", "Delete", "Dump SQL file",
          "Execute SQL file", "Refresh"}},
        {"schema", std::make_shared<MetaSchema>("db", "db"), {"Refresh"}},
        {"table", table,
         {"Open", "Query", "New", "Edit", "View source", "Truncate", "Delete", "Rename", "Copy names", "Dump SQL file",
          "Execute SQL file"}},
        {"view", std::make_shared<MetaView>(),
         {"Open", "Query", "New", "Edit", "View source", "Delete", "Rename", "Copy names", "Dump SQL file"}},
        {"tables group", std::make_shared<MetaClassify>(DBObject::Table, "db", "db", "Tables"),
         {"Query", "New", "Execute SQL file", "Refresh"}},
        {"views group", std::make_shared<MetaClassify>(DBObject::View, "db", "db", "Views"), {"Query", "New view", "Refresh"}},
        {"functions group", std::make_shared<MetaClassify>(DBObject::Function, "db", "db", "Functions"), {"New", "Refresh"}},
        {"column", std::make_shared<MetaColumn>(), {"New", "Refresh"}},
        // A routine is opened, read and dropped from its own row.
        {"procedure", std::make_shared<MetaFunction>(), {"Open", "View source", "Delete", "Copy names"}},
        {"procedures group", std::make_shared<MetaClassify>(DBObject::Procedure, "db", "db", "Procedures"),
         {"New", "Refresh"}},
    };
    for (const auto& c : cases) {
        auto model = menu.menu_for(*c.object);
        ASSERT_TRUE(model) << c.what;
        EXPECT_EQ(labels(model), c.labels) << c.what;
    }

    // The popover takes the menu for the object it is given.
    GtkWidget* popover = gtk_popover_menu_new_from_model(nullptr);
    // A new popover is a floating widget without a parent here; sinking the reference makes it the
    // test's own, to be released by the unref at the end.
    g_object_ref_sink(popover);
    menu.update_menu_with_object(GTK_POPOVER_MENU(popover), table.get());
    // Compares pointers, so menu_for() has to hand out the same model on each call and not an
    // equal copy.
    EXPECT_EQ(gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(popover)), menu.menu_for(*table)->gobj());
    g_object_unref(popover);
}

TEST(RepositoryMenu, EveryFileDefinesEveryMenuAndMySqlEqualsMariaDb) {
    Tavrin::TestSupport::init_gtk();
    const auto mariadb = loaded("mariadb");
    // The order matters: the checks at the end take the schema as rows[1] and the table as
    // rows[2].
    const std::vector<std::shared_ptr<MetaObject>> rows{
        std::make_shared<MetaDatabase>("db"), std::make_shared<MetaSchema>("db", "db"),
        std::make_shared<MetaTable>("db", "db", "t"), std::make_shared<MetaView>(),
        std::make_shared<MetaClassify>(DBObject::Table, "db", "db", "Tables"),
        std::make_shared<MetaClassify>(DBObject::View, "db", "db", "Views"), std::make_shared<MetaColumn>()};
    const auto mysql = loaded("mysql");
    // Comparing outlines means a differing action, icon or nesting fails too, even where the
    // captions are the same.
    for (const auto& row : rows) EXPECT_EQ(outline(mysql.menu_for(*row)), outline(mariadb.menu_for(*row)));
    for (const char* vendor : {"odbc", "postgresql", "sqlite"}) {
        const auto other = loaded(vendor);
        // These vendors may differ in content; only the presence of a menu for each kind of row is
        // required.
        for (const auto& row : rows) EXPECT_TRUE(other.menu_for(*row)) << vendor;
    }
    // The ones the SQLite file changes.
    const auto sqlite = loaded("sqlite");
    // The schema row, which offers nothing but Refresh under mariadb, carries the commands for a
    // whole database file here.
    EXPECT_EQ(labels(sqlite.menu_for(*rows[1])),
              (std::vector<std::string>{"Open", "Query", "Detach database", "Execute SQL file", "Refresh"}));
    // Items name the group's actions with their icons.
    EXPECT_NE(outline(mariadb.menu_for(*rows[2])).find("Short name=repository.copy_short_name:edit-copy-symbolic"),
              std::string::npos);
}
