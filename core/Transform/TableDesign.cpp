#include "core/Transform/TableDesign.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Transform/Patcher.hpp"

#include <string_view>

namespace Tavrin::Verdane::Transform::TableDesign {

using namespace MetaModel;

namespace {

Helpers::Sql::Escapes escapes_of(IConnection& session) {
    auto statement = session.statement();
    return statement ? statement->get_escapes() : Helpers::Sql::Escapes::backslash;
}

void clear_marks(MetaObject& object) { object.set_version(DataVersion::Initial); }

} // namespace

std::shared_ptr<Contracts::Database::IBuildable> builder_of(IConnection& session) {
    auto builder = session.builder();
    if (!builder) throw Error("Designer", -1, "This connection cannot write DDL statements.");
    return builder->with_escapes(escapes_of(session));
}

MetaTablePtr read_table(IConnection& session, const std::string& database, const std::string& schema,
                        const std::string& name) {
    auto adapter = session.adapter();
    if (!adapter) throw Error("Designer", -1, "This connection cannot read tables.");
    auto table = std::make_shared<MetaTable>(database, schema, name);
    adapter->fill_meta_table(table, true);
    adapter->fill_meta_table_keys(table);
    return table;
}

MetaTablePtr prepared_copy(const MetaTable& edited) {
    auto copy = std::static_pointer_cast<MetaTable>(edited.clone());
    clear_marks(*copy);
    std::string previous;
    for (const auto& column : *copy->get_columns()) {
        if (!column) continue;
        clear_marks(*column);
        if (column->get_original() == column->get_name()) column->set_original("");
        column->set_after(previous);
        previous = column->get_name();
    }
    for (const auto& index : *copy->get_indexes()) clear_marks(*index);
    for (const auto& constraint : *copy->get_constraints()) clear_marks(*constraint);
    for (const auto& trigger : *copy->get_triggers()) clear_marks(*trigger);
    for (const auto& rule : *copy->get_rules()) clear_marks(*rule);
    return copy;
}

std::string create_text(IConnection& session, const MetaTable& edited) {
    auto copy = prepared_copy(edited);
    for (const auto& column : *copy->get_columns()) column->set_original("");
    // No IF NOT EXISTS: a taken name must fail, not pass as created (the next save would alter
    // that other table).
    return builder_of(session)->build_table(copy, true, false);
}

std::string alter_text(IConnection& session, const MetaTablePtr& server, const MetaTable& edited) {
    if (!server) return {};
    MetaTablePtr patch;
    if (Patcher::diff_meta_table(server, prepared_copy(edited), true, &patch) != DataVersion::Update || !patch)
        return {};
    return builder_of(session)->patch_table(patch);
}

std::size_t run_script(IConnection& session, const std::string& text) {
    Foundation::Sql::LexerOptions lexing;
    lexing.backslash_escapes = escapes_of(session) == Helpers::Sql::Escapes::backslash;
    std::size_t ran = 0;
    for (const auto& statement : Foundation::Sql::StatementSplitter::split(text, lexing)) {
        session.execute_no_query(statement);
        ++ran;
    }
    return ran;
}

} // namespace Tavrin::Verdane::Transform::TableDesign
