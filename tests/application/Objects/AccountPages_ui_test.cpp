// The user information page: its three groups in order, the limits and TLS fields showing what was
// loaded and saving it back unchanged (a new account: the server's defaults), the TLS choice named.
#include "application/Objects/Account/AccountPages.hpp"
#include "core/Model/MetaAccount.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/window.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using Tavrin::Objects::UserInformationMariaDB;
using Tavrin::Verdane::MetaModel::MetaUser;
namespace TS = Tavrin::TestSupport;

namespace {

// Walks the tree depth first and visits a widget before its own children, so matches arrive in
// tree order. The root itself is not visited. The next sibling is read after the visit, so a
// callback must not remove the widget it is given.
void each_descendant(GtkWidget* root, const std::function<void(GtkWidget*)>& visit) {
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        visit(child);
        each_descendant(child, visit);
    }
}

std::vector<std::string> group_titles(GtkWidget* page) {
    std::vector<std::string> titles;
    each_descendant(page, [&](GtkWidget* w) {
        if (ADW_IS_PREFERENCES_GROUP(w)) titles.emplace_back(adw_preferences_group_get_title(ADW_PREFERENCES_GROUP(w)));
    });
    return titles;
}

// One parameter set: `what` becomes the test name's suffix, and `load` picks between filling the
// page from an account and leaving it as constructed.
struct Case {
    const char* what;
    bool load; // an account read from the server, else a new one
};

// Names the case in test listings (its bytes would change with every build).
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class UserInformation : public ::testing::TestWithParam<Case> {};

TEST_P(UserInformation, ShowsItsGroupsInOrderAndLoadsAndSavesTheLimitsAndTls) {
    const Case& c = GetParam();
    TS::init_gtk();
    Gtk::Window window;
    window.set_default_size(800, 1000);
    window.present();
    ASSERT_TRUE(TS::wait_for_frames(GTK_WIDGET(window.gobj())));
    // Created only after the window has had its first frames, so that opening the window stays out
    // of the measurement while building, loading and saving the page fall within it.
    TS::StallProbe probe;
    // A managed widget belongs to its parent once `set_child` takes it, so this raw pointer needs
    // no delete and is usable as long as the page stays in the window.
    auto* page = Gtk::make_managed<UserInformationMariaDB>();
    window.set_child(*page);

    const std::map<std::string, std::string> loaded{
        {"MAX_QUERIES", "10"},       {"MAX_UPDATES", "20"},       {"MAX_CONNECTIONS", "30"},
        {"USER_CONNECTIONS", "40"},  {"MAX_STATEMENT_TIME", "1.5"}, {"SSL_TYPE", "SPECIFIED"},
        {"X509_ISSUER", "CN=ca"},    {"X509_SUBJECT", "CN=me"},   {"X509_CIPHER", "AES256-SHA"}};
    // Starts as the values a new account must save; the loading case replaces the whole map with
    // `loaded`, so the final loop serves both cases.
    std::map<std::string, std::string> expected{
        {"MAX_QUERIES", "0"}, {"MAX_UPDATES", "0"},  {"MAX_CONNECTIONS", "0"}, {"USER_CONNECTIONS", "0"},
        {"MAX_STATEMENT_TIME", "0"}, {"SSL_TYPE", "NONE"}, {"X509_ISSUER", ""},   {"X509_SUBJECT", ""},
        {"X509_CIPHER", ""}};
    auto saved = std::make_shared<MetaUser>("", "", "");
    if (c.load) {
        auto user = std::make_shared<MetaUser>("", "", "ann@%");
        for (const auto& [key, value] : loaded) (*user->get_attributes())[key] = value;
        page->load(user);
        expected = loaded;
        EXPECT_EQ(page->get_limit(0).get_value(), 10);
        // The statement time limit carries a fraction, and the save below must give back the text
        // "1.5" exactly, just as the default must come out as "0".
        EXPECT_EQ(page->get_limit(4).get_value(), 1.5);
        EXPECT_EQ(std::string(page->get_x509(0).get_text()), "CN=ca");
        EXPECT_TRUE(page->get_x509(2).get_sensitive()) << "SPECIFIED opens the X.509 entries";
    } else {
        // Saves before any further frames are awaited, so the defaults must be in place straight
        // after construction.
        page->save(saved);
        for (const auto& [key, value] : expected) EXPECT_EQ((*saved->get_attributes())[key], value) << key;
    }
    EXPECT_FALSE(page->get_dirty()) << "loading is no edit";

    ASSERT_TRUE(TS::wait_for_frames(GTK_WIDGET(window.gobj())));
    EXPECT_EQ(group_titles(GTK_WIDGET(page->gobj())),
              (std::vector<std::string>{"User information", "Limitations", "Connection security"}));
    EXPECT_EQ(TS::active_id(page->get_tls_combo()), c.load ? "SPECIFIED" : "NONE");
    // Checked again after the frames, since a handler run from the main loop could have marked the
    // page as edited in the meantime.
    EXPECT_FALSE(page->get_dirty());

    // A fresh object, so values left by the earlier save of a new account cannot satisfy the
    // checks.
    saved = std::make_shared<MetaUser>("", "", "");
    page->save(saved);
    for (const auto& [key, value] : expected) EXPECT_EQ((*saved->get_attributes())[key], value) << key;

    // The TLS choice's own button is named like the others'.
    GtkWidget* button = nullptr;
    each_descendant(GTK_WIDGET(page->get_tls_combo()), [&](GtkWidget* w) {
        // The walk cannot stop early, so the null test keeps the first button found and ignores
        // later ones.
        if (!button && GTK_IS_BUTTON(w)) button = w;
    });
    ASSERT_TRUE(button);
    // Returns null when the label matches, otherwise an allocated description of the mismatch that
    // the caller frees; `g_free` accepts null.
    char* problem = gtk_test_accessible_check_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                       "TLS Support");
    EXPECT_EQ(problem, nullptr) << problem;
    g_free(problem);
    EXPECT_LT(probe.longest().count(), 100) << "ms";
}

// The last argument turns each case into a readable suffix, such as "Loaded"; GoogleTest needs
// these to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Accounts, UserInformation,
                         ::testing::Values(Case{"Loaded", true}, Case{"New", false}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
