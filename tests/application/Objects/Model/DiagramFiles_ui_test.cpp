// The diagram's file commands and the model dialogs in a real window: a model saved, closed,
// opened and saved again keeps its document byte for byte and its pictures; a failed open or save
// leaves the diagram as it was; the dialogs' suffixes and the question before replacing a file;
// and the main loop while the 500-table model is saved and opened.
#include "application/Objects/Model/ModelArchive.hpp"
#include "application/Objects/Model/Canvas.hpp"
#include "application/Objects/Model/Diagram.hpp"
#include "application/Objects/Model/ModelHelper.hpp"
#include "application/Objects/Model/Nodes/Entity.hpp"
#include "application/Objects/Model/Nodes/Line.hpp"
#include "application/Objects/Model/Nodes/Simple.hpp"
#include "application/Objects/Model/Serialization.hpp"
#include "tests/application/Objects/Model/DiagramWindow.hpp"
#include "tests/application/Objects/Model/ModelDocument.hpp"
#include "tests/support/Gtk.hpp"
#include "tests/support/StallProbe.hpp"
#include "tests/support/TempDir.hpp"

#include <gdkmm/pixbuf.h>
#include <glibmm/fileutils.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <optional>

namespace TS = Tavrin::TestSupport;
namespace fs = std::filesystem;
using namespace Tavrin::Model;

namespace {

// A diagram in a shown window; its answers and "file-changed" recorded.
struct FileWindow : TS::DiagramWindow {
    // Paths in the order the diagram announced them: a save adds the path saved to, and closing a
    // diagram that has a file adds an empty string.
    std::vector<std::string> files_changed;

    // The handler writes through this, so a FileWindow has to stay where it was built. It is
    // connected before the window is shown, so no announcement is missed.
    FileWindow() : DiagramWindow(480, 360) {
        diagram->signal_file_changed().connect([this](const std::string& path) { files_changed.push_back(path); });
        show();
    }
    // Closes in the destructor body, while files_changed, which the handler writes to, still
    // exists. It also releases the file, so a window in an inner block frees its model for the
    // next window.
    ~FileWindow() { diagram->close(); }
    NodeList& nodes() { return *diagram->get_nodes(); }
    CanvasHost* host() { return diagram->get_canvas()->host(); }

    // Runs a command to its end; its answer.
    std::optional<bool> run(const std::function<void(std::function<void(bool)>)>& command) {
        // Stays empty until the command calls back, which may happen only as the main loop turns.
        // After sixty seconds without an answer it is returned empty, which equals neither true
        // nor false, so a command that hangs fails a test expecting either.
        std::optional<bool> answer;
        command([&answer](bool ok) { answer = ok; });
        TS::run_main_loop_until([&] { return answer.has_value(); }, std::chrono::seconds(60));
        return answer;
    }
    std::optional<bool> save(const std::string& path) {
        return run([&](auto done) { diagram->save_to_file(path, done); });
    }
    std::optional<bool> open(const std::string& path) {
        return run([&](auto done) { diagram->load_from_file(path, done); });
    }
    // Reads the document from the archive's plain content file on disk, not from the packed model,
    // so it must be called before the diagram is closed and its folder goes away.
    std::string content() const { return Glib::file_get_contents(diagram->get_archive()->get_content_file()); }
};

// True for a list without images as well. It says only that no load is under way, not that one
// succeeded, so the tests look at get_pixbuf() afterwards.
bool pictures_settled(const NodeList& nodes) {
    for (const auto& node : nodes)
        if (auto* image = dynamic_cast<Image*>(node.get()); image && image->is_loading()) return false;
    return true;
}

// Null when no such dialog is visible; the GObject cast passes null through.
AdwMessageDialog* message() { return ADW_MESSAGE_DIALOG(TS::visible_window_of_type(ADW_TYPE_MESSAGE_DIALOG)); }

// The text of the alert shown (heading and body), after waiting for it; the alert is closed.
std::string take_message() {
    // If no alert comes in ten seconds the text returned is empty, and the caller's search for the
    // expected words then fails.
    TS::run_main_loop_until([] { return message() != nullptr; }, std::chrono::seconds(10));
    AdwMessageDialog* shown = message();
    if (!shown) return {};
    // Either text may be null, which a std::string can't be built from, so null becomes an empty
    // part.
    std::string text = adw_message_dialog_get_heading(shown) ? adw_message_dialog_get_heading(shown) : "";
    text += "|";
    text += adw_message_dialog_get_body(shown) ? adw_message_dialog_get_body(shown) : "";
    gtk_window_destroy(GTK_WINDOW(shown));
    // Waits until the alert is really gone, so that the next call can't read the same one again.
    TS::run_main_loop_until([] { return message() == nullptr; });
    return text;
}

// A missing file gives an empty string instead of the exception Glib would throw, so the
// comparison with the expected header fails and names the case. A file shorter than `bytes` gives
// all it has.
std::string head(const std::string& path, std::size_t bytes) {
    if (!fs::exists(path)) return {};
    return Glib::file_get_contents(path).substr(0, bytes);
}

} // namespace

// Three windows take turns: the first saves, the second opens that file, saves it again and saves
// it under a new name, and the third opens the copy. One picture lives in a file of its own, the
// other only in memory, so both ways of storing are covered.
TEST(DiagramFiles, SaveCloseOpenSaveKeepsTheDocumentAndBothPictures) {
    FileWindow first;
    TS::TempDir dir("tavrin-diagram-files");
    const std::string picture = dir.file("picture.png");
    // This picture is 3 pixels wide and the pasted one 5; the widths tell them apart after
    // loading.
    auto file_picture = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, false, 8, 3, 2);
    file_picture->fill(0x336699ff);
    file_picture->save(picture, "png");
    for (auto& node : TS::every_kind(first.host(), picture)) first.nodes().push_back(node);
    // The cast is unchecked and holds because the factory was asked for an image.
    auto pasted = std::static_pointer_cast<Image>(factory_model(NodeKind::image));
    // Placed at x 2000, far beyond the 480 the window was made with, so that the width checks
    // below can only pass if the canvas grew.
    pasted->initialize(first.host(), 2000, 700);
    auto pasted_picture = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, 5, 4);
    pasted_picture->fill(0xff000080);
    // Set straight from memory: the node has no file behind it, so saving has to put the picture
    // into the model itself.
    pasted->set_pixbuf(pasted_picture);
    first.nodes().push_back(pasted);
    // Pictures load while the main loop runs, so saving waits for them to settle.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return pictures_settled(first.nodes()); }));

    const std::string model = dir.file("shop.tvm");
    ASSERT_EQ(first.save(model), true);
    EXPECT_EQ(first.diagram->filename(), model);
    EXPECT_EQ(first.files_changed, std::vector<std::string>{model});
    // rfind with position 0 matches only at the start, so this asks whether the name begins with
    // "Images/". Saving gave the pasted picture that name within the model.
    EXPECT_EQ(pasted->get_filename().rfind("Images/", 0), 0u);
    // Taken before close(), after which the content file goes away with the archive's folder.
    const std::string document = first.content();
    first.diagram->close();
    // The announcement of the close may come on a later turn of the main loop: the first entry is
    // the save, the second the close.
    TS::run_main_loop_until([&] { return first.files_changed.size() == 2; });
    EXPECT_EQ(first.diagram->filename(), "");
    EXPECT_EQ(first.files_changed.back(), "");
    // The folder beside the model can outlast close() for a while, so the test waits for it to go
    // before opening the same model in another window.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !fs::exists(dir.path / ".~lock.tavrin.shop.tvm"); }));

    FileWindow second;
    ASSERT_EQ(second.open(model), true);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return pictures_settled(second.nodes()); }));
    // Closing leaves the node list in place, so the first window can still be counted here.
    ASSERT_EQ(second.nodes().size(), first.nodes().size());
    // The canvas grew to the farthest node.
    int width = 0, height = 0;
    second.diagram->get_canvas()->get_size_request(width, height);
    EXPECT_GE(width, 2000 + 150 + 50);
    // Looks at the last node only: the pasted picture was added last, and loading keeps the order.
    for (std::size_t i : {second.nodes().size() - 1}) {
        auto* image = dynamic_cast<Image*>(second.nodes()[i].get());
        ASSERT_TRUE(image && image->get_pixbuf());
        EXPECT_EQ(image->get_pixbuf()->get_width(), 5);
    }
    int with_file = 0;
    // The picture from a file keeps the path it was given, so it is found by that path and not
    // under "Images/".
    for (const auto& node : second.nodes())
        if (auto* image = dynamic_cast<Image*>(node.get()); image && image->get_filename() == picture) {
            ASSERT_TRUE(image->get_pixbuf());
            EXPECT_EQ(image->get_pixbuf()->get_width(), 3);
            ++with_file;
        }
    // Without this count the loop would pass without checking anything if no node carried the
    // path.
    EXPECT_EQ(with_file, 1);
    ASSERT_EQ(second.save(model), true);
    // Compares the text written by the second window with that of the first, so a value lost or
    // reformatted on loading shows up here.
    EXPECT_EQ(second.content(), document);

    // Saved under a new name, the pasted picture goes along; the old file's folder goes away.
    const std::string copy = dir.file("copy.tvm");
    ASSERT_EQ(second.save(copy), true);
    EXPECT_EQ(second.diagram->filename(), copy);
    // Saving under the new name moves the diagram to copy.tvm, so the folder of shop.tvm is no
    // longer needed although the window stays open.
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !fs::exists(dir.path / ".~lock.tavrin.shop.tvm"); }));
    second.diagram->close();
    // A smaller model opened afterwards leaves the canvas as wide as it was.
    const std::string small = dir.file("small.tvm");
    {
        // The block ends this window, and with it closes small.tvm, before the third window opens
        // that file.
        FileWindow other;
        auto note = factory_model(NodeKind::note);
        note->initialize(other.host(), 10, 10);
        other.nodes().push_back(note);
        ASSERT_EQ(other.save(small), true);
    }
    FileWindow third;
    ASSERT_EQ(third.open(copy), true);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return pictures_settled(third.nodes()); }));
    auto* carried = dynamic_cast<Image*>(third.nodes().back().get());
    ASSERT_TRUE(carried && carried->get_pixbuf());
    EXPECT_EQ(carried->get_pixbuf()->get_width(), 5);
    ASSERT_EQ(third.open(small), true);
    // One node, not the copy's nodes plus one: opening replaces what the window held.
    EXPECT_EQ(third.nodes().size(), 1u);
    int after = 0;
    third.diagram->get_canvas()->get_size_request(after, height);
    EXPECT_GE(after, 2000 + 150 + 50);
}

TEST(DiagramFiles, AFailedOpenOrSaveLeavesTheDiagramAsItWas) {
    FileWindow window;
    TS::TempDir dir("tavrin-diagram-fail");
    auto note = factory_model(NodeKind::note);
    note->initialize(window.host(), 10, 10);
    window.nodes().push_back(note);
    const std::string model = dir.file("kept.tvm");
    ASSERT_EQ(window.save(model), true);
    // A copy of the list, which shares the nodes. Comparing it later asks for the same node
    // objects in the same order, not merely for equal contents.
    const NodeList before = window.nodes();

    Glib::file_set_contents(dir.file("text.tvm"), "not a model");
    // Lives to the end of the test, so held.tvm stays open in another diagram throughout.
    FileWindow holder;
    const std::string held = dir.file("held.tvm");
    ASSERT_EQ(holder.save(held), true);
    {
        // A model whose document does not parse.
        FileWindow writer;
        ASSERT_EQ(writer.save(dir.file("broken.tvm")), true);
        // Cuts the document off in the middle of an array and packs it again: the archive can be
        // read, but its JSON can't.
        Glib::file_set_contents(writer.diagram->get_archive()->get_content_file(), "{\"nodes\": [1, ");
        writer.diagram->get_archive()->save_archive();
    }
    struct Case {
        // The path to open, and a part of the alert that tells this failure from the others. For
        // the broken document it is only the common heading, so the parser's own words are not
        // pinned down.
        std::string path;
        const char* said;
    };
    // The last case is the model this very window has open; it is refused like one held by another
    // diagram.
    for (const Case& c : {Case{dir.file("missing/none.tvm"), "does not exist"}, Case{dir.file("text.tvm"), "not a ZIP"},
                          Case{dir.file("broken.tvm"), "Failed to load model: "}, Case{held, "already open"},
                          Case{model, "already open"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(window.open(c.path), false);
        // Also clears the alert away, so each pass reads its own.
        const std::string said = take_message();
        EXPECT_NE(said.find("Failed to load model: "), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(window.nodes(), before);
        EXPECT_EQ(window.diagram->filename(), model);
    }
    // Nothing was made for the missing file, and the other diagram's folder is still there.
    EXPECT_FALSE(fs::exists(dir.path / "missing"));
    EXPECT_TRUE(fs::exists(dir.path / ".~lock.tavrin.held.tvm"));
    EXPECT_TRUE(fs::exists(holder.diagram->get_archive()->get_content_file()));

    // A save under the name another diagram holds keeps the binding it had.
    EXPECT_EQ(window.save(held), false);
    EXPECT_NE(take_message().find("Failed to save model: "), std::string::npos);
    EXPECT_EQ(window.diagram->filename(), model);
    // The failed save did not spoil the binding: the diagram can still write to its own file.
    EXPECT_EQ(window.save(model), true);
    // Two entries for the two saves that succeeded, the one at the start and the one just above.
    // The failed opens and the failed save announced nothing.
    EXPECT_EQ(window.files_changed, (std::vector<std::string>{model, model}));
}

namespace {

// The model dialogs over a diagram, answered as a user would.
struct DialogWindow : FileWindow {
    // A member and not a local, because start() returns while the dialog is still open and the
    // answer comes later.
    std::optional<bool> answer;
    TS::TempDir dir{"tavrin-model-dialogs"};
    // Set before the constructor body changes the folder, so it holds the folder to go back to.
    const fs::path was = fs::current_path();

    DialogWindow() { fs::current_path(dir.path); }
    // Runs before the destructor of dir, so the program has left the temporary folder by then.
    ~DialogWindow() { fs::current_path(was); }

    GtkWindow* chooser() {
        GtkWindow* shown = nullptr;
        // The assignment inside the condition both keeps the window and tests it. After ten
        // seconds without a chooser the result is null, which the callers assert on.
        TS::run_main_loop_until([&] { return (shown = TS::visible_window_of_type(GTK_TYPE_FILE_CHOOSER_DIALOG)); },
                                std::chrono::seconds(10));
        return shown;
    }
    void start(void (*dialog)(Gtk::Window&, Diagram&, std::function<void(bool)>)) {
        // Drops the answer of the dialog before, which finished() would otherwise return at once.
        answer.reset();
        dialog(*window, *diagram, [this](bool ok) { answer = ok; });
    }
    // Types `name` in `folder` under the filter at `filter` and accepts.
    void choose(GtkWindow* shown, const fs::path& folder, const std::string& name, int filter = 0) {
        // ASSERT_TRUE leaves by a plain return, so choose() has to return void; the caller goes on
        // and fails on its own expectations.
        ASSERT_TRUE(shown);
        auto* files = GTK_FILE_CHOOSER(shown);
        GListModel* filters = gtk_file_chooser_get_filters(files);
        // The list model hands out a new reference for the item, and the chooser gives one for the
        // list, so both are released below.
        auto* chosen = static_cast<GtkFileFilter*>(g_list_model_get_item(filters, guint(filter)));
        gtk_file_chooser_set_filter(files, chosen);
        g_object_unref(chosen);
        g_object_unref(filters);
        // The dialogs start in the program's folder when they have no folder of their own: the
        // tests work there.
        const std::string expected = (folder / name).string();
        // Only the name is typed. `folder` is not given to the chooser; it serves to build the
        // path waited for.
        gtk_file_chooser_set_current_name(files, name.c_str());
        // The chooser may take some turns of the main loop before it reports the new path.
        // Accepting earlier could answer with another file or none, so the full path is compared
        // first.
        TS::run_main_loop_until([&] {
            GFile* file = gtk_file_chooser_get_file(files);
            char* path = file ? g_file_get_path(file) : nullptr;
            const bool ready = path && expected == path;
            g_free(path);
            if (file) g_object_unref(file);
            return ready;
        }, std::chrono::seconds(20));
        respond(shown, GTK_RESPONSE_ACCEPT);
    }
    // Returns only when no chooser is visible, so the next call of chooser() can't pick up the old
    // one.
    static void respond(GtkWindow* shown, int response) {
        // A dismissal as the window manager's close button makes it.
        if (response == GTK_RESPONSE_CANCEL) gtk_window_close(shown);
        else gtk_dialog_response(GTK_DIALOG(shown), response);
        TS::run_main_loop_until([] { return !TS::visible_window_of_type(GTK_TYPE_FILE_CHOOSER_DIALOG); });
    }
    std::optional<bool> finished() {
        TS::run_main_loop_until([&] { return answer.has_value(); }, std::chrono::seconds(60));
        return answer;
    }
    // Every name is followed by a bar, the last one too. The order is that of the indexes choose()
    // takes.
    static std::string filter_names(GtkWindow* shown) {
        GListModel* filters = gtk_file_chooser_get_filters(GTK_FILE_CHOOSER(shown));
        std::string names;
        for (guint i = 0; i < g_list_model_get_n_items(filters); ++i) {
            auto* filter = static_cast<GtkFileFilter*>(g_list_model_get_item(filters, i));
            names += gtk_file_filter_get_name(filter);
            names += "|";
            g_object_unref(filter);
        }
        g_object_unref(filters);
        return names;
    }
};

} // namespace

TEST(ModelDialogs, SaveAddsTheSuffixAndAsksBeforeReplacingWhatThatNames) {
    DialogWindow window;
    const TS::TempDir& dir = window.dir;
    auto note = factory_model(NodeKind::note);
    note->initialize(window.host(), 10, 10);
    window.nodes().push_back(note);

    window.start(&ModelHelper::save_model_to_file);
    GtkWindow* shown = window.chooser();
    ASSERT_TRUE(shown);
    EXPECT_STREQ(gtk_window_get_title(shown), "Save file");
    EXPECT_EQ(gtk_window_get_transient_for(shown), window.window->gobj());
    EXPECT_EQ(DialogWindow::filter_names(shown), "Tavrin model files|All files|");
    // The caller owns this string, and it can be null, hence the test before it is used and the
    // g_free after.
    char* proposed = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(shown));
    EXPECT_TRUE(proposed && g_str_has_suffix(proposed, ".tvm")) << (proposed ? proposed : "");
    g_free(proposed);
    window.choose(shown, dir.path, "shop");
    EXPECT_EQ(window.finished(), true);
    EXPECT_EQ(window.diagram->filename(), dir.file("shop.tvm"));
    EXPECT_TRUE(fs::exists(dir.path / "shop.tvm"));
    // Nothing may be left under the bare name typed.
    EXPECT_FALSE(fs::exists(dir.path / "shop"));
    // Unbinds the diagram, so that its file name is empty when the loop below begins.
    window.diagram->close();

    // "shop" again: the chooser knows of no "shop", so the question is ours.
    const auto stamp = fs::last_write_time(dir.path / "shop.tvm");
    // "Cancel" has to come first, since "Replace" writes the file and would change its time.
    for (const char* reply : {"Cancel", "Replace"}) {
        SCOPED_TRACE(reply);
        window.start(&ModelHelper::save_model_to_file);
        window.choose(window.chooser(), dir.path, "shop");
        ASSERT_TRUE(TS::run_main_loop_until([] { return message() != nullptr; }));
        TS::wait_for_frames(GTK_WIDGET(message()));
        GtkWidget* button = TS::find_button(GTK_WIDGET(message()), reply);
        ASSERT_TRUE(button);
        gtk_widget_activate(button);
        EXPECT_EQ(window.finished(), std::string(reply) == "Replace");
        // The diagram was closed before each pass, so after "Cancel" it still has no file, while
        // "Replace" binds it to shop.tvm.
        EXPECT_EQ(window.diagram->filename(), std::string(reply) == "Replace" ? dir.file("shop.tvm") : "");
        if (std::string(reply) == "Cancel") {
            EXPECT_EQ(fs::last_write_time(dir.path / "shop.tvm"), stamp);
        }
        window.diagram->close();
    }
    // A name in another case gets the suffix as well.
    window.start(&ModelHelper::save_model_to_file);
    // Filter 1 is "All files" here: the suffix is added under that filter as well.
    window.choose(window.chooser(), dir.path, "upper.TVM", 1);
    EXPECT_EQ(window.finished(), true);
    EXPECT_TRUE(fs::exists(dir.path / "upper.TVM.tvm"));
    window.diagram->close();

    // Dismissed, open and save answer false and change nothing.
    for (auto dialog : {&ModelHelper::save_model_to_file, &ModelHelper::load_model_from_file}) {
        // The diagram was closed just before, so an empty file name after each dismissal means
        // that nothing was bound.
        window.start(dialog);
        GtkWindow* cancelled = window.chooser();
        ASSERT_TRUE(cancelled);
        DialogWindow::respond(cancelled, GTK_RESPONSE_CANCEL);
        EXPECT_EQ(window.finished(), false);
        EXPECT_EQ(window.diagram->filename(), "");
    }
    window.start(&ModelHelper::load_model_from_file);
    shown = window.chooser();
    EXPECT_STREQ(gtk_window_get_title(shown), "Open file");
    EXPECT_EQ(DialogWindow::filter_names(shown), "Tavrin model files|All files|");
    GFile* file = g_file_new_for_path(dir.file("shop.tvm").c_str());
    gtk_file_chooser_set_file(GTK_FILE_CHOOSER(shown), file, nullptr);
    g_object_unref(file);
    TS::run_main_loop_until([&] {
        GFile* chosen = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(shown));
        if (chosen) g_object_unref(chosen);
        // The reference is already released; the pointer is only compared with null, never
        // followed.
        return chosen != nullptr;
    });
    DialogWindow::respond(shown, GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(window.finished(), true);
    EXPECT_EQ(window.diagram->filename(), dir.file("shop.tvm"));
    // The window still held its note from before, so one node shows that opening replaced the list
    // and did not add to it.
    EXPECT_EQ(window.nodes().size(), 1u);
}

TEST(ModelDialogs, ExportWritesTheFormatOfTheSuffixOrOfTheChosenFilter) {
    DialogWindow window;
    const TS::TempDir& dir = window.dir;
    auto table = factory_model(NodeKind::table);
    table->initialize(window.host(), 20, 20);
    table->set_name("orders");
    window.nodes().push_back(table);

    window.start(&ModelHelper::export_model_to_file);
    GtkWindow* shown = window.chooser();
    ASSERT_TRUE(shown);
    EXPECT_STREQ(gtk_window_get_title(shown), "Export model");
    // Here "All files" comes first, at index 0, where the model dialogs have it at 1.
    EXPECT_EQ(DialogWindow::filter_names(shown), "All files|SVG - Scalable Vector Graphics|"
                                                 "PNG - Portable Network Graphics|PDF - Portable Document Format|");
    DialogWindow::respond(shown, GTK_RESPONSE_CANCEL);
    EXPECT_EQ(window.finished(), false);

    struct Case {
        // The name typed, the filter chosen, the file that must appear and the bytes it must begin
        // with.
        const char* typed;
        int filter; // 0 All files, 1 SVG, 2 PNG, 3 PDF
        const char* written;
        const char* header;
    };
    // A known suffix wins over the filter: "c.pdf" under the PNG filter is written as PDF. Its
    // case does not matter and the name stays as typed, as "b.PNG" shows. Without a suffix the
    // filter decides: "d" under filter 1 becomes d.svg.
    for (const Case& c : {Case{"a.svg", 0, "a.svg", "<?xml"}, Case{"b.PNG", 0, "b.PNG", "\x89PNG"},
                          Case{"c.pdf", 2, "c.pdf", "%PDF"}, Case{"d", 1, "d.svg", "<?xml"},
                          Case{"e", 2, "e.png", "\x89PNG"}, Case{"f", 3, "f.pdf", "%PDF"}}) {
        SCOPED_TRACE(c.typed);
        window.start(&ModelHelper::export_model_to_file);
        window.choose(window.chooser(), dir.path, c.typed, c.filter);
        EXPECT_EQ(window.finished(), true);
        // Reads just as many bytes as the header has, so the two can be compared whole.
        EXPECT_EQ(head(dir.file(c.written), std::string(c.header).size()), c.header);
    }
    // A bare name under "All files" names no format: the user is asked for a suffix.
    window.start(&ModelHelper::export_model_to_file);
    window.choose(window.chooser(), dir.path, "g", 0);
    EXPECT_NE(take_message().find(".svg, .png or .pdf"), std::string::npos);
    EXPECT_EQ(window.finished(), false);
    EXPECT_FALSE(fs::exists(dir.path / "g"));
    // A bare name whose suffixed file exists asks first.
    window.start(&ModelHelper::export_model_to_file);
    // "e" under the PNG filter stands for e.png, which the loop above has written.
    window.choose(window.chooser(), dir.path, "e", 2);
    ASSERT_TRUE(TS::run_main_loop_until([] { return message() != nullptr; }));
    TS::wait_for_frames(GTK_WIDGET(message()));
    gtk_widget_activate(TS::find_button(GTK_WIDGET(message()), "Cancel"));
    EXPECT_EQ(window.finished(), false);
    // The diagram's own export says when it writes nothing.
    EXPECT_EQ(window.run([&](auto done) { window.diagram->export_to_file(dir.file("h.jpg"), done); }), false);
    EXPECT_NE(take_message().find("Failed to save the file: "), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path / "h.jpg"));
}

TEST(DiagramFiles, SavingAndOpeningFiveHundredTablesKeepsTheWindowTurning) {
    FileWindow window;
    TS::TempDir dir("tavrin-diagram-large");
    for (int t = 0; t < 500; ++t) {
        auto table = std::static_pointer_cast<Table>(factory_model(NodeKind::table));
        // Lays the tables out in 25 columns and 20 rows; the integer division picks the row. Table
        // 499 lands in column 24 and row 19, at 6240, 5700.
        table->initialize(window.host(), (t % 25) * 260.0, (t / 25) * 300.0);
        table->set_name("table_" + std::to_string(t));
        table->set_schema("shop");
        for (int c = 0; c < 20; ++c) table->append_column("column_" + std::to_string(c), "varchar(40)", c == 0, false);
        window.nodes().push_back(table);
    }
    for (int r = 0; r < 2000; ++r) {
        auto relation = std::static_pointer_cast<Relation>(factory_model(NodeKind::relation));
        relation->initialize(window.host(), r * 3.0, r * 2.0);
        relation->set_entity_source("table_" + std::to_string(r % 500));
        // The remainder keeps every name within table_0 to table_499: relation 100 leads from
        // table_100 to table_200, since 700 % 500 is 200. At each multiple of 250 both ends are
        // the same table, so relations to oneself are included.
        relation->set_entity_target("table_" + std::to_string(r * 7 % 500));
        relation->append_point(r * 3.0 + 100, r * 2.0 + 80);
        window.nodes().push_back(relation);
    }
    window.diagram->get_canvas()->queue_draw();
    // Lets the large model be drawn once before measuring, so that this drawing is not counted
    // against the save.
    TS::wait_for_frames(GTK_WIDGET(window.window->gobj()));
    const std::string model = dir.file("large.tvm");
    // The text the opened model must give again, taken before saving.
    const std::string expected = Serialization::document_text(window.nodes());

    // Created only now, so building the nodes is not measured.
    TS::StallProbe probe;
    ASSERT_EQ(window.save(model), true);
    EXPECT_LT(probe.longest().count(), 100) << "saving";
    window.diagram->close();

    FileWindow other;
    // Leaves out the closing of the first diagram and the making of the second window, so the next
    // figure covers only the opening.
    probe.reset();
    ASSERT_EQ(other.open(model), true);
    // Waiting for frames before the probe is read counts the first drawing of the opened model as
    // part of opening.
    TS::wait_for_frames(GTK_WIDGET(other.window->gobj()));
    EXPECT_LT(probe.longest().count(), 100) << "opening";
    // 500 tables and 2000 relations.
    ASSERT_EQ(other.nodes().size(), 2500u);
    EXPECT_EQ(Serialization::document_text(other.nodes()), expected);
}
