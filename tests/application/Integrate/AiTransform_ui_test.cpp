// The AI transform of a view that runs SQL, against the loopback AI server and the throwaway
// MariaDB server: what is asked, what the user is shown, and that only "Yes" runs the answer.
#include "application/Integrate/AiTransform.hpp"

#include "services/Helpers/HttpClient.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Contracts/Setting/NetworkSetting.hpp"
#include "core/Foundation/LoggingService.hpp"
#include "core/Foundation/Services.hpp"
#include "core/Supports/Log/LogManager.hpp"
#include "core/Supports/Setting/JsonUserSetting.hpp"
#include "tests/application/Contracts/ExecutableHost.hpp"
#include "tests/application/Objects/QueryFixture.hpp"
#include "tests/application/Tools/ToolFixture.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestServer.hpp"
#include "tests/support/WebServer.hpp"

#include <adwaita.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtkmm/icontheme.h>

namespace TS = Tavrin::TestSupport;
using Tavrin::Integrate::AiTransform;
using Tavrin::Verdane::AsyncResultPtr;
using Tavrin::Verdane::Contracts::Setting::NetworkSetting;
using namespace std::chrono_literals;

namespace {

// The tests set the base address to the server's "/ai", so a request is counted here when the
// client adds "/v1/completions" to it. A different suffix would leave each count at zero.
const std::string path = "/ai/v1/completions";

// Builds a completions reply with one choice per text: {"a","b"} gives
// {"choices":[{"text":"a"},{"text":"b"}]}. The texts go in without JSON escaping, so a caller must
// not pass double quotes, backslashes or line breaks.
std::string choices(const std::vector<std::string>& texts) {
    std::string out = R"({"choices":[)";
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + std::string(R"({"text":")") + texts[i] + "\"}";
    return out + "]}";
}

// Holds the servers, the host window and the transform under test. The tests share one pattern:
// start() launches a transform, wait_for_question() and answer() play the user, and finished()
// waits for the callback that sets `done`.
class AiTransformTest : public ::testing::Test {
protected:
    void SetUp() override {
        TS::init_gtk();
        Gtk::IconTheme::get_for_display(Gdk::Display::get_default())->add_resource_path("/app/icons");
        // Without the web server a CI run fails, while a developer's machine skips. Either way
        // SetUp returns here and the body does not run.
        if (!web.ok()) {
            if (TS::running_in_ci()) FAIL() << web.error();
            GTEST_SKIP() << web.error();
        }
        TAVRIN_REQUIRE_SERVER(server);
        // The run logs its statements, as in the application.
        auto& services = Tavrin::Verdane::Foundation::Services::get_singleton();
        // The services singleton outlives a single test, so the log manager is registered by the
        // first test that gets here and found by the later ones.
        if (!services.has<Tavrin::Verdane::Contracts::Log::ILogManager>())
            services.register_type<Tavrin::Verdane::Contracts::Log::ILogManager, Tavrin::Verdane::Supports::Log::LogManager>();
        Tavrin::Verdane::Foundation::LoggingService::initialize("org.gnome.Tavrin", Tavrin::Verdane::Contracts::Log::LogLevel::PLAIN,
                                                                (logs.path / "logs").string(), 1048576);
        // The loopback server's certificate comes from a test CA, which has to be known to the
        // client before the first request. TearDown sets the database back to null so that the
        // override ends with the test.
        GTlsDatabase* trust = TS::WebServer::trust_test_ca();
        Tavrin::Helpers::HttpClient::set_tls_database(trust);
        g_object_unref(trust);
        db.open(server);
        // The generated SQL names its tables without a schema. This makes them land in the
        // throwaway schema, where table_count() looks for them.
        db.run("USE `" + db.schema + "`");
        network = NetworkSetting::create();
        network->set_ai_base_address(web.url("/ai"));
        network->set_ai_models({"model-x"});
        // Both variables are settled before the transform is built below. Clearing the
        // organisation keeps a value from the developer's shell out of the test.
        g_setenv("OPENAI_API_KEY", "sk-transform-test", TRUE);
        g_unsetenv("OPENAI_API_ORG");
        host = std::make_unique<TS::ExecutableHost>(db.connection);
        host->window().present();
        // present() merely requests the window. It becomes mapped while the main loop runs, and
        // the dialogs are looked for among visible windows.
        TS::run_main_loop_until([&] { return host->window().get_mapped(); });
        transform = std::make_unique<AiTransform>(*host, network);
        // Shorter than the 30 seconds finished() allows, so a request that hangs can reach its own
        // deadline before the test gives up.
        transform->set_deadline(5s);
    }
    // The transform was built on a reference to the host, so it goes first. The loop is then
    // drained to let pending GTK work end before the settings it may use are taken back. After an
    // early return from SetUp both pointers are null, which reset() accepts.
    void TearDown() override {
        transform.reset();
        host.reset();
        TS::drain_main_loop();
        g_unsetenv("OPENAI_API_KEY");
        Tavrin::Helpers::HttpClient::set_tls_database(nullptr);
        Tavrin::Verdane::Foundation::LoggingService::shutdown();
    }

    // Selects all of `text` in the editor and starts the transform.
    void start(const std::string& text, bool select = true) {
        host->get_view_editor()->set_text(text);
        auto buffer = host->get_view_editor()->get_text_view().get_buffer();
        // Placing the cursor moves both ends of the selection to the start, so this branch leaves
        // text in the editor with nothing selected.
        if (select) buffer->select_range(buffer->begin(), buffer->end());
        else buffer->place_cursor(buffer->begin());
        // Cleared before the call, because a transform that has nothing to ask may report back at
        // once. The callback ignores its result: `done` says that the operation ended, not that it
        // succeeded.
        done = false;
        transform->parse_and_transform("model-x", [this](const AsyncResultPtr&) { done = true; });
    }

    // Returns the dialog, or null when the transform ended without asking. Watching `done` as well
    // spares a test the full wait when no question will come.
    AdwMessageDialog* wait_for_question() {
        AdwMessageDialog* d = nullptr;
        TS::run_main_loop_until([&] {
            // The cast macro passes a null pointer through, so no check is needed before it.
            d = ADW_MESSAGE_DIALOG(TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG));
            return d != nullptr || done;
        });
        // Lets the dialog be laid out and drawn before a test takes a screenshot or presses a
        // button.
        if (d) TS::wait_for_frames(GTK_WIDGET(d));
        return d;
    }
    // ASSERT_NE leaves this helper alone, not the calling test, which goes on to finished() with
    // the dialog still unanswered.
    void answer(AdwMessageDialog* d, const char* label) {
        GtkWidget* b = TS::find_button(GTK_WIDGET(d), label);
        ASSERT_NE(b, nullptr) << label;
        gtk_widget_activate(b);
    }
    bool finished() { return TS::run_main_loop_until([&] { return done; }, 30s); }
    // Asks the catalogue instead of the table itself, so a missing table yields "0" and not an SQL
    // error.
    std::string table_count() {
        return db.scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + db.schema +
                         "' AND TABLE_NAME = 'ai_t'");
    }

    TS::TempDir logs{"tavrin-ai-transform"};
    TS::WebServer web;
    TS::ToolServer db;
    std::shared_ptr<NetworkSetting> network;
    // Declared before the transform, so that destruction in reverse order also lets the transform
    // go before the host it refers to.
    std::unique_ptr<TS::ExecutableHost> host;
    std::unique_ptr<AiTransform> transform;
    bool done = false;
};

} // namespace

TEST_F(AiTransformTest, TheAnswerIsShownAndRunsOnlyOnYes) {
    // Two choices that must be joined without a separator, the second with a leading space and a
    // semicolon inside a literal. They show whether the split into statements respects quotes.
    const std::vector<std::string> texts{"CREATE TABLE ai_t (v VARCHAR(8));", " INSERT INTO ai_t VALUES (';');"};
    const std::string sql = texts[0] + texts[1];
    web.set(path, TS::WebServer::Reply(200, choices(texts)));

    TS::StallProbe probe;
    start("make a table and put a semicolon in it");
    AdwMessageDialog* question = wait_for_question();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(web.count(path), 1u);
    EXPECT_EQ(adw_message_dialog_get_body(question), sql); // as it came, never as markup
    EXPECT_FALSE(adw_message_dialog_get_body_use_markup(question));
    EXPECT_TRUE(TS::save_screenshot(GTK_WIDGET(question), "screenshots/ai-transform-question.png"));
    // Refusing still completes the operation, so the callback comes, but no table exists and the
    // host has executed no statement.
    answer(question, "No");
    ASSERT_TRUE(finished());
    EXPECT_EQ(table_count(), "0");
    EXPECT_TRUE(host->executed.empty());

    // The server still holds the same reply, so this round differs from the first in the answer
    // alone.
    start("make a table and put a semicolon in it");
    question = wait_for_question();
    ASSERT_NE(question, nullptr);
    answer(question, "Yes");
    ASSERT_TRUE(finished());
    // The joined text is cut at two of its three semicolons: the one after VARCHAR(8)) and the
    // last. The one between quotes stays, the cutting semicolons are dropped and the leading space
    // is kept.
    EXPECT_EQ(host->executed, (std::vector<std::string>{"CREATE TABLE ai_t (v VARCHAR(8))", " INSERT INTO ai_t VALUES (';')"}));
    EXPECT_EQ(db.scalar("SELECT v FROM ai_t"), ";");
    // The probe has been running since before the first request, so the limit covers both rounds,
    // including the execution of the statements.
    EXPECT_LT(probe.longest().count(), 100);
}

// The query worksheet: its editor menu offers the configured models (and follows the preferences),
// and its transform asks before anything runs.
TEST_F(AiTransformTest, TheQueryWorksheetOffersTheModelsAndAsksBeforeRunning) {
    TAVRIN_REQUIRE_SERVER(server);
    TS::QueryTab tab(server);
    // The preferences the tab hands its worksheets.
    auto setting = std::make_shared<Tavrin::Verdane::Supports::Setting::JsonUserSetting>();
    setting->load((logs.path / "tavrin.json").string());
    // Set before tab.query() is called, so that the worksheet is made with these preferences. The
    // local `network` below hides the fixture's member, and changing it changes what this
    // worksheet sees.
    tab.application.setting = setting;
    auto network = setting->get_network();
    network->set_ai_base_address(web.url("/ai"));
    network->set_ai_models({"model-x", "model-y"});

    auto* sheet = tab.query();
    // Fetched once and kept for the whole test. The later checks therefore show that this same
    // menu object follows the settings. The text view owns it, so it is not released here.
    GMenuModel* menu = gtk_text_view_get_extra_menu(sheet->get_view_editor()->get_text_view().gobj());
    ASSERT_NE(menu, nullptr);
    // The entries of the menu's section labelled `name`: each action, with its target if any.
    const auto section_named = [menu](const std::string& name) {
        std::string out;
        for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
            char* label = nullptr;
            g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
            const bool wanted = label && name == label;
            g_free(label);
            // The link comes with a reference of its own, released after the inner loop. The
            // attribute strings are copies too, which is why each is freed.
            GMenuModel* section = wanted ? g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION) : nullptr;
            for (int j = 0; section && j < g_menu_model_get_n_items(section); ++j) {
                char* action = nullptr;
                char* target = nullptr;
                g_menu_model_get_item_attribute(section, j, G_MENU_ATTRIBUTE_ACTION, "s", &action);
                g_menu_model_get_item_attribute(section, j, G_MENU_ATTRIBUTE_TARGET, "s", &target);
                out += std::string(out.empty() ? "" : " ") + (action ? action : "?") + (target ? std::string("(") + target + ")" : "");
                g_free(action);
                g_free(target);
            }
            if (section) g_object_unref(section);
        }
        return out;
    };
    EXPECT_EQ(section_named("Query menu"), "query.execute query.snippet");
    const auto ai_targets = [&] { return section_named("OpenAI"); };
    EXPECT_EQ(ai_targets(), "query.transform(model-x) query.transform(model-y)");
    // An empty string results both from a section without entries and from no section at all, so
    // either form passes.
    network->set_ai_models({});
    EXPECT_EQ(ai_targets(), "");
    network->set_ai_models({"model-x"});
    EXPECT_EQ(ai_targets(), "query.transform(model-x)");

    web.set(path, TS::WebServer::Reply(200, choices({"CREATE TABLE ai_q (v INT)"})));
    std::vector<std::string> executed;
    sheet->signal_command_executed().connect([&executed](const std::string& sql) { executed.push_back(sql); });
    sheet->set_sql("make a table");
    // "make a table" is 12 characters long, so this selects the whole text.
    TS::select_range(sheet, 0, 12);
    done = false;
    sheet->parse_and_transform("model-x", [this](const AsyncResultPtr&) { done = true; });
    AdwMessageDialog* question = wait_for_question();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(adw_message_dialog_get_body(question), std::string("CREATE TABLE ai_q (v INT)"));
    answer(question, "No");
    ASSERT_TRUE(finished());
    EXPECT_TRUE(executed.empty());
    EXPECT_EQ(web.count(path), 1u);
}

TEST_F(AiTransformTest, NothingIsAskedWithoutSelectionAddressOrKey) {
    web.set(path, TS::WebServer::Reply(200, choices({"SELECT 1"})));
    struct Case {
        const char* name;
        // Spoils one precondition on top of a working setup, so that the outcome can be put down
        // to that one change.
        std::function<void()> arrange;
        bool select;
        std::size_t lines; // in the message log
        std::string says;  // what the line names
    };
    const std::vector<Case> cases{
        {"nothing selected", [] {}, false, 0, ""},
        {"only blanks selected", [] {}, true, 0, ""},
        {"no address", [&] { network->set_ai_base_address(""); }, true, 1, "AI service address"},
        {"no key", [] { g_setenv("OPENAI_API_KEY", "", TRUE); }, true, 1, "OPENAI_API_KEY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case: "no address" leaves an empty address behind, which would
        // otherwise stop "no key" for the wrong reason.
        network->set_ai_base_address(web.url("/ai"));
        g_setenv("OPENAI_API_KEY", "sk-transform-test", TRUE);
        c.arrange();
        // The client reads the variables when it is made: a new view's transform, as a new worksheet.
        transform = std::make_unique<AiTransform>(*host, network);
        // The host's messages pile up over the cases, so each case is judged by the lines it adds.
        const auto before = host->messages().size();
        // The blank text is chosen by the case's name, so renaming that case here or in the table
        // alone would make it send real text.
        start(std::string(c.name) == "only blanks selected" ? "  \n " : "SELECT something", c.select);
        ASSERT_TRUE(finished());
        EXPECT_EQ(TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG), nullptr);
        const auto lines = host->messages();
        // Must be an ASSERT: lines.back() below needs at least one line. The key is also searched
        // for, which matters for "no address", where it is set.
        ASSERT_EQ(lines.size() - before, c.lines);
        if (c.lines) {
            EXPECT_NE(lines.back().find(c.says), std::string::npos) << lines.back();
            EXPECT_EQ(lines.back().find("sk-transform-test"), std::string::npos);
        }
    }
    EXPECT_EQ(web.count(path), 0u);
}

TEST_F(AiTransformTest, AnEmptyAnswerAsksNothingAndARefusalLeavesTwoLines) {
    // Two empty choices join to an empty text, which counts as no answer: no dialog and no
    // message.
    web.set(path, TS::WebServer::Reply(200, choices({"", ""})));
    start("anything");
    ASSERT_TRUE(finished());
    EXPECT_EQ(TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG), nullptr);
    EXPECT_TRUE(host->messages().empty());

    web.set(path, TS::WebServer::Reply(401, R"({"error":"bad key"})"));
    start("anything");
    ASSERT_TRUE(finished());
    // The whole log can be compared because the empty answer before it left no line.
    EXPECT_EQ(host->messages(), (std::vector<std::string>{
                                    "401 : Failed to send OpenAI request.",
                                    "Notice: app make the connection via variables: OPENAI_API_ORG / OPENAI_API_KEY"}));
    EXPECT_TRUE(host->get_book_results()->get_visible());
    EXPECT_TRUE(host->executed.empty());
    // One request for each start(): the refusal is not retried.
    EXPECT_EQ(web.count(path), 2u);
}

// Needs no fixture, since the section is built from a setting alone and no request is sent to the
// address. Blank model names are dropped, and without an address even a named model yields no
// entry.
TEST(AiTransformMenu, TheAiSectionListsTheModelsOnlyWhenTheServiceIsSet) {
    struct Case {
        std::string base;
        std::vector<std::string> models;
        std::vector<std::string> targets;
    };
    const std::vector<Case> cases{
        {"https://ai.example.com", {"model-a", "model-b"}, {"model-a", "model-b"}},
        {"https://ai.example.com", {}, {}},
        {"https://ai.example.com", {"", "model-a"}, {"model-a"}},
        {"", {"model-a"}, {}},
    };
    for (const auto& c : cases) {
        NetworkSetting network;
        network.set_ai_base_address(c.base);
        network.set_ai_models(c.models);
        auto menu = AiTransform::menu_section(network);
        std::vector<std::string> targets;
        for (int i = 0; i < menu->get_n_items(); ++i) {
            auto action = menu->get_item_attribute(i, Gio::MenuModel::Attribute::ACTION, Glib::VariantType("s"));
            auto target = menu->get_item_attribute(i, Gio::MenuModel::Attribute::TARGET, Glib::VariantType("s"));
            // cast_dynamic throws when the attribute holds another type, so a wrongly typed action
            // or target fails the test too.
            EXPECT_EQ(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(action).get(), "query.transform");
            targets.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(target).get());
        }
        EXPECT_EQ(targets, c.targets) << c.base;
    }
}
