// The model file container: archives written here with every trick a hostile file may hold must
// write nothing outside the lock folder and nothing but plain folders and files inside it; saves
// replace the model file whole or not at all; round trips keep the document and the images.
#include "application/Archives/FileCollector.hpp"
#include "application/Objects/Model/ModelArchive.hpp"

#include "application/Objects/Model/Serialization.hpp"
#include "Providers/Contract/Error.hpp"
#include "tests/application/Objects/Model/ModelDocument.hpp"
#include "tests/application/Objects/Model/TestCanvas.hpp"
#include "tests/support/Files.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TempDir.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gdkmm/pixbuf.h>
#include <glibmm/fileutils.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace ModelArchiveTest {

using namespace Tavrin::Archives;
using Tavrin::Model::ModelArchive;
namespace TS = Tavrin::TestSupport;
namespace fs = std::filesystem;

namespace {

struct Entry {
    enum Kind { file, folder, symlink, hardlink } kind = file;
    std::string name;
    std::string data;       // a file's bytes, or a link's target
    int perm = 0644;
    std::size_t zeros = 0;  // this many zero bytes after data, written in pieces
    time_t mtime = 0;
};

// Writes the entries as a ZIP file, or as a gzipped tar (`tar`); sizes left out of the headers
// where the format allows, so only the bytes tell what an entry holds.
void write_archive(const std::string& path, const std::vector<Entry>& entries, bool tar = false) {
    archive* a = archive_write_new();
    if (tar) {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    } else {
        archive_write_set_format_zip(a);
    }
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK) << archive_error_string(a);
    const std::string zero_block(1 << 20, '\0');
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, e.perm);
        if (e.mtime) archive_entry_set_mtime(entry, e.mtime, 0);
        switch (e.kind) {
        case Entry::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            if (tar) archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size() + e.zeros));
            else archive_entry_unset_size(entry);
            break;
        case Entry::folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
        case Entry::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.data.c_str());
            break;
        case Entry::hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.data.c_str());
            archive_entry_set_size(entry, 0);
            break;
        }
        ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << e.name << ": " << archive_error_string(a);
        if (e.kind == Entry::file) {
            archive_write_data(a, e.data.data(), e.data.size());
            for (std::size_t left = e.zeros; left > 0;) {
                const std::size_t n = std::min(left, zero_block.size());
                archive_write_data(a, zero_block.data(), n);
                left -= n;
            }
        }
        archive_entry_free(entry);
    }
    ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
}

// The names of the entries of an archive, in order.
std::vector<std::string> entry_names(const std::string& path) {
    std::vector<std::string> names;
    archive* a = archive_read_new();
    archive_read_support_format_all(a);
    archive_read_support_filter_all(a);
    if (archive_read_open_filename(a, path.c_str(), 10240) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) names.push_back(archive_entry_pathname(entry));
    }
    archive_read_free(a);
    return names;
}

// Every path under `root`, relative to it, without following links.
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> paths;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        paths.insert(fs::relative(it->path(), root).string());
    return paths;
}

int mode_of(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & 07777);
}

void put_file(const fs::path& path, const std::string& data) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

// A model file under <temp>/models beside a folder "outside" that nothing may reach.
struct ModelFolder {
    TS::TempDir dir{"tavrin-archive"};
    fs::path models = dir.path / "models";
    fs::path outside = dir.path / "outside";
    fs::path model = models / "m.tvm";
    fs::path lock = models / ".~lock.tavrin.m.tvm";

    ModelFolder() {
        fs::create_directories(models);
        fs::create_directories(outside);
    }
    // Nothing but the model, its lock folder and the folder "outside", which stays empty.
    void expect_nothing_outside() const {
        std::set<std::string> beside;
        for (const auto& entry : fs::directory_iterator(models)) beside.insert(entry.path().filename().string());
        for (const auto& name : beside) EXPECT_TRUE(name == "m.tvm" || name == ".~lock.tavrin.m.tvm") << name;
        EXPECT_TRUE(tree(outside).empty());
        EXPECT_EQ(tree(dir.path).count("x"), 0u);
    }
};

// Bytes that do not compress.
std::string noise(std::size_t size) {
    std::string bytes(size, '\0');
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const auto value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

std::string error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const Tavrin::Error& e) {
        return e.what();
    }
    return {};
}

} // namespace

// What each hostile archive unpacks to: the files and folders the lock folder then holds, beside
// the layout every model gets, and the error when unpacking must stop.
TEST(ModelArchive, HostileArchivesWriteNothingOutsideTheLockFolder) {
    struct Case {
        std::string what;
        std::function<std::vector<Entry>(const ModelFolder&)> entries;
        std::set<std::string> holds; // besides Images, Thumbnails and content.json
        std::string error;           // part of the message; empty: no error
    };
    const std::vector<Case> cases = {
        {"a plain model", [](const ModelFolder&) {
             return std::vector<Entry>{{Entry::file, "content.json", "{}"}, {Entry::file, "Images/a.png", "png"}};
         }, {"Images/a.png"}, ""},
        {"\"..\" in names", [](const ModelFolder&) {
             return std::vector<Entry>{{Entry::file, "../x", "bad"}, {Entry::file, "Images/../../x", "bad"},
                                       {Entry::file, "../outside/x", "bad"}, {Entry::file, "ok", "good"}};
         }, {"ok"}, ""},
        {"absolute names", [](const ModelFolder& f) {
             return std::vector<Entry>{{Entry::file, (f.outside / "x").string(), "bad"},
                                       {Entry::file, "/x", "bad"}, {Entry::folder, (f.outside / "d").string(), ""}};
         }, {}, ""},
        {"a symbolic link, and a file through it", [](const ModelFolder& f) {
             return std::vector<Entry>{{Entry::symlink, "link", f.outside.string()}, {Entry::file, "link/x", "bad?"},
                                       {Entry::symlink, "abs", "/etc/passwd"}};
         }, {"link", "link/x"}, ""},
        {"a hard link", [](const ModelFolder&) {
             return std::vector<Entry>{{Entry::file, "content.json", "{}"}, {Entry::hardlink, "hard", "content.json"}};
         }, {"hard"}, ""}, // ZIP has no hard links: an empty file of its own
        {"a folder 0000 and files with odd modes", [](const ModelFolder&) {
             return std::vector<Entry>{{Entry::folder, "d", "", 0}, {Entry::file, "d/f", "x", 0},
                                       {Entry::file, "suid", "x", 06777}};
         }, {"d", "d/f", "suid"}, ""},
        {"20,000 entries", [](const ModelFolder&) {
             std::vector<Entry> many(20000, Entry{Entry::file, "same", "x"});
             return many;
         }, {}, "more than 10000 entries"},
        {"a gzipped tar named .tvm", [](const ModelFolder&) {
             return std::vector<Entry>{{Entry::file, "content.json", "{}"}};
         }, {}, "not a ZIP archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFolder folder;
        write_archive(folder.model.string(), c.entries(folder), c.what.find("tar") != std::string::npos);
        auto archive = ModelArchive::create(folder.model.string());
        archive->prepare();
        const std::string error = error_of([&] { archive->load(); });
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
            auto holds = c.holds;
            holds.insert({"Images", "Thumbnails", "content.json"});
            EXPECT_EQ(tree(folder.lock), holds);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        folder.expect_nothing_outside();
        // Nothing unpacked is a link, and modes are the fixed ones.
        for (const auto& path : tree(folder.lock)) {
            const auto full = folder.lock / path;
            EXPECT_FALSE(fs::is_symlink(full)) << path;
            EXPECT_EQ(fs::hard_link_count(full), fs::is_directory(full) ? fs::hard_link_count(full) : 1u) << path;
            EXPECT_EQ(mode_of(full), fs::is_directory(full) ? 0755 : 0644) << path;
        }
        archive->close();
        EXPECT_FALSE(fs::exists(folder.lock));
    }
}

TEST(ModelArchive, UnpackedFilesKeepNeitherTimesNorOwnersAndAreFresh) {
    ModelFolder folder;
    write_archive(folder.model.string(), {{Entry::file, "Images/old.png", "png", 0644, 0, 1000}});
    // A hard link planted in the lock folder by an earlier run must not carry the entry's bytes
    // to the file it links to.
    fs::create_directories(folder.lock / "Images");
    put_file(folder.outside / "victim", "victim");
    fs::create_hard_link(folder.outside / "victim", folder.lock / "Images" / "old.png");
    auto archive = ModelArchive::create(folder.model.string());
    archive->prepare();
    archive->load();
    struct stat info {};
    ASSERT_EQ(::stat((folder.lock / "Images" / "old.png").c_str(), &info), 0);
    EXPECT_NE(info.st_mtime, 1000);
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(info.st_nlink, 1u);
    EXPECT_EQ(Glib::file_get_contents((folder.outside / "victim").string()), "victim");
}

TEST(ModelArchive, ALeftLockFolderIsEmptiedAndALinkedOneRefused) {
    ModelFolder folder;
    write_archive(folder.model.string(), {{Entry::file, "content.json", "{}"}, {Entry::file, "Images/a.png", "a"}});
    // An earlier run left a stale file and a link where a folder of the model goes.
    put_file(folder.lock / "stale.txt", "old");
    fs::create_directory_symlink(folder.outside, folder.lock / "Images");
    {
        auto archive = ModelArchive::create(folder.model.string());
        archive->prepare();
        archive->load();
        EXPECT_EQ(tree(folder.lock), (std::set<std::string>{"Images", "Images/a.png", "Thumbnails", "content.json"}));
        EXPECT_TRUE(tree(folder.outside).empty());
        archive->close();
    }
    // The lock folder itself a link: refused, nothing written where it points.
    fs::create_directory_symlink(folder.outside, folder.lock);
    auto archive = ModelArchive::create(folder.model.string());
    EXPECT_NE(error_of([&] { archive->prepare(); }), "");
    EXPECT_NE(error_of([&] { archive->load(); }), "");
    EXPECT_TRUE(tree(folder.outside).empty());
    archive->close();
    EXPECT_TRUE(fs::is_directory(folder.outside));
}

TEST(ModelArchive, AZipBombStopsAtTheLimitCountedFromBytesWritten) {
    ModelFolder folder;
    // Sizes are left out of the local headers: only the bytes tell. Two entries each under the
    // limit pass it together.
    write_archive(folder.model.string(), {{Entry::file, "a", "", 0644, 3u << 20}, {Entry::file, "b", "", 0644, 3u << 20}});
    EXPECT_LT(fs::file_size(folder.model), 100u * 1024);
    auto archive = ModelArchive::create(folder.model.string());
    archive->set_limits({10000, 4u << 20});
    archive->prepare();
    const std::string error = error_of([&] { archive->load(); });
    EXPECT_NE(error.find("more than 4 MiB"), std::string::npos) << error;
    std::uint64_t total = 0;
    for (const auto& path : tree(folder.lock)) {
        if (fs::is_regular_file(folder.lock / path)) total += fs::file_size(folder.lock / path);
    }
    EXPECT_LE(total, 4u << 20);
    folder.expect_nothing_outside();
}

TEST(ModelArchive, DefaultLimitsAreTenThousandEntriesAndOneGibibyte) {
    ArchiveBase archive("/tmp/m.tvm");
    EXPECT_EQ(archive.get_limits().entries, 10000u);
    EXPECT_EQ(archive.get_limits().bytes, 1u << 30);
}

TEST(ModelArchive, MissingEmptyAndForeignFiles) {
    ModelFolder folder;
    auto archive = ModelArchive::create(folder.model.string());
    archive->prepare();
    const std::string error = error_of([&] { archive->load(); });
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(folder.model));
    archive->close();

    // An empty file is a model without a document yet.
    put_file(folder.model, "");
    archive->prepare();
    EXPECT_EQ(archive->load(), "");
    archive->close();

    for (const std::string& text : {std::string("plain text"), std::string("PK")}) {
        put_file(folder.model, text);
        archive->prepare();
        EXPECT_NE(error_of([&] { archive->load(); }).find("not a ZIP archive"), std::string::npos);
        archive->close();
    }
    // A ZIP cut short: an error, whatever was read before it stays inside the lock folder.
    write_archive(folder.model.string(), {{Entry::file, "content.json", noise(64u << 10)}, {Entry::file, "b", noise(64u << 10)}});
    fs::resize_file(folder.model, fs::file_size(folder.model) / 2);
    archive->prepare();
    EXPECT_NE(error_of([&] { archive->load(); }).find("Error"), std::string::npos);
    folder.expect_nothing_outside();
    archive->close();

    fs::remove(folder.model);
    fs::create_directory(folder.model);
    archive->prepare();
    EXPECT_NE(error_of([&] { archive->load(); }).find("no regular file"), std::string::npos);
    archive->close();
}

TEST(ModelArchive, FirstSaveHoldsTheDocumentAloneAndLeftoversDoNotMatter) {
    ModelFolder folder;
    put_file(folder.models / "m.tvm.tmp", "left by an older save");
    auto archive = ModelArchive::create(folder.model.string());
    archive->prepare();
    EXPECT_FALSE(fs::exists(folder.model)); // a model never saved has no file
    EXPECT_EQ(tree(folder.lock), (std::set<std::string>{"Images", "Thumbnails", "content.json"}));
    archive->save(Tavrin::Model::NodeList{});
    EXPECT_EQ(entry_names(folder.model.string()), std::vector<std::string>{"content.json"});
    EXPECT_EQ(mode_of(folder.model), 0644);
    // No temporary file stays.
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(folder.models)) beside.insert(entry.path().filename().string());
    EXPECT_EQ(beside, (std::set<std::string>{"m.tvm", "m.tvm.tmp", ".~lock.tavrin.m.tvm"}));

    // Links and special files in the lock folder are not packed; nested files are, by path.
    fs::create_symlink("/etc/passwd", folder.lock / "Images" / "passwd");
    ASSERT_EQ(::mkfifo((folder.lock / "fifo").c_str(), 0644), 0);
    put_file(folder.lock / "Images" / "a" / "b.png", "b");
    archive->save(std::string("{}"));
    EXPECT_EQ(entry_names(folder.model.string()), (std::vector<std::string>{"Images/a/b.png", "content.json"}));
    // The same folder packs into the same bytes.
    const std::string first = Glib::file_get_contents(folder.model.string());
    archive->save(std::string("{}"));
    EXPECT_EQ(Glib::file_get_contents(folder.model.string()), first);
    archive->close();
}

TEST(ModelArchive, CloseDeletesNestedFoldersButNothingALinkPointsAt) {
    ModelFolder folder;
    auto archive = ModelArchive::create(folder.model.string());
    archive->prepare();
    put_file(folder.lock / "Images" / "a" / "b" / "c.png", "c");
    put_file(folder.outside / "keep", "keep");
    fs::create_directory_symlink(folder.outside, folder.lock / "Images" / "a" / "out");
    archive->close();
    EXPECT_FALSE(fs::exists(folder.lock));
    EXPECT_TRUE(fs::exists(folder.outside / "keep"));
    EXPECT_FALSE(archive->is_opened());
    archive->close(); // nothing left: no error
}

// At the program's end a queued close never runs: every lock folder the process made and did not
// delete goes then, whether its container is still open or was dropped, and nothing else does.
TEST(ModelArchive, TheLockFoldersLeftAtTheEndAreDeletedAndNoOthers) {
    ModelFolder folder;
    const auto lock_of = [&](const char* name) { return folder.models / (std::string(".~lock.tavrin.") + name); };
    auto open = ModelArchive::create((folder.models / "open.tvm").string());
    open->prepare();
    put_file(lock_of("open.tvm") / "Images" / "a.png", "a");
    ModelArchive::create((folder.models / "dropped.tvm").string())->prepare();
    auto closed = ModelArchive::create((folder.models / "closed.tvm").string());
    closed->prepare();
    closed->close();
    // Another process's, and a link standing where a folder of ours was.
    fs::create_directories(lock_of("other.tvm"));
    auto linked = ModelArchive::create((folder.models / "linked.tvm").string());
    linked->prepare();
    fs::remove_all(lock_of("linked.tvm"));
    fs::create_directory_symlink(folder.outside, lock_of("linked.tvm"));
    put_file(folder.outside / "keep", "keep");

    ArchiveBase::clean_all_left();

    EXPECT_FALSE(fs::exists(lock_of("open.tvm")));
    EXPECT_FALSE(fs::exists(lock_of("dropped.tvm")));
    EXPECT_TRUE(fs::is_directory(lock_of("other.tvm")));
    EXPECT_TRUE(fs::is_symlink(lock_of("linked.tvm")));
    EXPECT_TRUE(fs::exists(folder.outside / "keep"));
    open->close(); // its queued close, should it run after all: nothing left, no error
}

TEST(ModelArchive, AModelOpenInOneContainerIsRefusedToASecond) {
    ModelFolder folder;
    auto first = ModelArchive::create(folder.model.string());
    first->prepare();
    auto second = ModelArchive::create(folder.model.string());
    const std::string error = error_of([&] { second->prepare(); });
    EXPECT_NE(error.find(folder.model.string()), std::string::npos) << error;
    EXPECT_NE(error.find("already open"), std::string::npos) << error;
    first->close();
    EXPECT_EQ(error_of([&] { second->prepare(); }), "");
    // A container dropped without close gives the file up too.
    second.reset();
    EXPECT_EQ(error_of([&] { ModelArchive::create(folder.model.string())->prepare(); }), "");
}

TEST(ModelArchive, ASaveThatFailsLeavesTheModelFileAsItWas) {
    ModelFolder folder;
    auto archive = ModelArchive::create(folder.model.string());
    archive->prepare();
    archive->save(std::string("{\"version\": 1}"));
    const std::string before = Glib::file_get_contents(folder.model.string());
    put_file(folder.lock / "Images" / "big.bin", noise(2u << 20));
    {
        TS::FullDisk full(1u << 20);
        EXPECT_NE(error_of([&] { archive->save(std::string("{\"version\": 2}")); }), "");
    }
    EXPECT_EQ(Glib::file_get_contents(folder.model.string()), before);
    std::size_t beside = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.models)) ++beside;
    EXPECT_EQ(beside, 2u); // the model and its lock folder: no temporary file stays
    archive->close();
}

TEST(ModelArchive, ASaveKilledWhilePackingLeavesTheOldFileByteForByte) {
    ModelFolder folder;
    auto archive = ModelArchive::create(folder.model.string());
    archive->prepare();
    archive->save(std::string("{\"old\": true}"));
    const std::string before = Glib::file_get_contents(folder.model.string());
    // Bytes that do not compress, so packing them takes a while.
    put_file(folder.lock / "Images" / "big.bin", noise(96u << 20));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            archive->save(std::string("{\"old\": false}"));
        } catch (...) {
        }
        ::_exit(0);
    }
    // Killed once the temporary file has bytes in it.
    const auto packing = [&] {
        for (const auto& entry : fs::directory_iterator(folder.models)) {
            const auto name = entry.path().filename().string();
            std::error_code error;
            if (name.rfind(".m.tvm.", 0) == 0 && fs::file_size(entry.path(), error) > 0) return true;
        }
        return false;
    };
    bool seen = false;
    for (int status = 0; !seen && ::waitpid(child, &status, WNOHANG) == 0;) seen = packing();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(seen) << "the save ended before it was seen packing";
    EXPECT_EQ(Glib::file_get_contents(folder.model.string()), before);
    // The next save is not disturbed by the temporary file the killed one left.
    archive->save(std::string("{}"));
    archive->close();
}

namespace {

// A canvas whose relative file names resolve in a model's lock folder, as the diagram's does.
struct ModelCanvas : TS::TestCanvas {
    std::shared_ptr<ModelArchive> archive;
    std::string resolve_file(const std::string& name) const override {
        return archive ? archive->resolve(name) : CanvasHost::resolve_file(name);
    }
};

bool pictures_settled(const Tavrin::Model::NodeList& nodes) {
    for (const auto& node : nodes) {
        if (auto* image = dynamic_cast<Tavrin::Model::Image*>(node.get()); image && image->is_loading()) return false;
    }
    return true;
}

} // namespace

TEST(ModelArchive, AModelWithAFileAndAPastedPictureSurvivesSaveCloseOpenSave) {
    using Tavrin::Model::Image;
    ModelFolder folder;
    ModelCanvas canvas;
    auto picture = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, false, 8, 3, 2);
    picture->fill(0x336699ff);
    const std::string source = (folder.outside / "picture.png").string();
    picture->save(source, "png");

    canvas.archive = ModelArchive::create(folder.model.string());
    auto& archive = canvas.archive;
    archive->prepare();
    archive->copy_file(source, archive->get_images_folder() + "/picture.png");
    EXPECT_EQ(archive->get_file_collector()->file_references(archive->get_images_folder() + "/picture.png"), 1);
    auto nodes = TS::every_kind(&canvas, source);
    const auto new_image = [] {
        return std::static_pointer_cast<Image>(Tavrin::Model::factory_model(Tavrin::Model::NodeKind::image));
    };
    auto kept = new_image();
    kept->initialize(&canvas, 400, 10);
    kept->set_filename("Images/picture.png");
    auto pasted = new_image();
    pasted->initialize(&canvas, 500, 10);
    auto pasted_picture = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, 5, 4);
    pasted_picture->fill(0xff000080);
    pasted->set_pixbuf(pasted_picture);
    nodes.push_back(kept);
    nodes.push_back(pasted);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return pictures_settled(nodes); }));
    ASSERT_TRUE(kept->get_pixbuf());

    archive->save(nodes);
    EXPECT_EQ(pasted->get_filename().rfind("Images/", 0), 0u);
    const std::string document = Glib::file_get_contents(archive->get_content_file());
    const auto names = entry_names(folder.model.string());
    EXPECT_EQ(names.size(), 3u); // content.json and the two pictures
    archive->close();
    EXPECT_FALSE(fs::exists(folder.lock));

    ModelCanvas other;
    other.archive = ModelArchive::create(folder.model.string());
    other.archive->prepare();
    Tavrin::Model::NodeList loaded;
    other.archive->load(loaded, &other);
    ASSERT_TRUE(TS::run_main_loop_until([&] { return pictures_settled(loaded); }));
    ASSERT_EQ(loaded.size(), nodes.size());
    EXPECT_EQ(Glib::file_get_contents(other.archive->get_images_folder() + "/picture.png"), Glib::file_get_contents(source));
    for (std::size_t i : {loaded.size() - 2, loaded.size() - 1}) {
        auto* image = dynamic_cast<Image*>(loaded[i].get());
        ASSERT_TRUE(image && image->get_pixbuf()) << i;
        EXPECT_EQ(image->get_pixbuf()->get_width(), i == loaded.size() - 1 ? 5 : 3);
    }
    other.archive->save(loaded);
    EXPECT_EQ(Glib::file_get_contents(other.archive->get_content_file()), document);
    EXPECT_EQ(entry_names(folder.model.string()), names);
    other.archive->close();
}

TEST(ModelArchive, RelativeImageNamesAreReadInsideTheModelOnly) {
    ModelFolder folder;
    ModelCanvas canvas;
    auto picture = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, false, 8, 3, 2);
    picture->save((folder.models / "beside.png").string(), "png");
    canvas.archive = ModelArchive::create(folder.model.string());
    canvas.archive->prepare();
    for (const std::string name : {"../beside.png", "beside.png"}) {
        auto image = std::make_shared<Tavrin::Model::Image>();
        image->initialize(&canvas, 0, 0);
        image->set_filename(name);
        ASSERT_TRUE(TS::run_main_loop_until([&] { return !image->is_loading(); }));
        EXPECT_FALSE(image->get_pixbuf()) << name;
    }
    // Without a model, a relative name is not read from the program's folder either.
    const auto was = fs::current_path();
    fs::current_path(folder.models);
    TS::TestCanvas bare;
    auto image = std::make_shared<Tavrin::Model::Image>();
    image->initialize(&bare, 0, 0);
    image->set_filename("beside.png");
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !image->is_loading(); }));
    EXPECT_FALSE(image->get_pixbuf());
    fs::current_path(was);
    canvas.archive->close();
}

TEST(ModelArchive, AsyncCallsRunInTheOrderStarted) {
    ModelFolder folder;
    auto first = ModelArchive::create(folder.model.string());
    std::vector<std::string> done;
    first->save_async("{\"a\": 1}", {}, [&](const auto& r) {
        ModelArchive::finish(r);
        done.push_back("save");
    });
    first->close_async([&](const auto& r) {
        ModelArchive::finish(r);
        done.push_back("close");
    });
    // The same file again, right away: the close before it has given it up by then.
    auto second = ModelArchive::create(folder.model.string());
    std::string text;
    second->load_async([&](const auto& r) {
        text = ModelArchive::load_finish(r);
        done.push_back("load");
    });
    ASSERT_TRUE(TS::run_main_loop_until([&] { return done.size() == 3; }));
    EXPECT_EQ(done, (std::vector<std::string>{"save", "close", "load"}));
    EXPECT_EQ(text, "{\"a\": 1}");
    std::string failure;
    ModelArchive::create((folder.models / "none.tvm").string())->load_async([&](const auto& r) {
        try {
            ModelArchive::load_finish(r);
        } catch (const Tavrin::Error& e) {
            failure = e.what();
        }
    });
    ASSERT_TRUE(TS::run_main_loop_until([&] { return !failure.empty(); }));
    EXPECT_NE(failure.find("none.tvm does not exist"), std::string::npos) << failure;
    second->close();
}

TEST(FileCollector, CountsAndMarksFilesByTheirPathInTheLockFolder) {
    ModelFolder folder;
    auto archive = ModelArchive::create(folder.model.string());
    archive->prepare();
    auto collector = archive->get_file_collector();
    const std::string image = (folder.lock / "Images" / "a.png").string();
    const std::string thumbnail = (folder.lock / "Thumbnails" / "a.png").string();
    put_file(image, "i");
    put_file(thumbnail, "t");

    collector->ref_file(image);
    collector->ref_file(image);
    collector->ref_file(thumbnail);
    EXPECT_EQ(collector->file_references(image), 2);
    EXPECT_EQ(collector->file_references(thumbnail), 1);
    collector->unref_file(image);
    EXPECT_FALSE(collector->is_marked_for_deletion(image));
    collector->unref_file(thumbnail);
    EXPECT_TRUE(collector->is_marked_for_deletion(thumbnail));
    EXPECT_FALSE(collector->is_marked_for_deletion(image)); // one name, two files
    collector->unref_file(thumbnail); // already 0: ignored
    EXPECT_EQ(collector->file_references(thumbnail), 0);
    collector->ref_file(thumbnail); // unmarks
    EXPECT_FALSE(collector->is_marked_for_deletion(thumbnail));
    collector->unref_file(thumbnail);

    // Only files inside the folder by whole path components are marked.
    const std::string sibling = folder.lock.string() + "x/a.png";
    const std::string escaping = (folder.lock / "Images" / ".." / ".." / "victim").string();
    for (const auto& path : {sibling, escaping, std::string("relative/a.png"), folder.lock.string()}) {
        collector->mark_for_deletion(path);
        EXPECT_FALSE(collector->is_marked_for_deletion(path)) << path;
    }
    put_file(folder.models / "victim", "v");

    // A marked file reached through a link planted in the lock folder stays where it is.
    fs::create_directory_symlink(folder.outside, folder.lock / "planted");
    put_file(folder.outside / "kept.png", "k");
    collector->mark_for_deletion((folder.lock / "planted" / "kept.png").string());

    archive->save(std::string("{}"));
    EXPECT_FALSE(fs::exists(thumbnail));
    EXPECT_TRUE(fs::exists(image));
    EXPECT_TRUE(fs::exists(folder.models / "victim"));
    EXPECT_TRUE(fs::exists(folder.outside / "kept.png"));
    fs::remove(folder.outside / "kept.png");
    EXPECT_EQ(entry_names(folder.model.string()), (std::vector<std::string>{"Images/a.png", "content.json"}));
    fs::remove(folder.models / "victim");
    archive->close();
}

TEST(ModelArchive, NamesResolveInsideTheLockFolderOnly) {
    ModelArchive archive("/m/x.tvm");
    EXPECT_EQ(archive.get_unarchived_location(), "/m/.~lock.tavrin.x.tvm");
    EXPECT_EQ(archive.resolve("Images/a.png"), "/m/.~lock.tavrin.x.tvm/Images/a.png");
    EXPECT_EQ(archive.resolve("/pictures/a.png"), "/pictures/a.png");
    EXPECT_EQ(archive.resolve("../a.png"), "");
    EXPECT_EQ(archive.resolve("Images/../../a.png"), "");
    EXPECT_EQ(archive.resolve("Images/..a.png"), "/m/.~lock.tavrin.x.tvm/Images/..a.png");
}

TEST(ModelArchive, TheDiagramsFormsKeepTheirPlaceInTheQueue) {
    ModelFolder folder;
    TS::TestCanvas canvas;
    Tavrin::Model::NodeList nodes;
    for (int copy = 0; copy < 120; ++copy) {
        for (auto& node : TS::every_kind(&canvas, "")) nodes.push_back(node);
    }
    // Large enough that the writer keeps its text in several pieces.
    const std::string expected = Tavrin::Model::Serialization::document_text(nodes);
    ASSERT_GT(expected.size(), 2u << 20);
    EXPECT_EQ(expected, Tavrin::Model::Serialization::build_json_object(nodes).dump(
                            4, ' ', false, nlohmann::ordered_json::error_handler_t::replace));

    auto archive = ModelArchive::create(folder.model.string());
    std::vector<std::string> done;
    // Written a node or so per turn; the close called after it still runs after it.
    archive->save_nodes_async(nodes, [&](std::exception_ptr error) {
        EXPECT_FALSE(error);
        done.push_back("save");
    }, std::chrono::milliseconds(0));
    archive->close_async([&](const auto& r) {
        ModelArchive::finish(r);
        done.push_back("close");
    });
    ASSERT_TRUE(TS::run_main_loop_until([&] { return done.size() == 2; }));
    EXPECT_EQ(done, (std::vector<std::string>{"save", "close"}));
    EXPECT_FALSE(fs::exists(folder.lock));

    auto again = ModelArchive::create(folder.model.string());
    Tavrin::Model::NodeList loaded;
    bool finished = false;
    again->load_nodes_async(&canvas, [&](Tavrin::Model::NodeList made, std::exception_ptr error) {
        EXPECT_FALSE(error);
        loaded = std::move(made);
        finished = true;
    }, std::chrono::milliseconds(0));
    ASSERT_TRUE(TS::run_main_loop_until([&] { return finished; }));
    EXPECT_EQ(loaded.size(), nodes.size());
    EXPECT_EQ(Tavrin::Model::Serialization::document_text(loaded), expected);

    // A document that does not parse reaches the caller as the failure, with no nodes.
    again->save(std::string("{\"nodes\": [1, "));
    finished = false;
    std::exception_ptr failure;
    again->load_nodes_async(&canvas, [&](Tavrin::Model::NodeList made, std::exception_ptr error) {
        EXPECT_TRUE(made.empty());
        failure = error;
        finished = true;
    });
    ASSERT_TRUE(TS::run_main_loop_until([&] { return finished; }));
    EXPECT_TRUE(failure);
    again->close();
}

} // namespace ModelArchiveTest
