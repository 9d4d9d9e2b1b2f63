// The cell viewer panel in a real grid: its pages, NULL, the text page's exact text while typing,
// files in and out byte for byte, the image page's pictures and messages, and a round trip of
// pictures and bytes through a BLOB column of the server without a stall of the main loop.
#include "application/DataGrid/Viewers/CellViewer.hpp"

#include "Providers/Contract/ValueBinary.hpp"
#include "Providers/Contract/ValueBlob.hpp"
#include "Providers/Contract/ValueString.hpp"
#include "Providers/Support/MariaDB/MariaDBProvider.hpp"
#include "application/DataGrid/Copying.hpp"
#include "application/DataGrid/Viewers/ImageViewer.hpp"
#include "application/DataGrid/Viewers/TextViewer.hpp"
#include "application/Editor/CodeView.hpp"
#include "tests/application/DataGrid/GridFixture.hpp"
#include "tests/application/DataGrid/Pictures.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace Tavrin::DataGrid;
using namespace Tavrin::Providers::Contract;
using Tavrin::TestSupport::PictureBytes;
using Tavrin::TestSupport::run_main_loop_until;
using Tavrin::TestSupport::Shown;
using Tavrin::TestSupport::TempDir;

namespace {

// id INT, note VARCHAR, data BLOB, n INT: (1, "  two\n lines \n\n", bytes 00 01 FF, 7) and (2, NULL, NULL, NULL).
TableModelPtr files_fixture() {
    auto t = TableModel::create();
    const std::pair<const char*, DataType> columns[] = {
        {"id", DataType::Int32}, {"note", DataType::String}, {"data", DataType::Blob}, {"n", DataType::Int32}};
    // The types are gathered in column order beside the columns, because push_fields takes them as
    // a plain array that must run parallel to the fields of a row.
    std::vector<DataType> types;
    for (auto& [n, ty] : columns) {
        t->get_columns().push_back(ColumnModel::create_full(n, ty));
        types.push_back(ty);
    }
    using F = std::optional<std::string_view>;
    // The length is given because the first byte is zero: built from the literal alone, the string
    // would end there and be empty.
    const std::string bytes("\0\x01\xFF", 3);
    const std::vector<std::vector<F>> rows = {{"1", "  two\n lines \n\n", bytes, "7"},
                                              {"2", std::nullopt, std::nullopt, std::nullopt}};
    // The fields are views into the literals and into bytes, so bytes has to live until the rows
    // are pushed. Both rows have four fields, matching the four types.
    for (auto& r : rows) t->push_fields(types.data(), r.data(), r.size());
    return t;
}

using Tavrin::TestSupport::read_file;
using Tavrin::TestSupport::write_file;

// Built from the iterators and not from a pointer, so zero bytes stay in the string and it can be
// compared with file contents and cell bytes of the same length.
std::string as_string(const PictureBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A cell's exact content: a byte value's bytes, a text's text, "\\N" for NULL.
std::string exact(const ValueObjectPtr& v) {
    // A missing value object and a NULL get different marks, so a failed comparison tells which of
    // them was there. NULL is settled before the cast, so a NULL byte value is never compared by
    // its bytes.
    if (!v) return "<none>";
    if (v->get_is_null()) return "\\N";
    if (auto b = std::dynamic_pointer_cast<ValueBinary>(v)) return as_string(b->to_bytes());
    return v->to_string();
}

// Opens the panel on a page and makes a cell current.
void show_cell(Shown& s, const char* page, std::size_t place, int column) {
    // The std::string makes this a comparison of characters and not of pointers. Any name other
    // than "text" picks the image page.
    auto* toggle = dynamic_cast<Gtk::ToggleButton*>(s.grid->get_child_widget(page == std::string("text") ? "btn_viewer_text" : "btn_viewer_image"));
    toggle->set_active(true);
    // The place counts rows in the collator's order. Calling this again with the page already open
    // leaves the toggle as it is and just sets the current cell, which the round trip below relies
    // on after each reload.
    s.grid->set_current_cell(s.grid->get_collator()->row_at(place), column);
}

// Runs an import or export and gives its error text ("" for success).
template <class Start>
std::string outcome(Start start) {
    // Three states: no value while the operation is still going, an empty string after success,
    // and the exception's text after a failure. That lets the wait below end on either result.
    std::optional<std::string> error;
    start([&](const Tavrin::Verdane::AsyncResultPtr& r) {
        try {
            // Nothing is read from the result; the call is there because it throws when the
            // operation failed.
            r->value<void>();
            error = "";
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    run_main_loop_until([&] { return error.has_value(); }, std::chrono::seconds(20));
    return error.value_or("<timeout>");
}

} // namespace

// First a panel on its own, then one inside an editable grid, where the NULL button must change
// the row, the viewer and the drawn cell together, and last one in a read-only grid, where the
// same controls are off.
TEST(CellViewerUi, PagesAndTheNullButton) {
    Tavrin::TestSupport::init_gtk();
    auto* fresh = CellViewer::create();
    // A new widget starts with a floating reference and this one gets no parent to take it, so the
    // test takes it here and gives it back with the unref below.
    g_object_ref_sink(fresh->gobj());
    EXPECT_EQ(fresh->get_active(), "image");
    fresh->set_active("hide");
    EXPECT_EQ(fresh->get_active(), "image");
    // Icon-only buttons still say what they do.
    for (const char* id : {"btn_export", "btn_import", "btn_null"}) EXPECT_FALSE(fresh->get_button(id).get_tooltip_text().empty()) << id;
    g_object_unref(fresh->gobj());

    Shown s(true);
    show_cell(s, "text", 0, 1);
    auto& panel = s.grid->get_cell_viewer();
    EXPECT_EQ(panel.get_active(), "text");
    auto* text = dynamic_cast<TextViewer*>(panel.get_viewer("text"));
    EXPECT_EQ(text->get_text(), "c");
    // Emitting the signal runs the button's handlers without a pointer event. It would do so on an
    // insensitive button too, which is why the read-only grid below is checked through
    // get_sensitive and not by clicking.
    g_signal_emit_by_name(panel.get_button("btn_null").gobj(), "clicked");
    auto row = s.grid->get_collator()->row_at(0);
    EXPECT_TRUE(row->get_value_at(1)->get_is_null());
    EXPECT_EQ(row->get_version(), DataVersion::Update);
    EXPECT_TRUE(s.grid->get_data_dirty());
    // The edit is made on the row while the grid keeps the values it loaded; the pair of both is
    // what an UPDATE statement is later built from.
    EXPECT_EQ(s.grid->get_loaded(row)->get_value_at(1)->to_string(), "c");
    EXPECT_EQ(text->get_text(), "(Null)");
    // The row and the viewer are already up to date after the click, but the drawn cell may follow
    // in a later turn of the main loop. The label is tested for null first, since a cell may have
    // no widget yet.
    run_main_loop_until([&] { return s.label(0, 1) && s.label(0, 1)->get_text() == "(Null)"; });
    EXPECT_EQ(s.label(0, 1)->get_text(), "(Null)");
    Tavrin::TestSupport::save_screenshot(GTK_WIDGET(s.window.gobj()), "screenshots/cellviewer-text.png");

    // A grid of query results: the panel changes nothing.
    Shown ro(false);
    show_cell(ro, "text", 0, 1);
    EXPECT_FALSE(ro.grid->get_cell_viewer().get_button("btn_null").get_sensitive());
    EXPECT_FALSE(ro.grid->get_cell_viewer().get_button("btn_import").get_sensitive());
    EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(
        dynamic_cast<TextViewer*>(ro.grid->get_cell_viewer().get_viewer("text"))->get_view()->get_editor())));
}

// The note cell has blanks in front and line feeds at its end, so any trimming between the cell,
// the text buffer and back would show in the comparisons.
TEST(CellViewerUi, TypingKeepsTheExactTextAndTheBinding) {
    Shown s(true, files_fixture());
    show_cell(s, "text", 0, 1);
    auto* viewer = dynamic_cast<TextViewer*>(s.grid->get_cell_viewer().get_viewer("text"));
    GtkTextView* view = GTK_TEXT_VIEW(viewer->get_view()->get_editor());
    ASSERT_TRUE(gtk_text_view_get_editable(view));
    EXPECT_EQ(viewer->get_text(), "  two\n lines \n\n");
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    auto row = s.grid->get_collator()->row_at(0);
    // Type "x" then "y" in the middle of the first line, as keystrokes do.
    GtkTextIter at;
    // Offset 4 lies between "w" and "o" of "  two", so the "x" gives "  twxo". The "y" then goes
    // in at offset 5, giving "  twxyo", and leaves the cursor at 6.
    gtk_text_buffer_get_iter_at_offset(buffer, &at, 4);
    gtk_text_buffer_insert_interactive(buffer, &at, "x", 1, TRUE);
    // The value object is kept after the first keystroke so that the later comparison, which is
    // one of pointers, can tell whether the second keystroke replaced it.
    const auto first = row->get_value_at(1);
    // An insertion of no characters leaves the text as it is, and it must not bring a new value
    // object either.
    gtk_text_buffer_insert_interactive_at_cursor(buffer, "", 0, TRUE);
    gtk_text_buffer_get_iter_at_offset(buffer, &at, 5);
    // The "x" was inserted at an iterator and not at the cursor, so the cursor has to be put
    // behind it by hand before typing goes on there.
    gtk_text_buffer_place_cursor(buffer, &at);
    gtk_text_buffer_insert_interactive_at_cursor(buffer, "y", 1, TRUE);
    EXPECT_EQ(row->get_value_at(1)->to_string(), "  twxyo\n lines \n\n");
    EXPECT_EQ(row->get_value_at(1), first); // one value per binding, not one per keystroke
    EXPECT_EQ(viewer->get_text(), "  twxyo\n lines \n\n");
    GtkTextIter cursor;
    gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
    EXPECT_EQ(gtk_text_iter_get_offset(&cursor), 6); // the view was not bound again under the cursor
    EXPECT_EQ(row->get_version(), DataVersion::Update);
    EXPECT_EQ(s.grid->get_loaded(row)->get_value_at(1)->to_string(), "  two\n lines \n\n");

    // Numbers and bytes are shown, not edited, on the text page.
    for (int column : {0, 2, 3}) {
        // Columns 0 and 3 are numbers and 2 is bytes. The loop ends on column 3, so the text read
        // after it is that cell's "7".
        s.grid->set_current_cell(row, column);
        EXPECT_FALSE(gtk_text_view_get_editable(view)) << column;
    }
    EXPECT_EQ(viewer->get_text(), "7");
}

// The expected names pin what the guess answers from marks in the text, not what a parser would
// say. The third HTML case has a style block and counts as "css", so the order in which the marks
// are tried matters.
TEST(CellViewerUi, LanguageGuesses) {
    struct Case {
        const char* text;
        const char* language;
    } cases[] = {
        {"\n\n  <?xml version=\"1.0\"?><a/>", "xml"},
        {"<!doctype html><html></html>", "html"},
        {"<html lang=\"en\"><body></body></html>", "html"},
        {"<!DOCTYPE html><style>body { color: red }</style>", "css"},
        {"{\n    \"name\": 1\n}", "json"},
        {"{\"a\": {\"b\": 1}}", "css"},
        {"{\"a\":1}", "text"},
        {"plain words", "text"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextViewer::guess_language(c.text), c.language) << c.text;
}

// Each case imports a file into one cell and exports it again from there. Where the page does not
// fit the cell's type, the import has to fail and leave the grid as it was.
TEST(CellViewerUi, FilesInAndOutKeepEveryByte) {
    TempDir dir;
    const std::string with_nuls = [] {
        std::string b(1500, '\0');
        // Every seventh byte is zero, the first one included, and the others are i * 31 cut to
        // eight bits: 31 at 1, 248 at 8, 23 at 9. Code that stops at a zero byte or expects valid
        // UTF-8 would lose some of it.
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i % 7 == 0 ? 0 : i * 31);
        return b;
    }();
    struct Case {
        const char* what;
        const char* page;
        std::size_t place;
        int column;
        std::string file;     // what is imported
        std::string expected; // the cell afterwards (exact), or the error's text
        bool fails;
    } cases[] = {
        {"text without a final line feed", "text", 0, 1, "a\r\nb  ", "a\r\nb  ", false},
        {"text over NULL", "text", 1, 1, "  x\n", "  x\n", false},
        {"bytes with NUL", "image", 0, 2, with_nuls, with_nuls, false},
        {"bytes over NULL", "image", 1, 2, with_nuls, with_nuls, false},
        {"text page on a number", "text", 0, 3, "5", "Value object(TavrinProvidersContractValueInt32) not be supported", true},
        {"text page on bytes", "text", 0, 2, "5", "Value object(TavrinProvidersContractValueBlob) not be supported", true},
        {"image page on text", "image", 0, 1, "5", "Value object(TavrinProvidersContractValueString) not be supported", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The table and the grid are made anew for each case, so an import cannot leave a changed
        // cell or a dirty flag to the next. The directory is shared and its files are overwritten.
        Shown s(true, files_fixture());
        show_cell(s, c.page, c.place, c.column);
        auto* viewer = s.grid->get_cell_viewer().get_visible_viewer();
        auto row = s.grid->get_collator()->row_at(c.place);
        const std::string before = exact(row->get_value_at(c.column));
        write_file(dir.path / "in", c.file);
        // The import goes to the viewer itself and not through the panel, because the viewer takes
        // a callback and so its error text can be compared.
        const std::string error = outcome([&](auto cb) { viewer->import_async((dir.path / "in").string(), cb); });
        if (c.fails) {
            EXPECT_EQ(error, c.expected);
            EXPECT_EQ(exact(row->get_value_at(c.column)), before);
            EXPECT_FALSE(s.grid->get_data_dirty());
            continue;
        }
        EXPECT_EQ(error, "");
        EXPECT_EQ(exact(row->get_value_at(c.column)), c.expected);
        EXPECT_EQ(row->get_version(), DataVersion::Update);
        // And out again, byte for byte.
        EXPECT_EQ(outcome([&](auto cb) { viewer->export_async((dir.path / "out").string(), cb); }), "");
        EXPECT_EQ(read_file(dir.path / "out"), c.expected);
    }
    // A number cannot be exported; a file that cannot be written is an error; the cursor comes back.
    Shown s(true, files_fixture());
    show_cell(s, "text", 0, 3);
    auto* viewer = s.grid->get_cell_viewer().get_visible_viewer();
    EXPECT_EQ(outcome([&](auto cb) { viewer->export_async((dir.path / "n").string(), cb); }), "Not supported");
    s.grid->set_current_cell(s.grid->get_collator()->row_at(0), 1);
    // The directory "no" was never made, so the file cannot be opened. The wording of that error
    // depends on the system, so it is not compared.
    EXPECT_NE(outcome([&](auto cb) { viewer->export_async((dir.path / "no" / "such").string(), cb); }), "");
    auto cursor = s.window.get_cursor();
    // A window without a cursor of its own reads as "" here and fails, so the cursor must have
    // been set back to "default" by name.
    EXPECT_EQ(cursor ? cursor->get_name() : "", "default");
}

// All pictures go through the same cell and viewer one after another, so each step also checks
// that the state of the picture before it is gone.
TEST(CellViewerUi, ImagePageShowsPicturesAndSaysWhenItCannot) {
    auto model = files_fixture();
    Shown s(true, model);
    show_cell(s, "image", 0, 2);
    auto* viewer = dynamic_cast<ImageViewer*>(s.grid->get_cell_viewer().get_viewer("image"));
    auto row = s.grid->get_collator()->row_at(0);
    // Waiting for the end of "loading", and not for the expected page, lets a wrong outcome fail
    // at once in the next check instead of after a timeout.
    run_main_loop_until([&] { return viewer->get_showing() != "loading"; });
    EXPECT_EQ(viewer->get_showing(), "missing"); // three bytes are no picture
    EXPECT_NE(viewer->get_message().find("not a picture"), std::string::npos) << viewer->get_message();
    EXPECT_EQ(exact(row->get_value_at(2)), std::string("\0\x01\xFF", 3));
    EXPECT_FALSE(s.grid->get_data_dirty());

    // The new value is put into the row before the cell is made current, so the viewer finds it
    // there. The wait then covers the decoding, and callers can look at the result straight away.
    const auto show = [&](const PictureBytes& bytes) {
        row->set_value_at(2, std::make_shared<ValueBlob>(bytes));
        s.grid->set_current_cell(row, 2);
        run_main_loop_until([&] { return viewer->get_showing() != "loading"; });
    };
    show(Tavrin::TestSupport::noise_png(40));
    EXPECT_EQ(viewer->get_showing(), "picture");
    EXPECT_EQ(viewer->get_paintable()->get_intrinsic_width(), 40);
    EXPECT_FALSE(viewer->get_paintable()->is_animated());

    show(Tavrin::TestSupport::animated_gif(3, 2));
    EXPECT_EQ(viewer->get_showing(), "picture");
    EXPECT_EQ(viewer->get_paintable()->get_intrinsic_width(), 2);
    ASSERT_TRUE(viewer->get_paintable()->is_animated());
    // Frames advance while the main loop runs, so it has to turn for the count to grow. More than
    // three may have been shown by the time it is read, hence the comparison with at least three.
    run_main_loop_until([&] { return viewer->get_paintable()->get_frames_shown() >= 3; }, std::chrono::seconds(5));
    EXPECT_GE(viewer->get_paintable()->get_frames_shown(), 3u);
    Tavrin::TestSupport::save_screenshot(GTK_WIDGET(s.window.gobj()), "screenshots/cellviewer-image.png");

    // A still picture stops the animation.
    show(Tavrin::TestSupport::noise_png(8));
    EXPECT_FALSE(viewer->get_paintable()->is_animated());
    const unsigned frames = viewer->get_paintable()->get_frames_shown();
    // The condition is never true, so this simply lets the loop run for 100 ms, in which an
    // animation still going could add to the count.
    run_main_loop_until([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(viewer->get_paintable()->get_frames_shown(), frames);

    // Text and NULL cells show the missing-picture icon without a message.
    for (int column : {1, 3}) {
        // The second row is NULL in both columns. There is nothing to decode, so the page is
        // checked at once, without running the loop.
        s.grid->set_current_cell(s.grid->get_collator()->row_at(1), column);
        EXPECT_EQ(viewer->get_showing(), "missing");
        EXPECT_EQ(viewer->get_message(), "");
    }
}

// For each payload: import into the cell, write the row with the generated UPDATE, load the table
// again, compare, and export from the reloaded row. The single row starts as NULL, so the first
// import fills a NULL and the later ones replace bytes.
TEST(CellViewerUi, PicturesAndBytesRoundTripThroughABlobColumn) {
    TAVRIN_REQUIRE_SERVER(server);
    auto setting = ServerSetting::create_with_provider("MariaDB");
    setting->set_host(server.host);
    setting->set_port(static_cast<std::uint16_t>(server.port));
    setting->set_username(server.user);
    setting->set_password(server.password);
    auto provider = Tavrin::Providers::Support::MariaDBProvider::create();
    provider->open(setting, "");
    // A name of its own keeps test runs on the same server apart; the schema is dropped at the
    // end.
    const std::string schema = Tavrin::TestSupport::unique_schema_name();
    provider->execute_affect("CREATE SCHEMA `" + schema + "`");
    provider->execute_affect("USE `" + schema + "`");
    provider->execute_affect("CREATE TABLE t (id INT PRIMARY KEY, data LONGBLOB)");
    provider->execute_affect("INSERT INTO t VALUES (1, NULL)");
    // The SQL mode decides whether a backslash escapes inside a string literal. It is read from
    // the session that will run the updates, so the generated literals are written by the rules
    // that session reads them with.
    const std::string escapes_mode = provider->execute_scalar("SELECT @@SESSION.sql_mode")->to_string();
    const auto escapes = Tavrin::Verdane::Helpers::Sql::escapes_of_mode(escapes_mode);

    TempDir dir;
    const PictureBytes png = Tavrin::TestSupport::noise_png(1300); // about 5 MB
    // Noise hardly compresses, which keeps the file large. The check makes sure this payload stays
    // big enough for work done on the main loop to show up as a stall.
    ASSERT_GT(png.size(), 5'000'000u);
    PictureBytes binary(1500);
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<std::uint8_t>(i % 5 == 0 ? 0 : i * 13);
    const struct {
        const char* what;
        PictureBytes bytes;
    } payloads[] = {{"5 MB PNG", png}, {"animated GIF", Tavrin::TestSupport::animated_gif(4, 5)}, {"bytes with NUL", binary}};

    Shown s(true, provider->execute_model("SELECT * FROM t"));
    Tavrin::TestSupport::StallProbe probe;
    for (const auto& p : payloads) {
        SCOPED_TRACE(p.what);
        show_cell(s, "image", 0, 1);
        auto& panel = s.grid->get_cell_viewer();
        auto row = s.grid->get_collator()->row_at(0);
        write_file(dir.path / "in", as_string(p.bytes));
        // Writing the input file, and the SQL of the round before, block the main loop by design.
        // Resetting here leaves them out, so what is measured is the import and the decoding.
        probe.reset();
        panel.import_from((dir.path / "in").string());
        // import_from takes no callback here, so the dirty flag tells when the value has arrived.
        // It works in later rounds because the grid is reset and loaded again at the end of each
        // save.
        run_main_loop_until([&] { return s.grid->get_data_dirty(); }, std::chrono::seconds(20));
        auto* viewer = dynamic_cast<ImageViewer*>(panel.get_viewer("image"));
        run_main_loop_until([&] { return viewer->get_showing() != "loading"; }, std::chrono::seconds(20));
        EXPECT_LT(probe.longest().count(), 100);
        EXPECT_EQ(exact(row->get_value_at(1)), as_string(p.bytes));
        EXPECT_EQ(viewer->get_showing(), std::string(p.what) == "bytes with NUL" ? "missing" : "picture") << viewer->get_message();

        // The owner saves the row as the grid marked it, and reads it back.
        const auto& columns = s.grid->get_model()->get_columns();
        // The statement is built from the edited row paired with the row as loaded, and finds its
        // record by the key column "id". This has to come before the discard, which gives up the
        // edits.
        provider->execute_affect(Copying::as_sql_update(schema, "t", columns, {{row, s.grid->get_loaded(row)}}, {"id"}, escapes));
        s.grid->discard();
        s.grid->load(provider->execute_model("SELECT * FROM t"));
        auto stored = s.grid->get_collator()->row_at(0);
        EXPECT_EQ(exact(stored->get_value_at(1)), as_string(p.bytes));

        // Exported from the reloaded row: the same bytes again.
        show_cell(s, "image", 0, 1);
        const auto out = dir.path / "out";
        // The wait below takes a file of the right size as the sign of progress, so a file left by
        // the round before must not be there.
        std::filesystem::remove(out);
        panel.export_to(out.string());
        run_main_loop_until([&] {
            // With an error code, the file functions report a file that is not there yet as a
            // plain false or a size that does not match, instead of throwing out of the wait.
            std::error_code ec;
            return std::filesystem::exists(out, ec) && std::filesystem::file_size(out, ec) == p.bytes.size();
        }, std::chrono::seconds(20));
        // The full size alone does not say that the export has finished; the pointer going back
        // from its busy shape does, and the file is read after that.
        run_main_loop_until([&] { return s.window.get_cursor() && s.window.get_cursor()->get_name() == "default"; });
        EXPECT_EQ(read_file(out), as_string(p.bytes));
    }
    // NULL reaches the server as SQL NULL.
    show_cell(s, "image", 0, 1);
    g_signal_emit_by_name(s.grid->get_cell_viewer().get_button("btn_null").gobj(), "clicked");
    auto row = s.grid->get_collator()->row_at(0);
    provider->execute_affect(Copying::as_sql_update(schema, "t", s.grid->get_model()->get_columns(),
                                                    {{row, s.grid->get_loaded(row)}}, {"id"}, escapes));
    // IS NULL gives 1 for a real NULL and 0 for an empty value, so an empty string sent in its
    // place would be noticed.
    EXPECT_EQ(provider->execute_scalar("SELECT data IS NULL FROM t WHERE id = 1")->to_string(), "1");
    provider->execute_affect("DROP SCHEMA `" + schema + "`");
}

// A cell of 10 MiB of text shows its beginning, and the grid loads and scrolls without a stall;
// the whole value is what the viewer shows and a copy takes, and a cell showing a beginning is not
// edited in place (that would store the beginning alone).
TEST(CellViewerUi, AHugeTextCellShowsItsBeginningWhileViewerAndCopiesHaveItWhole) {
    std::string huge;
    huge.reserve(10u << 20);
    // A line is at most 27 bytes here, and the loop stops within 32 bytes of 10 MiB, so the last
    // line still fits the reserved space and the string does not have to be moved.
    for (int i = 0; huge.size() < (10u << 20) - 32; ++i) huge += "line " + std::to_string(i) + " of a long text\n";
    auto t = TableModel::create();
    const DataType types[] = {DataType::Int32, DataType::String};
    t->get_columns().push_back(ColumnModel::create_full("id", types[0]));
    t->get_columns().push_back(ColumnModel::create_full("body", types[1]));
    const std::size_t count = 120;
    for (std::size_t i = 0; i < count; ++i) {
        // Six of the 120 rows, 0, 20 and so on up to 100, hold the huge text. The others are
        // short, so both kinds come into view while scrolling.
        const std::string id = std::to_string(i), body = i % 20 == 0 ? huge : "short " + id;
        const std::optional<std::string_view> fields[] = {id, body};
        t->push_fields(types, fields, 2);
    }

    Tavrin::TestSupport::init_gtk();
    // Started after the table is filled and before the grid is made, so it times loading, drawing
    // and scrolling but not the building of the test data.
    Tavrin::TestSupport::StallProbe probe;
    Shown s(true, t);
    GtkWidget* list = gtk_widget_get_first_child(GTK_WIDGET(s.grid->get_grid()->gobj()));
    while (list && !GTK_IS_LIST_VIEW(list)) list = gtk_widget_get_next_sibling(list);
    ASSERT_NE(list, nullptr);
    // The last row is short, and rows 0 and 60 are huge. Ending on row 0 leaves the first two rows
    // with widgets, which the checks below need.
    for (guint place : {guint(count - 1), 0u, guint(count / 2), 0u}) {
        gtk_widget_activate_action(list, "list.scroll-to-item", "u", place);
        ASSERT_TRUE(run_main_loop_until([&] { return s.label(place, 1) != nullptr; })) << place;
    }
    EXPECT_LT(probe.longest().count(), 100);

    GridCell* cell = s.label(0, 1);
    ASSERT_NE(cell, nullptr);
    // The text is plain ASCII, so cutting it by bytes here gives the same place as cutting by
    // characters.
    EXPECT_EQ(cell->get_text().raw(), huge.substr(0, IGridable::preview_chars) + "…");
    EXPECT_TRUE(cell->get_cut());
    ASSERT_NE(s.label(1, 1), nullptr);
    EXPECT_EQ(s.label(1, 1)->get_text().raw(), "short 1");
    EXPECT_FALSE(s.label(1, 1)->get_cut());
    cell->start_editing();
    EXPECT_FALSE(cell->get_editing());
    EXPECT_EQ(s.grid->get_collator()->row_at(0)->get_version(), DataVersion::Initial);

    auto primary = s.grid->get_primary_clipboard();
    // A known text goes in first, so that whatever the clipboard held before cannot pass for the
    // copy.
    primary->set_text("sentinel");
    s.grid->set_current_cell(s.grid->get_collator()->row_at(0), 1);
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(s.grid->gobj()), "datagrid.copy_directly", nullptr));
    const std::string copied = Tavrin::TestSupport::clipboard_text(primary);
    EXPECT_EQ(copied.size(), huge.size());
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts of 10 MiB on a
    // failure. The sizes above give a readable hint instead.
    EXPECT_TRUE(copied == huge);

    show_cell(s, "text", 0, 1);
    auto* viewer = dynamic_cast<TextViewer*>(s.grid->get_cell_viewer().get_viewer("text"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->get_text() == huge);
}
