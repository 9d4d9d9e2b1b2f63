// Named actions of the real main window, reached through the helper: enabling, state and
// activation, with names that exist and names that do not.
#include "application/Helpers/ActionHelper.hpp"

#include "application/Actions/ActionManager.hpp"
#include "application/Actions/ActionsBase.hpp"
#include "application/TApplication.hpp"
#include "application/Workbench.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/RunApplication.hpp"
#include "tests/support/TempDir.hpp"

#include <adwaita.h>
#include <giomm/simpleaction.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <filesystem>

using Tavrin::TApplication;
using Tavrin::TestSupport::run_application;
using Tavrin::Helpers::ActionHelper;
namespace fs = std::filesystem;
using Tavrin::TestSupport::TempDir;

namespace {

// A group with a stateful action and one that takes a text, standing in for the editor's groups.
class ProbeActions : public Tavrin::Actions::ActionsBase {
public:
    // In each entry the third field is the parameter type and the fourth the initial state:
    // "auto-indent" starts as true, "echo" takes a string ("s") and "ping" takes nothing.
    ProbeActions() {
        name_ = "probe"; // no built-in group has this name
        add_action_entries({
            {"auto-indent", nullptr, nullptr, "true"},
            {"echo", [this](const Glib::VariantBase& p) {
                 // cast_dynamic throws std::bad_cast if the parameter is not a string variant, so
                 // text recorded here also shows that the helper passed the right type.
                 heard += Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(p).get() + ";";
             }, "s"},
            {"ping", [this](const Glib::VariantBase&) { heard += "ping;"; }},
        });
    }
    // Log of the handlers that ran, in order, each item ended by a semicolon.
    std::string heard;
};

// The group must be registered, since the result of its lookup is dereferenced unchecked. The
// actions are read here directly, so the checks do not depend on the helper under test.
Glib::RefPtr<Gio::Action> action_of(TApplication* app, const char* group, const char* name) {
    return app->get_action()->lookup(group)->get_group()->lookup_action(name);
}

std::string flag(bool on) { return on ? "1" : "0"; }

} // namespace

TEST(ActionHelperUi, EnablesExactlyTheNamedActionOfARegisteredGroup) {
    TempDir root("tavrin-actionhelper-ui");
    fs::create_directories(root.path / "install");
    // The lambda runs inside the application and collects what it sees in a string, which
    // run_application hands back to be compared once at the end.
    const std::string said = run_application(root.path, [](TApplication* app) {
        auto pin = action_of(app, "workbench", "tab_pin");
        auto unpin = action_of(app, "workbench", "tab_unpin");
        std::string out;
        ActionHelper::update_action("workbench", "tab_pin", true);
        ActionHelper::update_action("workbench", "tab_unpin", false);
        // Each step adds two digits, first tab_pin and then tab_unpin, so a change to the wrong
        // action shows up as well.
        out += flag(pin->get_enabled()) + flag(unpin->get_enabled());
        ActionHelper::update_action("workbench", "tab_pin", false);
        out += flag(pin->get_enabled()) + flag(unpin->get_enabled());
        ActionHelper::update_action_simple("workbench.tab_unpin", true);
        out += flag(pin->get_enabled()) + flag(unpin->get_enabled());
        // Names that do not exist change nothing.
        ActionHelper::update_action("workbenc", "tab_pin", true);
        ActionHelper::update_action("workbench", "tab_pi", true);
        // The one-text form expects "group.action": these three lack the action, have an empty
        // action after the dot, and lack the group.
        ActionHelper::update_action_simple("workbench", true);
        ActionHelper::update_action_simple("workbench.", true);
        ActionHelper::update_action_simple("tab_pin", true);
        out += flag(pin->get_enabled()) + flag(unpin->get_enabled());
        return out;
    });
    // The pairs are: pin on and unpin off, both off, unpin on through the dotted name, and the
    // same again after the unknown names.
    EXPECT_EQ(said, "10" "00" "01" "01");
}

TEST(ActionHelperUi, SetsStateAndActivatesThroughTheMainWindow) {
    TempDir root("tavrin-actionhelper-ui");
    fs::create_directories(root.path / "install");
    const std::string said = run_application(root.path, [](TApplication* app) {
        auto probe = std::make_shared<ProbeActions>();
        // The lambda keeps its own shared pointer to the group, so it can read `heard` after the
        // activations.
        app->get_action()->register_group(probe);
        auto indent = action_of(app, "probe", "auto-indent");
        std::string out = indent->get_state_variant().print() + " ";
        ActionHelper::update_action_state("probe.auto-indent", Glib::Variant<bool>::create(false));
        out += indent->get_state_variant().print() + " ";
        // An unknown action in a known group, then a known action name in an unknown group; the
        // state printed afterwards must still be false.
        ActionHelper::update_action_state("probe.no-such", Glib::Variant<bool>::create(true));
        ActionHelper::update_action_state("nowhere.auto-indent", Glib::Variant<bool>::create(true));
        out += indent->get_state_variant().print() + " ";

        ActionHelper::activate_action("probe", "ping");
        // A std::string has to arrive as a string variant with its quotes intact; the next call
        // passes a ready-made variant instead.
        ActionHelper::activate_action("probe", "echo", std::string("it's \"quoted\""));
        ActionHelper::activate_action("probe", "echo", Glib::Variant<Glib::ustring>::create("variant"));
        // An unknown action only logs a warning.
        ActionHelper::activate_action("probe", "nothing");
        out += probe->heard + " ";

        // Counts the difference, so the result does not depend on how many tabs are open at the
        // start.
        const int before = adw_tab_view_get_n_pages(app->get_workbench()->get_tab_view());
        ActionHelper::activate_action("workbench", "tab_new");
        out += std::to_string(adw_tab_view_get_n_pages(app->get_workbench()->get_tab_view()) - before);
        // Closes the tabs and waits until none is left before the lambda returns.
        app->get_workbench()->action_tab_close_all();
        Tavrin::TestSupport::run_main_loop_until(
            [app] { return adw_tab_view_get_n_pages(app->get_workbench()->get_tab_view()) == 0; });
        return out;
    });
    // Three printed states, then the log of the probe, in which the unknown "nothing" leaves no
    // trace, then one tab more.
    EXPECT_EQ(said, "true false false ping;it's \"quoted\";variant; 1");
}
