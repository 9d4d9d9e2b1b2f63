// The layout file of a connection's tab: what it writes, what it reads back, and what it does with
// files it cannot use.
#include "core/Supports/Setting/WorkspaceLayout.hpp"

#include "tests/core/Supports/Setting/LogCapture.hpp"
#include "tests/core/Supports/Setting/SettingFiles.hpp"
#include "tests/support/Files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using Tavrin::TestSupport::LogCapture;
using Tavrin::Verdane::Supports::Setting::LayoutView;
using Tavrin::Verdane::Supports::Setting::WorkspaceLayout;
namespace fs = std::filesystem;

namespace {

class WorkspaceLayoutFile : public Tavrin::TestSupport::SettingFolder {
protected:
    static std::string read_text(const fs::path& file) { return read_path(file.string()); }
};

// Fills just the members that save() writes for the kind: a filename for File and Text, position
// and dirty for Text, and sql, page and line for Meta. The rest stays at the defaults, because a
// value that is not written would be missing after loading and the views would compare unequal.
LayoutView view_of(LayoutView::Kind kind, const std::string& title) {
    LayoutView v;
    v.kind = kind;
    v.view = "TavrinObjectsQueryView";
    v.icon = "tavrin-object-query";
    v.title = title;
    v.database = "db";
    v.schema = "db";
    v.content = "/tmp/AutoSave/tavrin-query-1214183005-1.sql";
    v.filename = kind == LayoutView::Kind::File || kind == LayoutView::Kind::Text ? "/home/u/a.sql" : "";
    if (kind == LayoutView::Kind::Text) v.position = 57, v.dirty = true;
    if (kind == LayoutView::Kind::Meta) v.sql = "SELECT 1", v.page = 2, v.line = 3;
    return v;
}

} // namespace

TEST_F(WorkspaceLayoutFile, EveryKindOfRecordSurvivesASaveAndALoadInTheFilesOwnForm) {
    // Two folder levels that do not exist yet, so save() has to create them.
    const fs::path file = fs::path(path("MariaDB")) / "Prod" / "layout.json";
    WorkspaceLayout layout(file.string());
    for (auto kind : {LayoutView::Kind::Work, LayoutView::Kind::File, LayoutView::Kind::Text, LayoutView::Kind::Meta})
        layout.get_views().push_back(view_of(kind, LayoutView::meta_name(kind)));
    ASSERT_TRUE(layout.save());

    const auto root = nlohmann::ordered_json::parse(read_text(file));
    ASSERT_EQ(root.size(), 1u);
    ASSERT_EQ(root["views"].size(), 4u);
    // One list for each record pushed above, in the same order. encoding is in none of them, since
    // view_of() does not set it.
    const std::vector<std::vector<std::string>> members = {
        {"meta", "view", "icon", "title", "database", "schema", "content"},
        {"meta", "view", "icon", "title", "database", "schema", "content", "filename"},
        {"meta", "view", "icon", "title", "database", "schema", "content", "filename", "position", "dirty"},
        {"meta", "view", "icon", "title", "database", "schema", "content", "sql", "page", "line"},
    };
    for (size_t i = 0; i < members.size(); ++i) {
        std::vector<std::string> names;
        // ordered_json iterates in file order, so the order of the members is compared too.
        for (auto it = root["views"][i].begin(); it != root["views"][i].end(); ++it) names.push_back(it.key());
        EXPECT_EQ(names, members[i]) << i;
    }
    EXPECT_EQ(root["views"][2]["position"], 57);
    EXPECT_EQ(root["views"][2]["dirty"], true);
    // The member is three levels deep, in the root, the array and the record, so it stands after 3
    // x 4 = 12 spaces.
    EXPECT_NE(read_text(file).find("\n            \"meta\""), std::string::npos) << "four spaces a level";

    WorkspaceLayout again(file.string());
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.get_views(), layout.get_views());
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.get_views().size(), 8u) << "loading appends";

    // A layout without views still writes the array, which keeps the file loadable: a bare {}
    // would be refused.
    WorkspaceLayout empty(path("empty.json"));
    ASSERT_TRUE(empty.save());
    EXPECT_EQ(nlohmann::ordered_json::parse(read_text(path("empty.json"))),
              nlohmann::ordered_json::parse(R"({"views": []})"));
    EXPECT_TRUE(empty.load());
    EXPECT_TRUE(empty.get_views().empty());
}

TEST_F(WorkspaceLayoutFile, FilesThatCannotBeUsedLoadNothingAndAreKeptAside) {
    struct Case {
        const char* name;
        const char* text;
        bool loads;
        size_t records;
        const char* warning; // part of a logged line, or none
        bool kept;           // moved aside by the next save
    };
    // Being refused and being kept aside are separate results: {} does not load, yet it is not
    // kept, while a file with one unknown record loads and is not kept either.
    const Case cases[] = {
        {"truncated", R"({"views": [{"meta": "TavrinContractsSettingsTextView", "view": )", false, 0,
         "Unable to parse the string", true},
        {"an array at the root", R"([{"meta": "TavrinContractsSettingsWorkView"}])", false, 0,
         "Load and get root object failed.", true},
        {"empty", "  \n", false, 0, "Load and get root object failed.", true},
        {"the empty object", "{}", false, 0, "Root object is empty object", false},
        {"other members only", R"({"other": 1})", true, 0, nullptr, false},
        {"an unknown record among good ones",
         R"({"views": [{"meta": "Bogus", "title": "x"}, 7, {"meta": "TavrinContractsSettingsWorkView", "title": "kept"}]})",
         true, 1, "Failed to new object: meta -> Bogus", false},
        {"members of the wrong type keep their defaults",
         R"({"views": [{"meta": "TavrinContractsSettingsTextView", "title": 5, "position": "9", "dirty": 1,
                        "content": "c", "class": "x", "unknown": true, "position": 99999999999}]})",
         true, 1, nullptr, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a numbered folder, so a copy kept aside by one is not found by the next.
        const fs::path folder = path(std::to_string(++n));
        fs::create_directories(folder);
        const fs::path file = folder / "layout.json";
        // write() puts the fixture's folder in front of the name, so the path is first made
        // relative to it, as in 1/layout.json.
        write(file.lexically_relative(path("")).string(), c.text);
        LogCapture log;
        WorkspaceLayout layout(file.string());
        EXPECT_EQ(layout.load(), c.loads);
        // In the case with good and bad records the unknown meta is logged, the 7 is passed over
        // and the third element is loaded, which makes 1.
        EXPECT_EQ(layout.get_views().size(), c.records);
        if (c.warning) {
            EXPECT_TRUE(log.contains(c.warning)) << log.joined();
        }
        for (const auto& view : layout.get_views()) {
            EXPECT_TRUE(view.title == "kept" || view.title.empty()) << view.title;
            // The last case gives the position once as text and once as 99999999999, and neither
            // is taken. A dirty of 1 is not read as true either.
            EXPECT_EQ(view.position, 0);
            EXPECT_FALSE(view.dirty);
        }

        // A later save by another layout object never loses what the user had.
        WorkspaceLayout next(file.string());
        ASSERT_TRUE(next.save());
        bool kept = false;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("layout.json.bad-", 0) == 0)
                kept = read_text(entry.path()) == c.text;
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(WorkspaceLayoutFile, AMissingFileLoadsNothingWithoutAWord) {
    // A missing file also returns false, but unlike an unusable one it leaves no log line.
    LogCapture log;
    WorkspaceLayout layout(path("layout.json"));
    EXPECT_FALSE(layout.load());
    EXPECT_TRUE(log.lines().empty()) << log.joined();
}

// A write replaces the file whole and private (also one an older version left readable by others);
// one that cannot be finished (the disk full) leaves the file as it was and says why. A text
// record keeps the charset of its backup's bytes.
TEST_F(WorkspaceLayoutFile, AWriteReplacesTheFileWholeAndPrivateAndAFailedOneLeavesItAsItWas) {
    const fs::path file = path("layout.json");
    write("layout.json", R"({"views": []})");
    // This is mode 0644; the 0600 expected after saving shows that the old mode is not carried
    // over.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    WorkspaceLayout layout(file.string());
    for (const char* encoding : {"ISO-8859-15", ""}) {
        LayoutView view = view_of(LayoutView::Kind::Text, encoding);
        view.encoding = encoding;
        layout.get_views().push_back(view);
    }
    ASSERT_TRUE(layout.save());
    EXPECT_EQ(layout.get_error(), "");
    EXPECT_EQ(mode_of(file.string()), 0600u);
    const auto root = nlohmann::ordered_json::parse(read_text(file));
    EXPECT_EQ(root["views"][0]["encoding"], "ISO-8859-15");
    EXPECT_FALSE(root["views"][1].contains("encoding")) << "the editor's own charset is not written";
    WorkspaceLayout again(file.string());
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.get_views(), layout.get_views());

    const std::string before = read_text(file);
    // Grown from 2 records to 20, the new text needs far more than the 16 bytes that the limit
    // below leaves over the old size.
    layout.get_views().resize(20, layout.get_views()[0]);
    {
        // Ends with this block, so the last save() of the test can write again.
        Tavrin::TestSupport::FullDisk full(before.size() + 16);
        LogCapture log;
        EXPECT_FALSE(layout.save());
        EXPECT_NE(layout.get_error(), "");
        EXPECT_TRUE(log.contains("Save app setting failed: " + layout.get_error())) << log.joined();
    }
    EXPECT_EQ(read_text(file), before);
    // One entry also means that no copy was kept aside, as the old file was usable.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("")), fs::directory_iterator()), 1) << "no partial file is left";
    ASSERT_TRUE(layout.save());
    EXPECT_EQ(layout.get_error(), "") << "the next write that succeeds clears it";
}
