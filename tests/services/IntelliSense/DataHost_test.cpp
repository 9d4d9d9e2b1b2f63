// The completion member cache: keys, prefix searches with their limits and orders, lookups by
// name, cleaning; and how function entries of the keyword file become members.
#include "services/IntelliSense/Collectors/CollectorBase.hpp"
#include "services/IntelliSense/DataHost.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace Tavrin::IntelliSense;

namespace {

// Builds one member for the tests. The database defaults to "shop", the name the fixture's cache
// is opened with, so members made with the defaults are found by lookups that name no database.
// The target defaults to Structure, which is what the cleaning tests select by.
MemberPtr member(MemberType category, std::string schema, std::string entity, std::string name, int index = 0,
                 std::string database = "shop", DataTarget target = DataTarget::Structure) {
    MemberDetail::Fields f;
    f.target = target;
    f.category = category;
    f.index = index;
    f.database = std::move(database);
    f.schema = std::move(schema);
    f.entity = std::move(entity);
    f.name = std::move(name);
    // Reads the field, since the parameter was moved from a line earlier. "customer" gets the
    // signature "customer sig", which the signature lookup test expects.
    f.signature = f.name + " sig";
    return MemberDetail::create(std::move(f));
}

// Keeps the order of the list, so comparing the result checks the order of a search as well as its
// members.
std::vector<std::string> names(const DataHost::Members& members) {
    std::vector<std::string> out;
    for (const auto& m : members) out.push_back(m->get_name());
    return out;
}

// shop.orders(id, customer, created), shop.customers(id, name), keywords and a function.
class CacheTest : public ::testing::Test {
protected:
    // Files twelve members. The columns of "orders" go in as 2, 0, 1 and those of "customers" as
    // 1, 0, 2, so a search that lists them in column order must get that from the index and not
    // from the order of filing.
    void SetUp() override {
        host.append(member(MemberType::Keyword, "SQL", "", "SELECT", 0, "shop", DataTarget::Keywords));
        host.append(member(MemberType::Keyword, "SQL", "", "SET", 1, "shop", DataTarget::Keywords));
        host.append(member(MemberType::Function, "FUN", "", "SEC_TO_TIME", 0, "shop", DataTarget::Standard));
        host.append(member(MemberType::Schema, "", "", "shop"));
        host.append(member(MemberType::Table, "shop", "", "orders"));
        host.append(member(MemberType::Table, "shop", "", "customers"));
        host.append(member(MemberType::Column, "shop", "orders", "created", 2));
        host.append(member(MemberType::Column, "shop", "orders", "id", 0));
        host.append(member(MemberType::Column, "shop", "orders", "customer", 1));
        host.append(member(MemberType::Column, "shop", "customers", "name", 1));
        host.append(member(MemberType::Column, "shop", "customers", "id", 0));
        host.append(member(MemberType::Column, "shop", "customers", "select", 2)); // a keyword's name too
    }
    // The name given here is the database that lookups without a database argument look under.
    // gtest builds a fresh fixture for each test, so changes to the cache do not carry over.
    DataHost host{"shop"};
};

TEST_F(CacheTest, PrefixSearchesFindTheirMembersInTheirOrder) {
    struct Case {
        const char* what;
        // Appends to the list it is given and returns how many members it added.
        std::function<int(DataHost::Members&)> search;
        std::vector<std::string> expected;
    };
    // "sE" shows both orders at work: folded names run downwards (set, select, sec_to_time), while
    // the two members folding to "select" run upwards by the names they are filed under, the
    // keyword's schema "SQL" sorting before "shop" because 'S' is the smaller byte. An empty
    // prefix finds nothing in the search over all names but means no filter in the searches
    // narrowed to a table or schema. Of those, only the search by table alone goes by column
    // index: "C" gives customer (1) before created (2), though created sorts first by name.
    const std::vector<Case> cases = {
        {"any case, descending by name", [&](auto& m) { return host.get_members(m, "sE", 16); },
         {"SET", "SELECT", "select", "SEC_TO_TIME"}},
        {"empty prefix finds nothing", [&](auto& m) { return host.get_members(m, "", 16); }, {}},
        {"no match", [&](auto& m) { return host.get_members(m, "zz", 16); }, {}},
        {"a table's columns in column order", [&](auto& m) { return host.get_members_by_table(m, "orders", "", 16); },
         {"id", "customer", "created"}},
        {"a table's columns by prefix", [&](auto& m) { return host.get_members_by_table(m, "orders", "C", 16); },
         {"customer", "created"}},
        {"a schema's tables and columns, descending",
         [&](auto& m) { return host.get_members_by_schema(m, "shop", "c", 16); },
         {"customers", "customer", "created"}},
        {"schema and table", [&](auto& m) { return host.get_members_by_fullname(m, "shop", "customers", "", 16); },
         {"select", "name", "id"}},
        {"schema and table, another schema", [&](auto& m) { return host.get_members_by_fullname(m, "x", "customers", "", 16); },
         {}},
        {"schema names are exact", [&](auto& m) { return host.get_members_by_schema(m, "SHOP", "", 16); }, {}},
    };
    for (const auto& c : cases) {
        // A new list for each case: the limit counts what the list already holds, and the added
        // count equals the list's size only when it starts out empty.
        DataHost::Members found;
        const int added = c.search(found);
        EXPECT_EQ(names(found), c.expected) << c.what;
        EXPECT_EQ(added, static_cast<int>(c.expected.size())) << c.what;
    }
}

TEST_F(CacheTest, TheLimitCountsTheCallersListAndKeepsTheFirstNames) {
    DataHost::Members found(10); // ten members from an earlier search
    // The ten entries are null pointers that only take up room: a limit of 12 leaves space for
    // two. Of the names starting with "s" the first two are SEC_TO_TIME and SELECT; the column
    // "select" folds to the same name as the keyword but comes after it by schema.
    EXPECT_EQ(host.get_members(found, "s", 12), 2);
    // Stops the test if the list is short, because the next checks index positions 10 and 11.
    ASSERT_EQ(found.size(), 12u);
    // The first two names in name order, handed over descending.
    EXPECT_EQ(found[10]->get_name(), "SELECT");
    EXPECT_EQ(found[11]->get_name(), "SEC_TO_TIME");

    DataHost::Members one;
    EXPECT_EQ(host.get_members(one, "s", 0), 1) << "a limit of 0 finds one";
    // Twenty entries are already over the limit of 16, yet one member is still added, so a caller
    // must not take the limit as a hard bound on the list's size.
    DataHost::Members full(20);
    EXPECT_EQ(host.get_members_by_table(full, "orders", "", 16), 1) << "a full list still gets the first";
}

TEST_F(CacheTest, LookupsByNameUseTheDefaultDatabase) {
    // Starts with a value of its own so that both outcomes show: a hit overwrites it, and a miss
    // empties it instead of leaving the previous signature behind.
    std::string signature = "old";
    EXPECT_TRUE(host.get_member_signature("shop", "orders", "customer", signature));
    EXPECT_EQ(signature, "customer sig");
    // The location is the member's index, here 2 for "created".
    EXPECT_EQ(host.get_member_location("shop", "orders", "created"), 2);
    EXPECT_FALSE(host.get_member_signature("FUN", "", "NOPE", signature));
    EXPECT_EQ(signature, "");
    // A missing member gives 0, which is also the index of a first column such as "id", so the
    // result alone does not tell the two apart.
    EXPECT_EQ(host.get_member_location("shop", "orders", "nope"), 0);

    DataHost other("elsewhere");
    // The member carries the database "shop" and is filed under it, while query looks under the
    // cache's own "elsewhere". Appending does not move a member into the cache's database.
    other.append(member(MemberType::Table, "shop", "", "orders"));
    EXPECT_EQ(other.query("shop", "", "orders"), nullptr) << "filed under another database";
}

TEST_F(CacheTest, NamesWithDotsNeverShareAKey) {
    DataHost dots("d");
    // Joined with dots, all three members would read "d.a.b.c.d", so a key made that way would let
    // each replace the one before and leave a size of 1. The four names have to stay
    // distinguishable inside the key.
    dots.append(member(MemberType::Column, "a.b", "c", "d", 0, "d"));
    dots.append(member(MemberType::Column, "a", "b.c", "d", 0, "d"));
    dots.append(member(MemberType::Column, "a", "b", "c.d", 0, "d"));
    EXPECT_EQ(dots.size(), 3u);
    // Replacing keeps one member per key, and the indexes follow.
    dots.append(member(MemberType::Column, "a", "b", "c.d", 7, "d"));
    EXPECT_EQ(dots.size(), 3u);
    DataHost::Members found;
    // Exactly one hit shows that the replaced member has left the name index too; index 7 then
    // shows which of the two remained.
    EXPECT_EQ(dots.get_members(found, "c.", 16), 1);
    EXPECT_EQ(found[0]->get_index(), 7);
}

TEST_F(CacheTest, NonAsciiLettersMatchExactly) {
    host.append(member(MemberType::Table, "shop", "", "Äpfel"));
    host.append(member(MemberType::Table, "shop", "", "äpfel"));
    DataHost::Members found;
    // The two names differ only in their first letter, which is outside ASCII and so is not
    // folded. With folding beyond ASCII this would find both.
    host.get_members(found, "Äp", 16);
    EXPECT_EQ(names(found), std::vector<std::string>{"Äpfel"});
}

TEST_F(CacheTest, CleanAndRemove) {
    // Takes a target and a table name, and drops the members whose entity is that table. The table
    // "orders" itself has an empty entity and "orders" as its name, so it stays and is still there
    // for the query further down.
    host.clean(static_cast<std::int8_t>(DataTarget::Structure), "orders");
    DataHost::Members found;
    EXPECT_EQ(host.get_members_by_table(found, "orders", "", 16), 0);
    EXPECT_EQ(host.get_members_by_table(found, "customers", "", 16), 3) << "another table stays";

    // The keywords are filed with an empty entity. The function has an empty entity as well and
    // stays, because its target is Standard.
    host.clean(static_cast<std::int8_t>(DataTarget::Keywords), "");
    EXPECT_EQ(host.query("SQL", "", "SELECT"), nullptr);
    EXPECT_NE(host.query("FUN", "", "SEC_TO_TIME"), nullptr) << "other targets stay";

    auto kept = host.query("shop", "", "orders");
    // The local pointer shares ownership, so removal only ends the cache's hold on the member.
    host.remove(kept);
    EXPECT_EQ(host.query("shop", "", "orders"), nullptr);
    EXPECT_EQ(kept->get_name(), "orders") << "a member handed out outlives its removal";
    // Succeeds because the removal freed the names; the next call finds them taken and returns
    // false.
    EXPECT_TRUE(host.append_new(kept));
    EXPECT_FALSE(host.append_new(member(MemberType::Procedure, "shop", "", "orders")))
        << "a member already filed under the names stays";
    // The category is no part of the key: a procedure and a table with the same database, schema,
    // entity and name compete for one place, and append_new leaves it to the one already there.
    EXPECT_EQ(host.query("shop", "", "orders")->get_category(), MemberType::Table);
    host.clear();
    EXPECT_EQ(host.size(), 0u);
}

TEST_F(CacheTest, AMemberFiledAgainReplacesTheOldOneInEverySearch) {
    const std::size_t before = host.size();
    // The view has the same names as the table from SetUp and takes its place.
    host.append(member(MemberType::View, "shop", "", "orders"));
    // The first four arguments are the names to file under: database, schema, table and name. They
    // match the member's own names here, so this replaces the column with index 0 by one with
    // index 5.
    host.update("shop", "shop", "orders", "id", member(MemberType::Column, "shop", "orders", "id", 5));
    EXPECT_EQ(host.size(), before);
    // Both searches append to this list, one member each. A leftover of the old table in either
    // index would raise a count or show the category Table.
    DataHost::Members found;
    EXPECT_EQ(host.get_members(found, "ord", 16), 1);
    EXPECT_EQ(host.get_members_by_schema(found, "shop", "ord", 16), 1);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->get_category(), MemberType::View);
    EXPECT_EQ(found[1]->get_category(), MemberType::View);
    found.clear();
    // The order is now customer (1), created (2), id (5): the table's column order follows the new
    // index and not the place the old column had.
    EXPECT_EQ(host.get_members_by_table(found, "orders", "", 16), 3);
    EXPECT_EQ(names(found), (std::vector<std::string>{"customer", "created", "id"})) << "the new id is fifth";
    // Removes the view that replaced the table. A hit for "ord" after this could only be a stale
    // entry from before the replacement.
    host.remove(host.query("shop", "", "orders"));
    found.clear();
    EXPECT_EQ(host.get_members(found, "ord", 16), 0) << "nothing of the old member is left";
}

// A block filed at once is the same as its members filed one by one: a later one of the same names
// replaces an earlier one, in the block as against the cache.
TEST_F(CacheTest, ABlockFilesLikeItsMembersOneByOne) {
    // Ends with a null pointer, which the block append has to skip. The six entries leave four
    // members: the table invoices, its columns id and total (index 2), and the view orders.
    const DataHost::Members block = {
        member(MemberType::Table, "shop", "", "invoices"),
        member(MemberType::Column, "shop", "invoices", "total", 1),
        member(MemberType::Column, "shop", "invoices", "id", 0),
        member(MemberType::Column, "shop", "invoices", "total", 2), // replaces the second
        member(MemberType::View, "shop", "", "orders"),             // replaces the table
        nullptr,
    };
    DataHost one_by_one;
    // Stops one short of the end, so the null entry goes only through the block append.
    for (const auto& m : std::vector<MemberPtr>(block.begin(), block.end() - 1)) one_by_one.append(m);
    // Empties the fixture's members but keeps the cache's database, which the query at the end of
    // the test relies on.
    host.clear();
    host.append(block);
    EXPECT_EQ(host.size(), one_by_one.size());
    const auto searches = [](const DataHost& h) {
        // The five searches, four of them here by name or table and one by schema, are meant to
        // share this list and its limit of 16. The expected result has nine entries, so the limit
        // cuts nothing off.
        DataHost::Members found;
        h.get_members(found, "o", 16);
        h.get_members(found, "i", 16);
        h.get_members_by_table(found, "invoices", "", 16);
        h.get_members_by_schema(found, "shop", "", 16);
        std::vector<std::string> out;
        for (const auto& m : found) out.push_back(m->get_name() + "/" + std::to_string(m->get_index()));
        return out;
    };
    EXPECT_EQ(searches(host), searches(one_by_one));
    // In order: "o" finds orders, "i" finds invoices and id downwards, the table search gives id
    // and total by index, and the schema search gives all four names downwards. Printing "total/2"
    // proves that the later entry of the block won over "total/1".
    EXPECT_EQ(searches(host), (std::vector<std::string>{"orders/0", "invoices/0", "id/0", "id/0", "total/2",
                                                        "total/2", "orders/0", "invoices/0", "id/0"}));
    EXPECT_EQ(host.query("shop", "", "orders")->get_category(), MemberType::View);
}

// What every search of a cache lists: any member listed twice shows here.
std::vector<std::string> every_search(const DataHost& h) {
    // One list collects the results of all the searches, and the limit of 100 counts that whole
    // list. The fixture gives a few dozen entries, which leaves room for duplicates to show up
    // instead of being cut off.
    DataHost::Members found;
    for (const char* prefix : {"s", "c", "i", "o", "n"}) h.get_members(found, prefix, 100);
    h.get_members_by_schema(found, "shop", "", 100);
    h.get_members_by_schema(found, "SQL", "", 100);
    h.get_members_by_table(found, "orders", "", 100);
    h.get_members_by_table(found, "customers", "", 100);
    h.get_members_by_fullname(found, "shop", "orders", "c", 100);
    std::vector<std::string> out;
    // Uses the member's own names, not those it is filed under, so a member kept under other names
    // is printed with its own. Pointers would not do here, as some cases put equal but newly made
    // members in a copy.
    for (const auto& m : found) out.push_back(m->get_schema() + "." + m->get_entity() + "." + m->get_name());
    return out;
}

// A copy lists what its source lists, once, however it meets other copies and fills of the same
// members, and with a member filed under names not its own kept under those names.
TEST_F(CacheTest, ACopyListsEachMemberOnceWhateverElseFillsIt) {
    // Files a column called "sum" under the name "total". Each case later asks for "total" and
    // expects "sum", which fails if a copy files members anew by their own names.
    host.update("shop", "shop", "orders", "total", member(MemberType::Column, "shop", "orders", "sum", 3));
    host.append(member(MemberType::Column, "shop", "orders", "notes", 4)); // filed, not yet searched
    const auto want = every_search(host);
    // New objects with names and indexes that the source already holds. Adding them before or
    // after a copy must therefore change neither the size nor what the searches print.
    const DataHost::Members fill = {
        member(MemberType::Table, "shop", "", "orders"),
        member(MemberType::Column, "shop", "orders", "id", 0),
        member(MemberType::Column, "shop", "orders", "customer", 1),
        member(MemberType::Column, "shop", "orders", "created", 2),
        member(MemberType::Column, "shop", "orders", "notes", 4),
    };
    struct Case {
        const char* what;
        // Steps run on the copy on either side of its first copy_from.
        std::function<void(DataHost&)> before, after;
    };
    const auto nothing = [](DataHost&) {};
    const std::vector<Case> cases = {
        {"into an empty cache", nothing, nothing},
        {"twice", nothing, [&](DataHost& h) { h.copy_from(host); }},
        {"twice, searched in between",
         [](DataHost& h) { every_search(h); },
         [&](DataHost& h) {
             // Searching first means the second copy meets a cache whose searches have already
             // run, a different state from copying twice in a row.
             every_search(h);
             h.copy_from(host);
         }},
        {"over a fill of the same members", [&](DataHost& h) { h.append(fill); }, nothing},
        {"over a fill, searched in between",
         [&](DataHost& h) {
             h.append(fill);
             every_search(h);
         },
         nothing},
        {"then the same fill", nothing, [&](DataHost& h) { h.append(fill); }},
        {"then the same fill as new members", nothing, [&](DataHost& h) { h.append_new(fill); }},
    };
    for (const auto& c : cases) {
        // A fresh cache per case with the source's database, since the query below looks under the
        // cache's own.
        DataHost copy("shop");
        c.before(copy);
        copy.copy_from(host);
        c.after(copy);
        EXPECT_EQ(copy.size(), host.size()) << c.what;
        EXPECT_EQ(every_search(copy), want) << c.what;
        EXPECT_EQ(copy.query("shop", "orders", "total")->get_name(), "sum") << c.what;
    }
    // The cases read the source repeatedly; copying from it must not disturb what it lists.
    EXPECT_EQ(every_search(host), want) << "the source is left as it was";
}

// Copies taken while the source is still being filled hold each member they hold once.
TEST(CacheFill, ACopyTakenDuringAFillListsEachMemberOnce) {
    constexpr int tables = 40, columns = 30;
    DataHost source("db");
    // Appends to the source while the main thread copies from it, so the test depends on the cache
    // coping with both calls at once. The columns total 40 * 30 = 1200.
    std::thread fill([&] {
        for (int t = 0; t < tables; ++t) {
            DataHost::Members block;
            for (int c = 0; c < columns; ++c)
                block.push_back(member(MemberType::Column, "db", "t" + std::to_string(t), "c" + std::to_string(c), c,
                                       "db"));
            // A copy must see this block whole or not at all, which is why the checks below accept
            // 0 or 30 columns for a table and nothing between.
            source.append(block);
            // One by one too, and some filed again.
            source.append(member(MemberType::Table, "db", "", "t" + std::to_string(t), 0, "db"));
            // Files the table's first column again while copies are being taken. A copy that
            // caught the old and the new entry would list 31 columns, and one that caught neither
            // 29.
            source.append(block.front());
        }
    });
    int failures = 0;
    // The loop uses only checks that let the test go on. An ASSERT would return with the thread
    // still joinable, and destroying such a std::thread ends the program. Five failures are enough
    // to stop early.
    for (int round = 0; round < 200 && failures < 5; ++round) {
        DataHost copy("db");
        copy.copy_from(source);
        // The source may have grown since the first copy, so the second both meets members it
        // already has and brings new ones.
        if (round % 2) copy.copy_from(source); // a second copy over the first
        for (int t = 0; t < tables; ++t) {
            DataHost::Members found;
            const int n = copy.get_members_by_table(found, "t" + std::to_string(t), "", 1000);
            if (n != 0 && n != columns) {
                ADD_FAILURE() << "t" << t << " lists " << n << " columns in round " << round;
                ++failures;
            }
        }
        DataHost::Members all;
        copy.get_members(all, "c", 100000);
        // Tables are named "t..." and do not match "c", so only columns count. With whole blocks
        // of 30 the total is a multiple of 30, however many tables the copy caught.
        EXPECT_EQ(all.size() % columns, 0u) << "round " << round;
    }
    // From here the source no longer changes, so the last copy must hold exactly all 1200 columns.
    fill.join();
    DataHost copy("db");
    copy.copy_from(source);
    DataHost::Members all;
    EXPECT_EQ(copy.get_members(all, "c", 100000), tables * columns);
}

// A fill's worth of members filed in blocks, one by one, replaced, removed and cleaned in turn finds
// what a scan of everything filed finds: the first names in folded order with their exact fields.
TEST(CacheFill, SearchesFindWhatAScanOfEveryMemberFinds) {
    // A fixed seed gives the same members in each run, so a failure can be repeated.
    std::mt19937 random(53);
    const auto word = [&](int letters) {
        std::string w;
        for (int i = 0; i < letters; ++i) {
            // Seven characters, with "a" and "b" in both cases, make short words that often
            // collide once folded. The remainder is 0 to 6 and never reaches the literal's closing
            // NUL.
            const char c = static_cast<char>("abAB_c9"[random() % 7]);
            w.push_back(c);
        }
        return w;
    };
    DataHost host("db");
    // What is filed, by the joined names: the reference the searches are checked against.
    std::map<std::tuple<std::string, std::string, std::string, std::string>, MemberPtr> filed;
    const auto file = [&](const MemberPtr& m) {
        // Assignment overwrites an entry with the same four names, which mirrors how appending to
        // the cache replaces a member.
        filed[{m->get_database(), m->get_schema(), m->get_entity(), m->get_name()}] = m;
    };
    MemberBlock block;
    for (int round = 0; round < 6; ++round) {
        DataHost::Members batch;
        for (int i = 0; i < 700; ++i) {
            MemberDetail::Fields f;
            f.target = DataTarget::Structure;
            f.category = MemberType::Column;
            f.database = "db";
            // Schemas that differ only in case must stay apart, since schema names match exactly
            // while member names are folded.
            f.schema = random() % 2 ? "s1" : "S1";
            f.entity = "t" + std::to_string(random() % 40);
            f.name = word(1 + static_cast<int>(random() % 4));
            f.index = static_cast<int>(random() % 1000);
            f.signature = f.name + " " + std::to_string(f.index);
            batch.push_back(block.add(std::move(f)));
        }
        host.append(batch);
        // Goes through the batch in order, so where names repeat within it the later member wins
        // in the reference as in the cache.
        for (const auto& m : batch) file(m);
        // Between blocks: members one by one (some replacing), and some removed.
        for (int i = 0; i < 50; ++i) {
            // Two letters out of seven give 49 possible names, so 50 members are bound to include
            // at least one replacement.
            auto m = member(MemberType::Table, "s1", "", word(2), i, "db");
            host.append(m);
            file(m);
        }
        for (int i = 0; i < 30; ++i) {
            auto it = std::next(filed.begin(), static_cast<long>(random() % filed.size()));
            // Must come before the erase, which destroys the entry that the iterator and its
            // pointer refer to.
            host.remove(it->second);
            filed.erase(it);
        }
    }
    host.clean(static_cast<std::int8_t>(DataTarget::Structure), "t7");
    // Comparing the table alone is enough, because every member filed in this test has the target
    // Structure that the clean above selects.
    std::erase_if(filed, [](const auto& entry) { return std::get<2>(entry.first) == "t7"; });
    ASSERT_EQ(host.size(), filed.size());

    const auto fold = [](std::string s) { return DataHost::fold(s); };
    // The members a search must hand over: those that pass, first `limit` by folded name and names.
    const auto expected = [&](const std::string& prefix, int limit, auto pass) {
        std::vector<std::pair<std::tuple<std::string, std::string, std::string, std::string, std::string>, MemberPtr>>
            all;
        for (const auto& [key, m] : filed) {
            // rfind with position 0 can match only at the start of the string, which makes it a
            // prefix test.
            if (fold(m->get_name()).rfind(fold(prefix), 0) != 0 || !pass(*m)) continue;
            const auto& [d, s, e, n] = key;
            all.push_back({{fold(m->get_name()), d, s, e, n}, m});
        }
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<MemberPtr> out;
        for (const auto& entry : all) {
            if (static_cast<int>(out.size()) >= limit) break;
            out.push_back(entry.second);
        }
        return out;
    };
    const auto same_members = [](DataHost::Members found, std::vector<MemberPtr> want) {
        // Sorting by pointer drops the order, so this compares which members were found, and by
        // identity: an equal member that was replaced earlier does not pass.
        std::sort(found.begin(), found.end());
        std::sort(want.begin(), want.end());
        return found == want;
    };
    const auto any = [](const MemberDetail&) { return true; };
    for (const std::string prefix : {"a", "A", "ab", "B_", "9", "c9a", "_"}) {
        // At most 6 * 750 = 4500 members are ever filed, so the two small limits test the cut and
        // the large one tests that nothing is missing.
        for (int limit : {5, 40, 100000}) {
            DataHost::Members found;
            host.get_members(found, prefix, limit);
            EXPECT_TRUE(same_members(found, expected(prefix, limit, any))) << prefix << " " << limit;
            found.clear();
            host.get_members_by_schema(found, "S1", prefix, limit);
            EXPECT_TRUE(same_members(
                found, expected(prefix, limit, [](const MemberDetail& m) { return m.get_schema() == "S1"; })))
                << "schema " << prefix << " " << limit;
            found.clear();
            host.get_members_by_fullname(found, "s1", "t3", prefix, limit);
            EXPECT_TRUE(same_members(found, expected(prefix, limit, [](const MemberDetail& m) {
                            return m.get_entity() == "t3" && m.get_schema() == "s1";
                        })))
                << "table " << prefix << " " << limit;
        }
    }
    // Every filed member is found under its names with its own fields.
    for (const auto& [key, m] : filed) {
        if (std::get<0>(key) != "db") continue;
        // query takes no database and uses the cache's own. Comparing pointers shows that the
        // latest member filed under these names is the one returned.
        const auto got = host.query(std::get<1>(key), std::get<2>(key), std::get<3>(key));
        ASSERT_EQ(got, m);
    }
    // A member handed out keeps its block, and its fields, after the cache lets go.
    DataHost::Members kept;
    host.get_members_by_table(kept, "t3", "", 1);
    ASSERT_EQ(kept.size(), 1u);
    // A copy of the text, taken before the cache is emptied, so the last check compares against
    // something that does not live in the member.
    const std::string signature = kept[0]->get_signature();
    host.clear();
    // Replaces the builder that made the member, after clear() has already ended the cache's hold
    // on it.
    block = MemberBlock();
    EXPECT_EQ(kept[0]->get_signature(), signature);
}

// Which members a limit keeps: names folded in ASCII only (other bytes as they are, unsigned), then
// the names each is filed under, byte by byte, a NUL like any other byte; the same whether the
// members came in blocks, one by one or filed again.
TEST(CacheOrder, ALimitKeepsTheFirstByFoldedNameThenByTheNamesFiledUnder) {
    using namespace std::string_literals;
    // Table and name, in the order searches take them.
    const std::vector<std::pair<std::string, std::string>> order = {
        {"t", "[x"},         // '[' sits between 'Z' and 'a'; folded, 'Z' is past it
        {"t", "_"},
        {"t", "a"},
        {"t", "a\0"s},
        {"t", "a\x01"},
        {"B", "ab"},         // one folded name: by table first, 'B' before 'a'
        {"a", "AB"},
        {"a", "Ab"},
        {"a", "ab"},
        {"ab", "ab"},
        {"ab\0"s, "ab"},
        {"t", "Z"},
        {"t", "z"},
        {"t", "\xc3\x89"},   // É: past every ASCII byte, and not folded
        {"t", "\xc3\xa9"},   // é
        {"t", "\xc3\xa9" "a"},
    };
    std::vector<MemberPtr> members;
    for (const auto& [table, name] : order) members.push_back(member(MemberType::Column, "s", table, name, 0, "db"));
    std::vector<MemberPtr> shuffled = members;
    // Filing in the listed order could hide a missing sort, so the members go in mixed up.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(53));

    DataHost host("db");
    DataHost::Members found;
    // The sixteen members arrive three ways: six as a block, four one by one and six as a second
    // block. The result must not depend on which way a member came.
    host.append(DataHost::Members(shuffled.begin(), shuffled.begin() + 6));
    host.get_members_by_schema(found, "s", "", 100); // settles the first block
    for (auto it = shuffled.begin() + 6; it != shuffled.begin() + 10; ++it) host.append(*it);
    host.append(DataHost::Members(shuffled.begin() + 10, shuffled.end()));
    host.append(shuffled.front()); // out and back in
    ASSERT_EQ(host.size(), order.size());

    for (const std::string& prefix : {""s, "a"s, "AB"s, "a\0"s, "\xc3"s, "\xc3\xa9"s, "\xc3\x89"s}) {
        std::vector<MemberPtr> with_prefix;
        for (const auto& m : members)
            if (DataHost::fold(m->get_name()).rfind(DataHost::fold(prefix), 0) == 0) with_prefix.push_back(m);
        // Tries each possible cut and one limit beyond the number of matches. "AB" folds to "ab"
        // and matches six members, so the limits run from 1 to 7.
        for (std::size_t limit = 1; limit <= with_prefix.size() + 1; ++limit) {
            found.clear();
            host.get_members_by_schema(found, "s", prefix, static_cast<int>(limit));
            std::vector<MemberPtr> want(with_prefix.begin(),
                                        with_prefix.begin() + static_cast<long>(std::min(limit, with_prefix.size())));
            // The search hands names over downwards while the wanted list runs upwards, so both
            // are sorted by pointer and compared as sets.
            std::sort(found.begin(), found.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(found, want) << "prefix \"" << prefix << "\", limit " << limit;
        }
    }
}

TEST(FunctionEntry, NameAndTypeComeFromTheEntry) {
    struct Case {
        const char* entry;
        const char* name;
        // True also covers entries whose type has to come out empty: "IS NOT NULL" and
        // "char(X1,X2,...,XN)" give neither a name nor a type, whereas "(x)" has no name but still
        // gets the "unknown" word.
        bool typed; // the type is the word before the name; otherwise the "unknown" word
        const char* type;
    };
    const std::vector<Case> cases = {
        {"ABS()", "ABS", false, ""},
        {"COUNT(DISTINCT)", "COUNT", false, ""},
        {"ADDDATE(date, days)", "ADDDATE", false, ""},
        {"MEMBER OF()", "OF", true, "MEMBER"},
        {"JSON_MERGE()\u00a0(deprecated)", "JSON_MERGE", false, ""},
        {"IS NOT NULL", "", true, ""},
        {"char(X1,X2,...,XN)", "", true, ""},
        {"(x)", "", false, ""},
        {"remark\nROUND(x)", "ROUND", false, ""},
    };
    for (const auto& c : cases) {
        // The name is the word directly before the parenthesis and the type the word before that
        // on the same line: "MEMBER OF()" gives OF and MEMBER, while "remark" on an earlier line
        // does not become ROUND's type. The signature keeps the whole entry, including text after
        // the parentheses.
        auto m = CollectorBase::function_member(c.entry, "db", DataTarget::Standard);
        EXPECT_EQ(m->get_name(), c.name) << c.entry;
        EXPECT_EQ(m->get_signature(), c.entry);
        EXPECT_EQ(m->get_schema(), "FUN");
        if (c.typed) {
            EXPECT_EQ(m->get_type_name(), c.type) << c.entry;
        } else {
            EXPECT_FALSE(m->get_type_name().empty()) << c.entry;
        }
    }
}

} // namespace

// A fill comes table by table, a table's columns side by side, tables not in name order and one
// listed twice apart. Whichever way it is filed, a limit keeps the first by folded name (names
// alike in their first eight bytes told apart by the rest, a NUL like any byte) and then by the
// database, schema, table and name filed under; members of one name come in that order.
TEST(CacheOrder, AFillTableByTableKeepsTheFirstLikeAScanOfItsMembers) {
    using namespace std::string_literals;
    // "c1_value" is exactly eight bytes, so the longer names starting with it differ only past
    // that point. "ab" with six NULs is also eight bytes and would equal a plain "ab" padded with
    // zeros; with seven it is one byte longer still. These must stay distinct and in order.
    const std::vector<std::string> columns = {"c1_value", "C1_VALUE", "c1_valuf", "c1_value_x", "ab",
                                              "ab\0\0\0\0\0\0"s, "ab\0\0\0\0\0\0\0"s, "abcdefgh", "ABCDEFGHI",
                                              "Ab", "c1_value_and_then", "C1_VALUE_AND_THEN_B",
                                              "c1_value_and_thea"};
    struct Table {
        std::string database, schema, name;
        // The range is half open. "t2" appears with 0 to 5 and later with 5 to 13, so it has each
        // column once although its parts lie apart.
        std::size_t first, last; // the columns it has
    };
    const std::vector<Table> tables = {
        {"db", "s", "t2", 0, 5},  {"db", "s", "T1", 0, 13}, {"db", "S", "t1", 0, 13}, {"cd", "s", "t1", 0, 13},
        {"db", "s", "t1", 0, 13}, {"db", "s", "t2", 5, 13}, {"db", "s", "t1\0"s, 0, 13}, {"db", "s", "t10", 0, 13},
    };
    DataHost::Members fill;
    for (const auto& t : tables)
        for (std::size_t c = t.first; c < t.last; ++c)
            fill.push_back(member(MemberType::Column, t.schema, t.name, columns[c], static_cast<int>(c), t.database));
    // The fill has 91 members, so this is 48, four columns into the fifth table, whose columns are
    // thereby split between the two batches.
    const std::size_t half = fill.size() / 2 + 3; // within a table
    struct Case {
        const char* what;
        std::function<void(DataHost&)> file;
    };
    const std::vector<Case> cases = {
        {"as one batch", [&](DataHost& h) { h.append(fill); }},
        {"as two batches, searched in between",
         [&](DataHost& h) {
             h.append(DataHost::Members(fill.begin(), fill.begin() + static_cast<long>(half)));
             DataHost::Members found;
             h.get_members(found, "c", 5);
             h.append(DataHost::Members(fill.begin() + static_cast<long>(half), fill.end()));
         }},
        {"one by one",
         [&](DataHost& h) {
             for (const auto& m : fill) h.append(m);
         }},
        {"as one batch with a name twice, the later member kept",
         [&](DataHost& h) {
             DataHost::Members twice = fill;
             // The tenth member is the column "ab" of "T1". Its double with index -1 goes in near
             // the front, ahead of it, so the original is the later one and must win. The
             // reference points into the fill, which the insertion into the other list does not
             // touch.
             const MemberDetail& m = *fill[9];
             twice.insert(twice.begin() + 3, member(MemberType::Column, m.get_schema(), m.get_entity(), m.get_name(),
                                                    -1, m.get_database()));
             h.append(twice);
         }},
        {"as new members over half of them",
         [&](DataHost& h) {
             // The last 43 members are filed first, so append_new passes over those and returns
             // 48, the number it really added.
             h.append(DataHost::Members(fill.begin() + static_cast<long>(half), fill.end()));
             EXPECT_EQ(h.append_new(fill), half);
         }},
    };
    // The reference: every member by folded name, then the names it is filed under.
    std::vector<MemberPtr> scan = fill;
    // Only the member's name is folded; the names it is filed under compare byte by byte. For one
    // column name the tables come as cd.s.t1, db.S.t1, db.s.T1, db.s.t1, the same with a NUL,
    // db.s.t10, db.s.t2.
    const auto key = [](const MemberPtr& m) {
        return std::make_tuple(DataHost::fold(m->get_name()), m->get_database(), m->get_schema(), m->get_entity(),
                               m->get_name());
    };
    std::sort(scan.begin(), scan.end(), [&](const MemberPtr& a, const MemberPtr& b) { return key(a) < key(b); });
    const auto first = [&](const std::string& prefix, std::size_t limit) {
        std::vector<MemberPtr> out;
        for (const auto& m : scan)
            if (out.size() < limit && DataHost::fold(m->get_name()).rfind(DataHost::fold(prefix), 0) == 0)
                out.push_back(m);
        return out;
    };
    // Lists where the members of one exact name are filed, in the order found. A search gives
    // names downwards and the reference upwards, but within one name both run the same way, so
    // this part of the order can be compared.
    const auto tables_of = [](const std::vector<MemberPtr>& members, const std::string& name) {
        std::vector<std::string> out;
        for (const auto& m : members)
            if (m->get_name() == name) out.push_back(m->get_database() + "." + m->get_schema() + "." + m->get_entity());
        return out;
    };
    for (const auto& c : cases) {
        DataHost host("db");
        c.file(host);
        ASSERT_EQ(host.size(), fill.size()) << c.what;
        for (const std::string& prefix : {"c1_value"s, "C1_VALUE_"s, "ab"s, "AB\0"s, "abcdefgh"s, "a"s}) {
            // "c1_value" matches six columns in each of seven tables, 42 in all, so the limits up
            // to 17 cut inside runs of equal folded names and 1000 cuts nothing.
            for (std::size_t limit : {1u, 3u, 8u, 17u, 1000u}) {
                DataHost::Members found;
                host.get_members(found, prefix, static_cast<int>(limit));
                std::vector<MemberPtr> want = first(prefix, limit);
                // Has to run before the sorts below, which put both lists in pointer order.
                if (limit == 1000u) {
                    for (const std::string& name : {"ab"s, "c1_value"s, "Ab"s, "c1_value_and_then"s})
                        EXPECT_EQ(tables_of(found, name), tables_of(want, name)) << c.what << ": " << name;
                }
                std::sort(found.begin(), found.end());
                std::sort(want.begin(), want.end());
                EXPECT_EQ(found, want) << c.what << ": prefix \"" << prefix << "\", limit " << limit;
            }
        }
    }
}
