/*
 * Checks that the free build functions forward to the object handed in, and give nullopt when that
 * object does not override the matching method or is null. The stubs ignore their table argument,
 * so the tests can pass null for it.
 */
#include "core/Contracts/CodeGen/IAppCodeBuildable.hpp"
#include "core/Contracts/CodeGen/ISqlCodeBuildable.hpp"

#include <glib.h>
#include <gtest/gtest.h>

namespace CG = Tavrin::Verdane::Contracts::CodeGen;

namespace {
struct SelectOnly : CG::ISqlCodeBuildable {
    std::optional<std::string> build_select(const TablePtr&) override { return "SELECT 1"; }
};
struct App : CG::IAppCodeBuildable {
    std::optional<std::string> build_app_code(const std::shared_ptr<Tavrin::Verdane::MetaModel::MetaTable>&) override {
        return "code";
    }
};
} // namespace

TEST(CodeBuildable, DispatchesToTheImplementationAndGivesNothingOtherwise) {
    auto sql = std::make_shared<SelectOnly>();
    EXPECT_EQ(CG::build_select(sql, nullptr), "SELECT 1");
    // SelectOnly overrides build_select alone, so these four end in the interface's own defaults.
    for (auto op : {&CG::build_table, &CG::build_update, &CG::build_delete, &CG::build_insert})
        EXPECT_EQ(op(sql, nullptr), std::nullopt);
    EXPECT_EQ(CG::build_app_code(std::make_shared<App>(), nullptr), "code");
    EXPECT_EQ(CG::build_app_code(std::make_shared<CG::IAppCodeBuildable>(), nullptr), std::nullopt);
}

TEST(CodeBuildable, CalledOnNothing) {
    // Has to precede the call: GLib then absorbs the matching critical message, and the assert
    // below fails if it never came.
    g_test_expect_message(nullptr, G_LOG_LEVEL_CRITICAL, "build_select: called on nothing");
    EXPECT_EQ(CG::build_select(nullptr, nullptr), std::nullopt);
    g_test_assert_expected_messages();
}
