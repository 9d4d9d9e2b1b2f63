#include "application/Dialogs/DocumentsDialog.hpp"
#include "tests/application/Starter/StarterFixture.hpp"
#include "tests/application/Tools/ToolFixture.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/Files.hpp"

#include <gtkmm/columnview.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using Tavrin::Dialogs::DocumentsDialog;
namespace TS = Tavrin::TestSupport;
using Entry = DocumentsDialog::Entry;

namespace {

using Tavrin::TestSupport::read_file;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class DocumentsDialogTest : public TS::ToolServerTest {
protected:
    void TearDown() override {
        TS::close_alerts();
        if (dialog) dialog->cancel();
        TS::wait_for_background_work();
        TS::drain_main_loop();
    }

    void open() {
        dialog = DocumentsDialog::create();
        ASSERT_NE(dialog, nullptr);
        dialog->set_default_size(700, 600);
        dialog->present();
        TS::run_main_loop_until([&] { return dialog->get_mapped(); });
        TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
        probe.reset();
        dialog->initialize(db.connection, db.schema);
        ASSERT_TRUE(TS::run_main_loop_until([&] { return !dialog->is_loading(); }, std::chrono::seconds(60)));
    }
    std::vector<Entry> listed() const {
        std::vector<Entry> out;
        for (unsigned i = 0; i < dialog->get_rows()->get_n_items(); ++i) out.push_back(dialog->get_rows()->get_item(i)->entry);
        return out;
    }
    void check(const std::string& name, bool checked = true) {
        for (unsigned i = 0; i < dialog->get_rows()->get_n_items(); ++i)
            if (auto row = dialog->get_rows()->get_item(i); row->entry.name == name) row->checked = checked;
    }
    // Generate, then the answer to the question that follows a written file.
    std::string generate(const char* answer = "No") {
        dialog->generate();
        EXPECT_TRUE(TS::run_main_loop_until([&] { return !dialog->is_generating(); }, std::chrono::seconds(120)));
        const std::string heading = TS::alert_heading();
        TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
        until_question = probe.longest();
        if (heading == "do you want to open it?") {
            EXPECT_TRUE(TS::answer_alert(answer));
        }
        return heading;
    }

    DocumentsDialog* dialog = nullptr;
    TS::StallProbe probe;
    // The longest stall until the last question showed, before it was answered.
    std::chrono::milliseconds until_question{0};
};

// Tables a, b and "x,y=z" and view v: listed in that order, unchecked; "a" checks all and "n"
// none; the checked a, "x,y=z" and v make a document of one schema with them and not b, in either
// format (a name with a comma and an equals sign travels whole).
TEST_F(DocumentsDialogTest, ListsChecksAndWritesTheCheckedObjects) {
    db.run("CREATE TABLE `" + db.schema + "`.a (id INT PRIMARY KEY COMMENT 'the <key> & more', note VARCHAR(10) DEFAULT 'x|y')");
    db.run("CREATE TABLE `" + db.schema + "`.b (id INT)");
    db.run("CREATE TABLE `" + db.schema + "`.`x,y=z` (odd INT)");
    db.run("CREATE VIEW `" + db.schema + "`.v AS SELECT id AS vid FROM `" + db.schema + "`.a");
    open();
    const std::vector<Entry> expected{{false, db.schema, "a"}, {false, db.schema, "b"}, {false, db.schema, "x,y=z"},
                                    {true, db.schema, "v"}};
    EXPECT_EQ(listed(), expected);
    EXPECT_TRUE(dialog->checked_entries().empty());
    EXPECT_TRUE(dialog->get_grid().get_sensitive());
    gtk_test_accessible_check_property(GTK_ACCESSIBLE(dialog->get_grid().gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Objects");

    GtkWidget* grid = GTK_WIDGET(dialog->get_grid().gobj());
    TS::press_key(grid, GDK_KEY_a);
    EXPECT_EQ(dialog->checked_entries(), expected);
    TS::wait_for_frames(grid);
    // The check boxes on screen show it.
    const auto boxes = TS::widgets_of_type(grid, GTK_TYPE_CHECK_BUTTON);
    ASSERT_EQ(boxes.size(), 4u);
    for (GtkWidget* box : boxes) EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(box)));
    TS::press_key(grid, GDK_KEY_N);
    EXPECT_TRUE(dialog->checked_entries().empty());
    for (GtkWidget* box : boxes) EXPECT_FALSE(gtk_check_button_get_active(GTK_CHECK_BUTTON(box)));
    TS::press_key(grid, GDK_KEY_x);
    EXPECT_TRUE(dialog->checked_entries().empty());

    // A click on a box checks its row.
    gtk_check_button_set_active(GTK_CHECK_BUTTON(boxes[0]), TRUE);
    ASSERT_EQ(dialog->checked_entries().size(), 1u);
    EXPECT_EQ(dialog->checked_entries()[0].name, "a");
    check("v");
    check("x,y=z");
    TS::wait_for_frames(grid);
    TS::save_screenshot(GTK_WIDGET(dialog->gobj()), "screenshots/documents-dialog.png");

    const std::string html = db.folder / "doc.html";
    dialog->set_filename(html);
    EXPECT_EQ(generate("No"), "do you want to open it?");
    const std::string page = read_file(html);
    EXPECT_TRUE(contains(page, db.schema + ".a")) << page;
    EXPECT_TRUE(contains(page, db.schema + ".v")) << page;
    EXPECT_TRUE(contains(page, db.schema + ".x,y=z")) << page;
    EXPECT_TRUE(contains(page, "odd")) << page;
    EXPECT_FALSE(contains(page, db.schema + ".b")) << page;
    EXPECT_TRUE(contains(page, "the &lt;key&gt; &amp; more")) << page;
    EXPECT_TRUE(contains(page, "vid")) << page;

    const std::string md = db.folder / "doc.md";
    dialog->set_format(1);
    dialog->set_filename(md);
    EXPECT_EQ(generate("No"), "do you want to open it?");
    const std::string text = read_file(md);
    EXPECT_TRUE(contains(text, "x\\|y")) << text;
    EXPECT_FALSE(contains(text, "<table")) << text;
    // The dialog stays for another document.
    EXPECT_TRUE(dialog->get_visible());
    EXPECT_LT(probe.longest().count(), 100);
}

// What fails says what it was, and the file that was there stays as it was.
TEST_F(DocumentsDialogTest, AFailureNamesTheStepAndKeepsTheFile) {
    db.run("CREATE TABLE `" + db.schema + "`.gone (id INT)");
    db.run("CREATE TABLE `" + db.schema + "`.kept (id INT)");
    open();
    dialog->check_all(true);
    const std::string target = db.folder / "old.html";
    std::ofstream(target) << "old";

    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string path;
        std::string says;
    };
    const std::vector<Case> cases{
        {"a table dropped since it was listed", [&] { db.run("DROP TABLE `" + db.schema + "`.gone"); }, target,
         db.schema + ".gone"},
        {"a folder that does not exist", [&] { dialog->check_all(false); }, (db.folder / "none" / "doc.html").string(),
         "Writing " + (db.folder / "none" / "doc.html").string() + " failed"},
        {"no file chosen", [] {}, "", "Choose the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        dialog->set_filename(c.path);
        dialog->generate();
        ASSERT_TRUE(TS::run_main_loop_until([&] { return !dialog->is_generating(); }, std::chrono::seconds(60)));
        EXPECT_EQ(TS::alert_heading(), "The document was not generated");
        EXPECT_TRUE(contains(TS::alert_body(), c.says)) << TS::alert_body();
        TS::close_alerts();
        EXPECT_EQ(read_file(target), "old");
    }
    // No partial file is left beside the target.
    for (const auto& file : std::filesystem::directory_iterator(db.folder))
        EXPECT_EQ(file.path().filename().string().find(".partial"), std::string::npos) << file.path();
}

// The chosen path gets the file type's suffix unless it has it.
TEST_F(DocumentsDialogTest, ThePathGetsTheFileTypesSuffix) {
    open();
    struct Case {
        unsigned format;
        const char* path;
        const char* expected;
    };
    for (const Case& c : {Case{0, "/tmp/report", "/tmp/report.html"}, Case{0, "/tmp/report.html", "/tmp/report.html"},
                          Case{1, "/tmp/report", "/tmp/report.md"}, Case{1, "/tmp/report.html", "/tmp/report.html.md"}}) {
        dialog->set_format(c.format);
        EXPECT_EQ(dialog->with_suffix(c.path), c.expected) << c.path;
    }
}

// 500 tables of 20 columns: listed, all checked with "a" and written while the window goes on
// drawing; leaving while a document is written stops it and leaves no partial file.
TEST_F(DocumentsDialogTest, FiveHundredTablesStayResponsive) {
    std::string columns = "id INT PRIMARY KEY";
    for (int c = 1; c < 20; ++c) columns += ", c" + std::to_string(c) + " VARCHAR(20) COMMENT 'column " + std::to_string(c) + "'";
    for (int t = 0; t < 500; ++t) db.run("CREATE TABLE `" + db.schema + "`.t" + std::to_string(t) + " (" + columns + ")");
    open();
    ASSERT_EQ(dialog->get_rows()->get_n_items(), 500u);
    TS::press_key(GTK_WIDGET(dialog->get_grid().gobj()), GDK_KEY_a);
    ASSERT_EQ(dialog->checked_entries().size(), 500u);
    const std::string target = db.folder / "all.html";
    dialog->set_filename(target);
    EXPECT_EQ(generate("No"), "do you want to open it?");
    const std::string page = read_file(target);
    EXPECT_TRUE(contains(page, db.schema + ".t499")) << page.size();
    EXPECT_TRUE(contains(page, "column 19"));
    // Listing, checking, writing and answering the question (which gives the window back its
    // focus and restyles the rows the toolkit keeps built).
    EXPECT_LT(until_question.count(), 100);
    TS::drain_main_loop();
    TS::wait_for_frames(GTK_WIDGET(dialog->gobj()));
    EXPECT_LT(probe.longest().count(), 100);

    // Left while writing: the window goes, the run stops, nothing half-written stays.
    const std::string left = db.folder / "left.html";
    dialog->set_filename(left);
    dialog->generate();
    EXPECT_TRUE(dialog->is_generating());
    dialog->cancel();
    dialog = nullptr;
    ASSERT_TRUE(TS::wait_for_background_work());
    TS::drain_main_loop();
    EXPECT_FALSE(std::filesystem::exists(left));
    for (const auto& file : std::filesystem::directory_iterator(db.folder))
        EXPECT_EQ(file.path().filename().string().find(".partial"), std::string::npos) << file.path();
}

} // namespace
