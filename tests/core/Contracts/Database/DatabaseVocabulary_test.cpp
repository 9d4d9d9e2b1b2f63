/*
 * Pins two database enums to their nicks and to their GLib registration. Values go to text and
 * back through the free functions, a number past the members must give an empty text, and the
 * GEnumClass is then asked for entries by number. The class reference is taken before those
 * entries are read and dropped after the last use, because the entries belong to the class.
 */
#include "core/Contracts/Database/DbMetaType.hpp"
#include "core/Contracts/Database/SqlAction.hpp"

#include <gtest/gtest.h>

namespace {

using namespace Tavrin::Verdane::Contracts::Database;

TEST(DatabaseVocabulary, SqlActionNicksAndRegisteredType) {
    const std::vector<std::pair<SqlAction, const char*>> cases{
        {SqlAction::Nothing, "nothing"}, {SqlAction::Insert, "insert"}, {SqlAction::Update, "update"},
        {SqlAction::Delete, "delete"},   {SqlAction::Schema, "schema"}, {SqlAction::Feature, "feature"},
    };
    for (const auto& [value, nick] : cases) {
        EXPECT_EQ(to_string(value), nick);
        EXPECT_EQ(sql_action_from_string(nick), value);
    }
    // 6 belongs to no member, so the result is an empty text and not a neighbour's nick.
    EXPECT_EQ(to_string(static_cast<SqlAction>(6)), "");
    // Lookup is case-sensitive: "update" is found above, "UPDATE" is not.
    EXPECT_FALSE(sql_action_from_string("UPDATE"));

    GEnumClass* klass = G_ENUM_CLASS(g_type_class_ref(sql_action_get_type()));
    EXPECT_STREQ(g_type_name(sql_action_get_type()), "TavrinVerdaneContractsDatabaseSqlAction");
    // Looking up by number also fixes Update at 2.
    GEnumValue* update = g_enum_get_value(klass, 2);
    ASSERT_NE(update, nullptr);
    EXPECT_STREQ(update->value_name, "TAVRIN_VERDANE_CONTRACTS_DATABASE_SQL_ACTION_UPDATE");
    EXPECT_STREQ(update->value_nick, "update");
    g_type_class_unref(klass);
}

TEST(DatabaseVocabulary, DbMetaTypeHas71MembersInOrder) {
    // Samples spread from 0 to 70: a member inserted or dropped in between shifts the later
    // numbers and breaks the pairs that follow it.
    const std::vector<std::pair<int, const char*>> cases{
        {0, "none"},          {1, "charset"},          {9, "column-type"},       {11, "foreignkey-action"},
        {17, "index-key-block-size"}, {23, "onconflict"}, {36, "routine-data-access"}, {44, "table-engine"},
        {53, "table-tablespace"}, {63, "trigger-fire-time-table"}, {66, "trigger-template"},
        {70, "view-check-option"},
    };
    for (const auto& [value, nick] : cases) {
        EXPECT_EQ(to_string(static_cast<DbMetaType>(value)), nick);
        EXPECT_EQ(db_meta_type_from_string(nick), static_cast<DbMetaType>(value));
    }
    EXPECT_EQ(to_string(static_cast<DbMetaType>(71)), "");

    GEnumClass* klass = G_ENUM_CLASS(g_type_class_ref(db_meta_type_get_type()));
    EXPECT_STREQ(g_type_name(db_meta_type_get_type()), "TavrinVerdaneContractsDatabaseDbMetaType");
    // With numbering from 0, 71 values and a maximum of 70 leave no gaps.
    EXPECT_EQ(klass->n_values, 71u);
    EXPECT_EQ(klass->maximum, 70);
    GEnumValue* value = g_enum_get_value(klass, 11);
    ASSERT_NE(value, nullptr);
    // Hyphens of the nick become underscores in the member name.
    EXPECT_STREQ(value->value_name, "TAVRIN_VERDANE_CONTRACTS_DATABASE_DB_META_TYPE_FOREIGNKEY_ACTION");
    g_type_class_unref(klass);
}

} // namespace
