// The preferences window over a real preferences store, a real main window, open code views, the
// grid style and the main log: each row through its widget into the store and the saved file,
// what applies at once, refused text, fonts and pictures in style sheets, and shortcut rows.
#include "application/Dialogs/PreferencesDialog.hpp"

#include "application/Actions/ActionManager.hpp"
#include "application/DataGrid/DataGridStyle.hpp"
#include "application/Editor/CodeView.hpp"
#include "application/Helpers/ActionHelper.hpp"
#include "application/TApplication.hpp"
#include "application/Workbench.hpp"
#include "core/Contracts/Log/ILogManager.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Supports/Log/SliceFileLogHandler.hpp"
#include "core/Supports/Setting/JsonUserSetting.hpp"
#include "tests/support/AppContext.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/RunApplication.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/application.h>
#include <gtksourceview/gtksource.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using Tavrin::Dialogs::PreferencesDialog;
using Tavrin::PropertyObject;
using Tavrin::PropertyValue;
using Tavrin::Verdane::Supports::Setting::JsonUserSetting;
namespace TS = Tavrin::TestSupport;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

using Tavrin::TestSupport::read_file;


class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        TS::init_gtk();
        gtk_source_init();
        static bool registered = [] {
            Tavrin::register_service_classes();
            return true;
        }();
        (void)registered;
        setting = std::make_shared<JsonUserSetting>();
        setting->load((dir.path / "tavrin.json").string());
        changed_connection = setting->signal_changed().connect([this] { ++changes; });

        application = Gtk::Application::create("org.gnome.TavrinPreferencesTest", Gio::Application::Flags::NON_UNIQUE);
        workbench = Tavrin::Workbench::create(nullptr);
        workbench->set_general_setting(setting->get_general());
        workbench->initialize();
        workbench->present();
        actions = std::make_unique<Tavrin::Actions::ActionManager>(application.get(), &context, workbench,
                                                                   (dir.path / "shortcut.json").string());
        actions->register_builtin();
        application->set_accels_for_action("workbench.tab_new", {"<Control>t"});
        application->set_accels_for_action("workbench.tab_close_all", {"<Control>w", "<Alt>w"});
        context.setting = setting;
        context.application = application.get();
        context.main_window = workbench;
        context.groups = actions->get_action_groups();
    }

    void TearDown() override {
        changed_connection.disconnect();
        close();
        actions.reset();
        delete workbench;
    }

    PreferencesDialog* open() {
        dialog = PreferencesDialog::create(context);
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return nullptr;
        dialog->signal_hide().connect([this] { dialog = nullptr; });
        dialog->present();
        TS::run_main_loop_until([&] { return dialog && dialog->get_mapped(); });
        TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
        return dialog;
    }
    void close() {
        if (!dialog) return;
        dialog->close();
        EXPECT_EQ(dialog, nullptr); // hidden at once, deleted from the loop
        TS::drain_main_loop();
    }
    GtkWidget* widget(const char* id) { return dialog->get_widget(id); }
    void show_page(const char* name) {
        adw_preferences_window_set_visible_page_name(dialog->get_window(), name);
        TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
    }
    void set_text(const char* id, const std::string& text) { gtk_editable_set_text(GTK_EDITABLE(widget(id)), text.c_str()); }
    void select(const char* id, unsigned index) { adw_combo_row_set_selected(ADW_COMBO_ROW(widget(id)), index); }
    void toggle(const char* id) { gtk_switch_set_active(GTK_SWITCH(widget(id)), !gtk_switch_get_active(GTK_SWITCH(widget(id)))); }
    void spin(const char* id, double value) { gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget(id)), value); }
    void font(const char* id, const char* value) { gtk_font_chooser_set_font(GTK_FONT_CHOOSER(widget(id)), value); }
    void color(const char* id, const char* value) {
        GdkRGBA rgba;
        ASSERT_TRUE(gdk_rgba_parse(&rgba, value)) << value;
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(widget(id)), &rgba);
    }

    TS::TempDir dir{"tavrin-preferences"};
    std::shared_ptr<JsonUserSetting> setting;
    int changes = 0;
    sigc::connection changed_connection;
    Glib::RefPtr<Gtk::Application> application;
    Tavrin::Workbench* workbench = nullptr;
    std::unique_ptr<Tavrin::Actions::ActionManager> actions;
    TS::ApplicationDouble context;
    PreferencesDialog* dialog = nullptr;
};

// Every section's values as one JSON text.
std::string snapshot(const JsonUserSetting& s) {
    std::string out;
    for (const PropertyObject* section : std::initializer_list<const PropertyObject*>{
             s.get_general().get(), s.get_editor().get(), s.get_datagrid().get(), s.get_network().get(),
             s.get_logging().get(), s.get_datatool().get()})
        for (const auto& p : section->property_table()) {
            const PropertyValue v = p.get(*section);
            out += p.name + "=";
            if (auto b = std::get_if<bool>(&v)) out += *b ? "true" : "false";
            else if (auto i = std::get_if<std::int64_t>(&v)) out += std::to_string(*i);
            else if (auto u = std::get_if<std::uint64_t>(&v)) out += std::to_string(*u);
            else if (auto t = std::get_if<std::string>(&v)) out += *t;
            out += "\n";
        }
    return out;
}

Json json_of(const PropertyValue& v) {
    if (auto b = std::get_if<bool>(&v)) return *b;
    if (auto i = std::get_if<std::int64_t>(&v)) return *i;
    if (auto u = std::get_if<std::uint64_t>(&v)) return *u;
    if (auto t = std::get_if<std::string>(&v)) return *t;
    if (auto list = std::get_if<std::vector<std::string>>(&v)) return *list;
    return nullptr;
}

} // namespace

TEST_F(PreferencesTest, OpeningEveryPageAndClosingUnchangedChangesNothing) {
    const std::string before = snapshot(*setting);
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(dialog->get_state(), PreferencesDialog::State::Built);
    for (const char* page : {"general", "datagrid", "editor", "network", "logging", "tools", "shortcut"}) {
        show_page(page);
        // The lists made on a page's first view come in small steps while the page is usable.
        TS::StallProbe probe;
        const std::string name = page;
        if (name == "editor") {
            // The first preview sets up the source view library once (well over 100 ms on a busy
            // machine); the rows after it must not hold the loop.
            const char* first = gtk_source_style_scheme_manager_get_scheme_ids(gtk_source_style_scheme_manager_get_default())[0];
            EXPECT_TRUE(TS::run_main_loop_until([&] { return widget((std::string("scheme:") + first).c_str()) != nullptr; }));
            probe.reset();
            EXPECT_TRUE(TS::run_main_loop_until([&] { return dialog->get_schemes_built(); }));
        } else if (name == "shortcut") {
            EXPECT_TRUE(TS::run_main_loop_until([&] { return dialog->get_shortcuts_built(); }));
        }
        TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
        EXPECT_LT(probe.longest().count(), 100) << page;
        EXPECT_TRUE(TS::save_screenshot(GTK_WIDGET(dialog->gobj()), std::string("screenshots/preferences-") + page + ".png"));
    }
    EXPECT_TRUE(dialog->get_schemes_built());
    EXPECT_TRUE(dialog->get_shortcuts_built());
    EXPECT_EQ(dialog->get_state(), PreferencesDialog::State::Built);
    EXPECT_TRUE(dialog->get_toasts().empty());
    close();
    EXPECT_EQ(dialog, nullptr);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(snapshot(*setting), before);
    EXPECT_FALSE(fs::exists(dir.path / "tavrin.json")); // the window writes no file
}

TEST_F(PreferencesTest, GridColoursShowTheThemeColoursTheGridUsesInEachStyle) {
    setting->get_datagrid()->set_color_integer("rgb(0,0,255)"); // picked by the user: shown as it is
    const auto shown = [&](const char* id) {
        GdkRGBA rgba;
        gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(widget(id)), &rgba);
        return rgba;
    };
    const auto theme = [&](const char* name) {
        GdkRGBA rgba{0, 0, 0, 0};
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_lookup_color(gtk_widget_get_style_context(widget("btn_color_current")), name, &rgba);
        G_GNUC_END_IGNORE_DEPRECATIONS
        return rgba;
    };
    const auto same = [](GdkRGBA a, GdkRGBA b) {
        return std::abs(a.red - b.red) < 0.01 && std::abs(a.green - b.green) < 0.01 && std::abs(a.blue - b.blue) < 0.01 &&
               std::abs(a.alpha - b.alpha) < 0.01;
    };
    const std::string before = snapshot(*setting);
    ASSERT_NE(open(), nullptr);
    show_page("datagrid");
    TS::StallProbe probe;
    // Back to light as well: each switch, either way, repaints the page while it is open.
    for (const auto scheme : {ADW_COLOR_SCHEME_FORCE_LIGHT, ADW_COLOR_SCHEME_FORCE_DARK, ADW_COLOR_SCHEME_FORCE_LIGHT}) {
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), scheme);
        TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
        GdkRGBA accent = theme("accent_bg_color");
        accent.alpha *= 0.25f;
        EXPECT_TRUE(same(shown("btn_color_current"), accent)) << scheme;
        EXPECT_TRUE(same(shown("btn_color_column_text"), theme("view_fg_color"))) << scheme;
        EXPECT_TRUE(same(shown("btn_color_column_integer"), GdkRGBA{0, 0, 1, 1})) << scheme;
        const GdkRGBA text = shown("btn_color_column_text");
        if (scheme == ADW_COLOR_SCHEME_FORCE_DARK) EXPECT_GT(text.red + text.green + text.blue, 1.5) << "light text in the dark style";
        else EXPECT_LT(text.red + text.green + text.blue, 1.5) << "dark text in the light style";
        EXPECT_TRUE(TS::save_screenshot(GTK_WIDGET(dialog->gobj()),
                                        std::string("screenshots/preferences-grid-colours-") +
                                            (scheme == ADW_COLOR_SCHEME_FORCE_DARK ? "dark" : "light") + ".png"));
        probe.reset(); // a new style redraws the window: not what is measured
    }
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
    EXPECT_LT(probe.longest().count(), 100);
    close();
    // Showing the theme's colours is no change of the preferences.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(snapshot(*setting), before);
}

TEST_F(PreferencesTest, EveryRowWritesItsPreferenceAndTheShutDownSaveKeepsIt) {
    ASSERT_NE(open(), nullptr);
    const auto& general = *setting->get_general();
    const auto& grid = *setting->get_datagrid();
    const auto& editor = *setting->get_editor();
    const auto& network = *setting->get_network();
    const auto& logging = *setting->get_logging();
    const auto& tool = *setting->get_datatool();
    struct Case {
        const char* section;
        const PropertyObject* object;
        const char* property;
        std::function<void()> set;
        PropertyValue expected;
    };
    const auto u = [](std::uint64_t v) { return PropertyValue(v); };
    const auto i = [](std::int64_t v) { return PropertyValue(v); };
    const auto t = [](const char* v) { return PropertyValue(std::string(v)); };
    const std::vector<Case> cases{
        {"general", &general, "user-locale", [&] { select("combo_app_locale", 2); }, u(2)},
        {"general", &general, "color-scheme", [&] { select("combo_app_theme", 4); }, u(4)},
        {"general", &general, "titlebar-background", [&] { set_text("entry_app_background", "background: #336699;"); }, t("background: #336699;")},
        {"general", &general, "toolbar-main-icon", [&] { toggle("switch_toolbar_main_icon"); }, true},
        {"general", &general, "toolbar-main-text", [&] { toggle("switch_toolbar_main_text"); }, false},
        {"general", &general, "toolbar-minor-text", [&] { toggle("switch_toolbar_minor_text"); }, false},
        {"general", &general, "snippet-mode", [&] { select("combo_snippet_mode", 2); }, u(2)},
        {"general", &general, "check-updates-on-startup", [&] { toggle("switch_check_version"); }, true},
        {"general", &general, "usage-report", [&] { toggle("switch_usage_report"); }, true},
        {"datagrid", &grid, "submit-mode", [&] { select("combo_submit_mode", 2); }, t("transaction")},
        {"datagrid", &grid, "records-limit", [&] { spin("spin_page_limit", 250); }, i(250)},
        {"datagrid", &grid, "font-with-size", [&] { font("btn_font_datagrid", "DejaVu Sans Mono Bold 12"); }, t("DejaVu Sans Mono Bold 12")},
        {"datagrid", &grid, "color-bg-dark", [&] { color("btn_color_back_dark", "#ff0000"); }, t("rgb(255,0,0)")},
        {"datagrid", &grid, "color-bg-light", [&] { color("btn_color_back_light", "rgba(255,0,0,0.5)"); }, t("rgba(255,0,0,0.5)")},
        {"datagrid", &grid, "color-bg-dirty", [&] { color("btn_color_back_dirty", "#010203"); }, t("rgb(1,2,3)")},
        {"datagrid", &grid, "color-text", [&] { color("btn_color_column_text", "#040506"); }, t("rgb(4,5,6)")},
        {"datagrid", &grid, "color-integer", [&] { color("btn_color_column_integer", "#0000ff"); }, t("rgb(0,0,255)")},
        {"datagrid", &grid, "color-float", [&] { color("btn_color_column_float", "#070809"); }, t("rgb(7,8,9)")},
        {"datagrid", &grid, "color-datetime", [&] { color("btn_color_column_datetime", "#0a0b0c"); }, t("rgb(10,11,12)")},
        {"datagrid", &grid, "color-binary", [&] { color("btn_color_column_binary", "#0d0e0f"); }, t("rgb(13,14,15)")},
        {"datagrid", &grid, "color-spatial", [&] { color("btn_color_column_spatial", "#101112"); }, t("rgb(16,17,18)")},
        {"datagrid", &grid, "color-compute", [&] { color("btn_color_column_compute", "#131415"); }, t("rgb(19,20,21)")},
        {"datagrid", &grid, "color-others", [&] { color("btn_color_column_others", "#161718"); }, t("rgb(22,23,24)")},
        {"datagrid", &grid, "color-dbnull", [&] { color("btn_color_dbnull", "#191a1b"); }, t("rgb(25,26,27)")},
        {"datagrid", &grid, "color-current", [&] { color("btn_color_current", "#1c1d1e"); }, t("rgb(28,29,30)")},
        {"editor", &editor, "font-with-size", [&] { font("btn_font_editor", "Cantarell 10.5"); }, t("Cantarell 10.5")},
        {"editor", &editor, "insert-tab-as-spaces", [&] { toggle("switch_editor_tabs_instead"); }, false},
        {"editor", &editor, "tab-width", [&] { spin("spin_editor_tab_width", 8); }, i(8)},
        {"editor", &editor, "auto-indent", [&] { toggle("switch_editor_indent_auto"); }, false},
        {"editor", &editor, "indent-width", [&] { spin("spin_editor_indent_width", 2); }, i(2)},
        {"editor", &editor, "display-line-numbers", [&] { toggle("switch_editor_line_number"); }, false},
        {"editor", &editor, "highlight-current-line", [&] { toggle("switch_editor_highlight_current"); }, false},
        {"editor", &editor, "highlight-matching-brackets", [&] { toggle("switch_editor_highlight_bracket"); }, false},
        {"editor", &editor, "text-wrap", [&] { toggle("switch_editor_line_wrap"); }, false},
        {"editor", &editor, "autocompletion", [&] { toggle("switch_editor_completion"); }, false},
        {"editor", &editor, "code-fold", [&] { toggle("switch_editor_folding"); }, true},
        {"editor", &editor, "highlight-syntax", [&] { toggle("switch_editor_highlight_syntax"); }, false},
        {"editor", &editor, "overview-map", [&] { toggle("switch_editor_overview_map"); }, true},
        {"network", &network, "proxy-using", [&] { toggle("switch_network_proxy"); }, true},
        {"network", &network, "proxy-type", [&] { select("combo_network_proxy_type", 1); }, u(1)},
        {"network", &network, "proxy-host", [&] { set_text("entry_network_proxy_host", "proxy.example.com"); }, t("proxy.example.com")},
        {"network", &network, "proxy-port", [&] { set_text("entry_network_proxy_port", "3128"); }, u(3128)},
        {"network", &network, "proxy-username", [&] { set_text("entry_network_proxy_username", "me"); }, t("me")},
        {"network", &network, "ai-base-address", [&] { set_text("entry_network_ai_base_address", " https://ai.example.com/ "); }, t("https://ai.example.com/")},
        {"network", &network, "ai-models", [&] { set_text("entry_network_ai_models", "model-a, model-b  model-c,"); },
         PropertyValue(std::vector<std::string>{"model-a", "model-b", "model-c"})},
        {"network", &network, "ai-max-tokens", [&] { spin("spin_network_ai_max_tokens", 1024); }, i(1024)},
        {"logging", &logging, "file-size-max", [&] { select("combo_logging_filesize", 3); }, u(10)},
        {"logging", &logging, "logger-level", [&] { select("combo_logging_loglevel", 2); }, u(2)},
        {"datatool", &tool, "external-editor", [&] { set_text("entry_external_editor", "/bin/sh"); }, t("/bin/sh")},
    };
    for (const auto& c : cases) {
        c.set();
        EXPECT_EQ(json_of(c.object->get_property(c.property)), json_of(c.expected)) << c.section << " " << c.property;
    }
    set_text("entry_network_proxy_password", "s3cret-pass");
    EXPECT_EQ(network.get_proxy_password(), "s3cret-pass");
    EXPECT_EQ(dialog->get_state(), PreferencesDialog::State::Changed);
    close();
    EXPECT_EQ(changes, 1); // once, on close

    ASSERT_TRUE(setting->save()); // what the application does at shut-down
    const std::string text = read_file(dir.path / "tavrin.json");
    const Json file = Json::parse(text);
    for (const auto& c : cases)
        EXPECT_EQ(file[c.section][c.property], json_of(c.expected)) << c.section << " " << c.property;
    EXPECT_EQ(text.find("s3cret-pass"), std::string::npos);
    EXPECT_FALSE(file["network"]["proxy-password"].get<std::string>().empty());
    EXPECT_EQ((fs::status(dir.path / "tavrin.json").permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PreferencesTest, RestartToastOnlyForTheRowsThatNeedIt) {
    ASSERT_NE(open(), nullptr);
    struct Case {
        const char* id;
        unsigned index; // not the default
        bool toast;
    };
    const Case cases[] = {
        {"combo_network_proxy_type", 1, false},
        {"combo_logging_loglevel", 1, false},
        {"combo_snippet_mode", 0, true},
        {"combo_app_locale", 1, true},
    };
    for (const auto& c : cases) {
        const auto before = dialog->get_toasts().size();
        select(c.id, c.index);
        EXPECT_EQ(dialog->get_toasts().size(), before + (c.toast ? 1 : 0)) << c.id;
    }
    EXPECT_EQ(dialog->get_toasts().back(), "This option requires restart to take effect.");
}

TEST_F(PreferencesTest, ThemeTitleBarCodeViewsGridStyleAndMainLogFollow) {
    Tavrin::DataGrid::DataGridStyle::get_default().initialize(setting);
    Tavrin::Verdane::Foundation::LoggingService::initialize("org.gnome.Tavrin", Tavrin::Verdane::Contracts::Log::LogLevel::RISKY,
                                                            (dir.path / "logs").string(), 1048576);
    Tavrin::Editor::CodeView view;
    view.initialize(setting->get_editor());
    ASSERT_NE(open(), nullptr);

    select("combo_app_theme", 4);
    EXPECT_EQ(adw_style_manager_get_color_scheme(adw_style_manager_get_default()), ADW_COLOR_SCHEME_FORCE_DARK);
    select("combo_app_theme", 1);
    EXPECT_EQ(adw_style_manager_get_color_scheme(adw_style_manager_get_default()), ADW_COLOR_SCHEME_FORCE_LIGHT);

    set_text("entry_app_background", "background: #336699;");
    EXPECT_TRUE(workbench->get_header_row()->has_css_class("app_style"));
    set_text("entry_app_background", "none");
    EXPECT_FALSE(workbench->get_header_row()->has_css_class("app_style"));

    // An open code view, at once.
    spin("spin_editor_tab_width", 8);
    EXPECT_EQ(gtk_source_view_get_tab_width(view.get_editor()), 8u);
    toggle("switch_editor_line_wrap");
    EXPECT_EQ(gtk_text_view_get_wrap_mode(GTK_TEXT_VIEW(view.get_editor())), GTK_WRAP_NONE);
    font("btn_font_editor", "DejaVu Sans Mono Bold 13");
    EXPECT_NE(view.get_css().find("font-size: 13pt"), std::string::npos) << view.get_css();
    EXPECT_NE(view.get_css().find("font-weight: 700"), std::string::npos) << view.get_css();
    show_page("editor");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return dialog->get_schemes_built(); }));
    GtkWidget* classic = widget("scheme:classic");
    ASSERT_NE(classic, nullptr);
    gtk_check_button_set_active(GTK_CHECK_BUTTON(classic), TRUE);
    EXPECT_EQ(setting->get_editor()->get_style_scheme(), "classic");
    EXPECT_STREQ(gtk_source_style_scheme_get_id(gtk_source_buffer_get_style_scheme(view.get_buffer())), "classic");

    // The main log, at once.
    select("combo_logging_loglevel", 2);
    select("combo_logging_filesize", 2);
    auto main = Tavrin::Verdane::Foundation::LoggingService::get_manager()->get_main();
    auto handlers = main->get_handlers();
    ASSERT_EQ(handlers.size(), 1u);
    EXPECT_EQ(handlers[0]->get_threshold(), Tavrin::Verdane::Contracts::Log::LogLevel::DEBUG);
    auto slices = std::dynamic_pointer_cast<Tavrin::Verdane::Supports::Log::SliceFileLogHandler>(handlers[0]);
    ASSERT_NE(slices, nullptr);
    EXPECT_EQ(slices->get_size_limit(), 5 * 1048576);

    // The grid style, once the window closes.
    color("btn_color_column_integer", "#00ff00");
    const auto sheet = [] {
        char* css = gtk_css_provider_to_string(Tavrin::DataGrid::DataGridStyle::get_default().get_provider()->gobj());
        std::string text = css;
        g_free(css);
        return text;
    };
    EXPECT_EQ(sheet().find("rgb(0,255,0)"), std::string::npos);
    close();
    EXPECT_NE(sheet().find("rgb(0,255,0)"), std::string::npos) << sheet();
    Tavrin::Verdane::Foundation::LoggingService::shutdown();
}

TEST_F(PreferencesTest, RefusedTextIsToldOnItsRowAndThePreferenceKeepsItsLastGoodValue) {
    ASSERT_NE(open(), nullptr);
    const auto& general = *setting->get_general();
    const auto& network = *setting->get_network();
    const auto& tool = *setting->get_datatool();
    struct Case {
        const char* id;
        const char* good;
        const char* bad;
        std::function<std::string()> stored;
    };
    const auto port = [&] { return std::to_string(network.get_proxy_port()); };
    const auto host = [&] { return network.get_proxy_host(); };
    const auto style = [&] { return general.get_titlebar_background(); };
    const auto editor = [&] { return tool.get_external_editor(); };
    const auto ai = [&] { return network.get_ai_base_address(); };
    const std::string plain_file = (dir.path / "notes.txt").string();
    std::ofstream(plain_file) << "not a program";
    fs::permissions(plain_file, fs::perms::owner_read | fs::perms::owner_write);
    const std::vector<Case> cases{
        {"entry_network_proxy_port", "3128", "0", port},
        {"entry_network_proxy_port", "3128", "65536", port},
        {"entry_network_proxy_port", "3128", "80a", port},
        {"entry_network_proxy_port", "3128", "-1", port},
        {"entry_network_proxy_port", "3128", "", port},
        {"entry_network_proxy_port", "3128", "0x50", port},
        {"entry_network_proxy_host", "10.0.0.1", "http://10.0.0.1", host},
        {"entry_network_proxy_host", "10.0.0.1", "proxy.example.com/path", host},
        {"entry_network_proxy_host", "10.0.0.1", "proxy example", host},
        {"entry_network_proxy_host", "10.0.0.1", "user@proxy", host},
        {"entry_network_ai_base_address", "https://ai.example.com", "http://ai.example.com", ai},
        {"entry_network_ai_base_address", "http://127.0.0.1:11434", "https://user:secret@ai.example.com", ai},
        {"entry_network_ai_base_address", "https://ai.example.com", "ai.example.com", ai},
        {"entry_app_background", "background: #336699;", "background: #33669;", style},
        {"entry_app_background", "background: #336699;", "colour: red;", style},
        {"entry_app_background", "background: #336699;", "background: red; } window { color: red", style},
        {"entry_external_editor", "/bin/sh", plain_file.c_str(), editor},
        {"entry_external_editor", "/bin/sh", "/bin", editor},
        {"entry_external_editor", "/bin/sh", "no-such-program-anywhere", editor},
    };
    for (const auto& c : cases) {
        set_text(c.id, c.good);
        ASSERT_EQ(c.stored(), c.good) << c.id;
        EXPECT_EQ(dialog->get_refusal(c.id), "") << c.id;
        set_text(c.id, c.bad);
        EXPECT_EQ(c.stored(), c.good) << c.id << " took " << c.bad;
        const std::string refusal = dialog->get_refusal(c.id);
        EXPECT_FALSE(refusal.empty()) << c.id << " " << c.bad;
        const std::string row_id = std::string("row_") + c.id;
        EXPECT_EQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(widget(row_id.c_str()))), refusal) << c.id;
        EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(widget(c.id))), c.bad); // what was typed stays
        if (std::string(c.id) == "entry_app_background") {
            EXPECT_TRUE(workbench->get_header_row()->has_css_class("app_style")); // the last good style stays
        }
    }
    TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
    EXPECT_TRUE(TS::save_screenshot(GTK_WIDGET(dialog->gobj()), "screenshots/preferences-refused.png"));
    for (const char* accepted : {"proxy", "::1", "fe80::1", ""}) {
        set_text("entry_network_proxy_host", accepted);
        EXPECT_EQ(network.get_proxy_host(), accepted);
        EXPECT_EQ(dialog->get_refusal("entry_network_proxy_host"), "") << accepted;
    }
    for (const char* accepted : {"1", "65535", " 8080 "}) {
        set_text("entry_network_proxy_port", accepted);
        EXPECT_EQ(dialog->get_refusal("entry_network_proxy_port"), "") << accepted;
    }
    EXPECT_EQ(network.get_proxy_port(), 8080);
    set_text("entry_external_editor", "sh"); // found where commands are
    EXPECT_EQ(tool.get_external_editor(), "sh");
}

TEST_F(PreferencesTest, TitleBarPictureAtAPathWithQuotesParenthesesAndAccents) {
    const fs::path picture = dir.path / "my pic's (1);é).png";
    auto pixbuf = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, false, 8, 64, 64);
    pixbuf->fill(0xff0000ff);
    pixbuf->save(picture.string(), "png");
    ASSERT_NE(open(), nullptr);

    const std::string css = PreferencesDialog::titlebar_css_with_image(picture.string());
    set_text("entry_app_background", css);
    EXPECT_EQ(dialog->get_refusal("entry_app_background"), "");
    EXPECT_EQ(setting->get_general()->get_titlebar_background(), css);
    EXPECT_EQ(css.find(';'), css.size() - 1); // one declaration
    Gtk::Widget* header = workbench->get_header_row();
    EXPECT_TRUE(header->has_css_class("app_style"));

    // The picture is what the header shows behind its buttons.
    close();
    TS::wait_for_frames(header->gobj());
    GdkPaintable* paintable = gtk_widget_paintable_new(header->gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    const int w = header->get_width(), h = header->get_height();
    gdk_paintable_snapshot(paintable, snapshot, w, h);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_NE(node, nullptr);
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(header->gobj())), node, nullptr);
    std::vector<guchar> pixels(static_cast<std::size_t>(w) * h * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(w) * 4);
    int red = 0;
    for (std::size_t p = 0; p + 3 < pixels.size(); p += 4) // BGRA, premultiplied
        if (pixels[p + 2] > 200 && pixels[p + 1] < 60 && pixels[p] < 60) ++red;
    EXPECT_GT(red, w * h / 4) << "the header is not red";
    TS::save_screenshot(GTK_WIDGET(workbench->gobj()), "screenshots/preferences-titlebar-picture.png");
    g_object_unref(texture);
    gsk_render_node_unref(node);
    g_object_unref(paintable);
}

TEST_F(PreferencesTest, ShortcutRowsTakeNewCombinationsAndRefuseTakenOnes) {
    ASSERT_NE(open(), nullptr);
    show_page("shortcut");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return dialog->get_shortcuts_built(); }));
    const auto row_of = [&](const std::string& action) -> GtkWidget* {
        for (GtkWidget* row : dialog->get_shortcut_rows())
            if (adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row)) == action) return row;
        return nullptr;
    };
    const auto label_of = [](GtkWidget* row) {
        GtkWidget* label = GTK_WIDGET(g_object_get_data(G_OBJECT(row), "shortcut-label"));
        return std::make_pair(std::string(gtk_shortcut_label_get_accelerator(GTK_SHORTCUT_LABEL(label))),
                              std::string(gtk_shortcut_label_get_disabled_text(GTK_SHORTCUT_LABEL(label))));
    };
    const auto accels = [&](const char* action) {
        std::string out;
        for (const auto& a : application->get_accels_for_action(action)) out += (out.empty() ? "" : " ") + a.raw();
        return out;
    };
    GtkWidget* settings = row_of("workbench.settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(label_of(settings), std::make_pair(std::string(), std::string("No shortcut")));
    // Two accelerators: one row each under the action's expander.
    int close_all_rows = 0;
    for (GtkWidget* row : dialog->get_shortcut_rows())
        if (adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row)) == std::string("workbench.tab_close_all")) ++close_all_rows;
    EXPECT_EQ(close_all_rows, 2);

    const auto control = GDK_CONTROL_MASK, shift = GDK_SHIFT_MASK;
    EXPECT_TRUE(TS::press_key(settings, GDK_KEY_K, GdkModifierType(control | shift), GTK_PHASE_BUBBLE));
    EXPECT_EQ(label_of(settings).first, "<Control><Shift>k");
    EXPECT_EQ(accels("workbench.settings"), "<Shift><Control>k");

    // Keys that move around or start a combination pass on and change nothing.
    struct Pass {
        guint keyval;
        GdkModifierType state;
    };
    const Pass passes[] = {{GDK_KEY_Left, GdkModifierType(0)},      {GDK_KEY_Left, GdkModifierType(control)},
                           {GDK_KEY_A, GdkModifierType(shift)},     {GDK_KEY_Tab, GdkModifierType(0)},
                           {GDK_KEY_ISO_Left_Tab, GdkModifierType(shift)}, {GDK_KEY_Escape, GdkModifierType(0)},
                           {GDK_KEY_Control_L, GdkModifierType(0)}, {GDK_KEY_Shift_L, GdkModifierType(control)},
                           {GDK_KEY_Page_Down, GdkModifierType(0)}};
    for (const auto& p : passes) {
        EXPECT_FALSE(TS::press_key(settings, p.keyval, p.state, GTK_PHASE_BUBBLE)) << gdk_keyval_name(p.keyval);
        EXPECT_EQ(label_of(settings).first, "<Control><Shift>k") << gdk_keyval_name(p.keyval);
        EXPECT_EQ(accels("workbench.settings"), "<Shift><Control>k") << gdk_keyval_name(p.keyval);
    }

    // A combination another action holds is refused and changes nothing.
    EXPECT_TRUE(TS::press_key(settings, GDK_KEY_t, GdkModifierType(control), GTK_PHASE_BUBBLE));
    EXPECT_EQ(label_of(settings), std::make_pair(std::string(), std::string("Key combination already exist: <Control>t")));
    EXPECT_EQ(accels("workbench.settings"), "<Shift><Control>k");
    EXPECT_EQ(accels("workbench.tab_new"), "<Control>t");

    EXPECT_TRUE(TS::press_key(settings, GDK_KEY_BackSpace, GdkModifierType(0), GTK_PHASE_BUBBLE));
    EXPECT_EQ(label_of(settings), std::make_pair(std::string(), std::string("No shortcut")));
    EXPECT_EQ(accels("workbench.settings"), "");

    // The sample row shows what a combination would be and changes no action.
    GtkWidget* sample = row_of("app.test-action");
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(TS::press_key(sample, GDK_KEY_J, GdkModifierType(control | shift), GTK_PHASE_BUBBLE));
    EXPECT_EQ(label_of(sample).first, "<Control><Shift>j");
    EXPECT_EQ(accels("app.test-action"), "");
    EXPECT_TRUE(application->get_actions_for_accel("<Control><Shift>j").empty());
    // The page is unchanged for the store: shortcuts live in their own file.
    close();
    EXPECT_EQ(changes, 0);
}

// The window works on what it is handed and on nothing else: a stand-in main window, a store and
// action groups of the test's own, none of them the fixture's main window, store or manager.
TEST_F(PreferencesTest, TheWindowWorksOnlyOnTheContextItIsHanded) {
    TS::MainWindowDouble main;
    auto own = std::make_shared<JsonUserSetting>();
    own->load((dir.path / "own.json").string());
    context.setting = own;
    context.main_window = &main;
    context.groups = {{"demo", "Demo", "Demo actions", {"one", "two"}}};
    application->set_accels_for_action("demo.two", {"<Control>F9"});
    const std::string before = setting->get_general()->get_titlebar_background();
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(dialog->get_transient_for(), &main.window);

    set_text("entry_app_background", "background: #336699;");
    EXPECT_EQ(own->get_general()->get_titlebar_background(), "background: #336699;");
    EXPECT_EQ(main.titlebar_styles, std::vector<std::string>{"background: #336699;"});
    EXPECT_EQ(setting->get_general()->get_titlebar_background(), before);
    EXPECT_FALSE(workbench->get_header_row()->has_css_class("app_style"));

    show_page("shortcut");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return dialog->get_shortcuts_built(); }));
    std::vector<std::string> rows;
    for (GtkWidget* row : dialog->get_shortcut_rows()) rows.emplace_back(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row)));
    EXPECT_EQ(rows, (std::vector<std::string>{"app.test-action", "demo.one", "demo.two"}));
    close();
    EXPECT_EQ(changes, 0); // the fixture's store heard nothing
}

TEST(PreferencesApplication, TheSettingsActionOpensTheWindowAndTheShutDownSaveKeepsWhatItChanged) {
    TS::TempDir root("tavrin-preferences-app");
    const std::string said = TS::run_application(root.path, [](Tavrin::TApplication* app) -> std::string {
        Tavrin::Helpers::ActionHelper::activate_action("workbench", "settings");
        GtkWindow* window = nullptr;
        TS::run_main_loop_until([&] { return (window = TS::visible_window_of_type(ADW_TYPE_PREFERENCES_WINDOW)) != nullptr; });
        auto* dialog = window ? dynamic_cast<PreferencesDialog*>(Glib::wrap(GTK_WIDGET(window))) : nullptr;
        if (!dialog) return "no preferences window";
        std::string out = gtk_window_get_transient_for(window) == GTK_WINDOW(app->get_workbench()->gobj()) ? "over" : "alone";
        gtk_editable_set_text(GTK_EDITABLE(dialog->get_widget("entry_network_proxy_port")), "3128");
        gtk_editable_set_text(GTK_EDITABLE(dialog->get_widget("entry_network_proxy_password")), "pw-in-clear-123");
        adw_combo_row_set_selected(ADW_COMBO_ROW(dialog->get_widget("combo_logging_filesize")), 2);
        dialog->close();
        TS::drain_main_loop();
        return out + (TS::visible_window_of_type(ADW_TYPE_PREFERENCES_WINDOW) ? " still open" : " closed");
    });
    EXPECT_EQ(said, "over closed");
    const fs::path file = root.path / "data" / "org.gnome.Tavrin" / "tavrin.json";
    const std::string text = read_file(file);
    ASSERT_FALSE(text.empty()) << file;
    const Json saved = Json::parse(text);
    EXPECT_EQ(saved["network"]["proxy-port"], 3128);
    EXPECT_EQ(saved["logging"]["file-size-max"], 5);
    EXPECT_EQ(text.find("pw-in-clear-123"), std::string::npos);
}
