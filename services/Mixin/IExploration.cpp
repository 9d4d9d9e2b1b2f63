/*
 * Carries out operations on one named database object through the connection that get_dbclient
 * gives. Drop, rename and empty take their SQL from the dialect's statement object and run it on a
 * session from ddl_session, while object_source reads on the connection itself. Scripts are
 * written to a file by the dump tool, or from object_source for kinds the tool does not take; the
 * text and stream variants go through a temporary file and read it back.
 */
#include "services/Mixin/IExploration.hpp"

#include "services/Tools/DumperRunHost.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/ProviderName.hpp"
#include "Providers/Contract/ServerSetting.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaFunction.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaView.hpp"

#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <giomm/file.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace Tavrin::Mixin {

using namespace Verdane::MetaModel;

namespace {

// The metadata object the dump tool writes for a kind; null for a kind it does not write.
MetaObjectPtr dump_object(DBObject kind, const std::string& database, const std::string& schema, const std::string& name) {
    // Routine is not among the cases: it gets null and is scripted from its CREATE statement, so
    // exact_kind must come first for the dump tool to take it. A sequence is passed as a table.
    switch (kind) {
    case DBObject::Database: return std::make_shared<MetaDatabase>(name);
    case DBObject::Schema: return std::make_shared<MetaSchema>(database, name);
    case DBObject::Table:
    case DBObject::Sequence: return std::make_shared<MetaTable>(database, schema, name);
    case DBObject::View: return std::make_shared<MetaView>(database, schema, name);
    case DBObject::Function:
    case DBObject::Procedure: {
        auto routine = std::make_shared<MetaFunction>(database, schema, name);
        routine->set_is_function(kind == DBObject::Function);
        return routine;
    }
    default: return nullptr;
    }
}

// Writes through the dump tool: one pass over each table's rows, each object's DDL once.
void run_dump(const IExploration::ConnectionPtr& connection, const std::string& file, MetaObjectPtr object,
              Tools::DdlKind ddl, bool rows) {
    Tools::DumperRunHost::Options options;
    options.file = file;
    options.ddl = ddl;
    options.rows = rows;
    options.objects.push_back(std::move(object));
    auto progress = Verdane::Contracts::ThreadProgress::create();
    auto host = Tools::DumperRunHost::create(std::move(options), connection, progress);
    // A false result is turned into an exception here, with a text of its own when the host gives
    // none, so callers have no result to check.
    if (host->run()) return;
    const std::string error = host->get_error();
    throw Error("Dump", -1, error.empty() ? std::string("The dump did not finish.") : error);
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A private file that is removed when the scope ends.
struct TempFile {
    std::string path;
    TempFile() {
        GError* error = nullptr;
        char* name = nullptr;
        // The call creates the file, so the name is taken from then on. If it fails, the
        // constructor throws and the destructor does not run, as there is nothing to remove.
        const int fd = g_file_open_tmp("tavrin-dump-XXXXXX.sql", &name, &error);
        if (fd < 0) {
            const std::string message = error ? error->message : "cannot create a temporary file";
            if (error) g_error_free(error);
            throw Error("Dump", -1, message);
        }
        close(fd);
        path = name;
        g_free(name);
    }
    ~TempFile() { g_unlink(path.c_str()); }
    // A copy would remove the file while the other object still uses its path.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
};

} // namespace

IExploration::ConnectionPtr IExploration::connection() const {
    // The operations below get their connection here and so need no null check of their own.
    auto conn = get_dbclient();
    if (!conn) throw Error("Explorer", -1, "There is no open connection.");
    return conn;
}

IExploration::ConnectionPtr IExploration::ddl_session(const ConnectionPtr& connection) {
    auto session = connection->open_sibling();
    if (!session) throw Error("Explorer", -1, "A second session of the server could not be opened.");
    return session;
}

bool IExploration::renames(const ConnectionPtr& connection, DBObject kind) {
    // The names are mere fillers: only whether the dialect returns text counts, and nothing is
    // run. A missing connection or statement answers false.
    auto statement = connection ? connection->statement() : nullptr;
    // The dialect answers a kind it cannot rename with no statement.
    return statement && !statement->rename_object(kind, "d", "s", "a", "b").empty();
}

DBObject IExploration::exact_kind(DBObject kind, const std::string& routine_type) {
    if (kind != DBObject::Routine) return kind;
    // The comparison ignores case, so "procedure" gives Procedure; anything else, an empty type
    // included, gives Function.
    return g_ascii_strcasecmp(routine_type.c_str(), "PROCEDURE") == 0 ? DBObject::Procedure : DBObject::Function;
}

void IExploration::object_delete(DBObject kind, const std::string& database, const std::string& schema,
                                 const std::string& name, const std::string& target) const {
    auto conn = connection();
    // The drop statement needs the exact routine type, which target carries. For an index, name
    // "ix" with target "orders" is passed on below as object "orders" and target "ix".
    kind = exact_kind(kind, target);
    // The dialect's index drop takes the table as the object and the index as the target.
    const std::string sql = kind == DBObject::Index ? conn->statement()->drop_object(kind, database, schema, target, name)
                                                    : conn->statement()->drop_object(kind, database, schema, name, target);
    // Checked before ddl_session, so an unsupported kind opens no second session.
    if (sql.empty()) throw Error("Explorer", -1, _("Objects of this kind cannot be deleted here."));
    ddl_session(conn)->execute_no_query(sql);
}

void IExploration::object_rename(DBObject kind, const std::string& database, const std::string& schema,
                                 const std::string& name_old, const std::string& name_new) const {
    auto conn = connection();
    auto statement = conn->statement();
    const std::string sql = statement->rename_object(kind, database, schema, name_old, name_new);
    if (sql.empty()) throw Error("Explorer", -1, _("Objects of this kind cannot be renamed here."));
    auto session = ddl_session(conn);
    session->execute_no_query(sql);
    // SQLite's rename leaves the object under its old name as well.
    const auto server = conn->get_server();
    // An error thrown by the rename skips this drop, so a failed rename does not cost the old
    // object.
    if (server && Providers::Contract::Provider::is(server->get_provider(), Providers::Contract::Provider::sqlite))
        session->execute_no_query(statement->drop_object(kind, database, schema, name_old, ""));
}

void IExploration::object_truncate(DBObject, const std::string& database, const std::string& schema,
                                   const std::string& name) const {
    auto conn = connection();
    ddl_session(conn)->execute_no_query(conn->statement()->empty_table(database, schema, name));
}

std::string IExploration::object_source(DBObject kind, const std::string& database, const std::string& schema,
                                        const std::string& name) const {
    auto conn = connection();
    auto adapter = conn->adapter();
    auto builder = conn->builder();
    // Databases, schemas, tables and views are filled in by the adapter and turned into SQL by the
    // builder. Other kinds, and connections lacking either helper, go on to the dialect's own
    // query after the switch.
    if (adapter && builder) {
        switch (kind) {
        case DBObject::Database: {
            auto meta = std::make_shared<MetaDatabase>(name);
            adapter->fill_meta_database(meta, false);
            // The database statement alone: its schema is a kind of its own.
            auto bare = std::static_pointer_cast<MetaDatabase>(meta->clone());
            bare->set_schemas(nullptr);
            return builder->create_database(bare, true);
        }
        case DBObject::Schema: {
            auto meta = std::make_shared<MetaSchema>(database, name);
            adapter->fill_meta_schema(meta, true);
            return builder->build_schema(meta, true);
        }
        case DBObject::Table: {
            auto meta = std::make_shared<MetaTable>(database, schema, name);
            adapter->fill_meta_table(meta, true);
            // The catalogue knows no columns of a table that is not there.
            if (meta->get_columns()->empty()) throw Error("Explorer", -1, "Table " + name + " not found");
            return builder->build_table(meta, true);
        }
        case DBObject::View: {
            auto meta = std::make_shared<MetaView>(database, schema, name);
            adapter->fill_meta_view(meta);
            return builder->build_view(meta);
        }
        default: break;
        }
    }
    // Handed to show_source and then used to pick the result column that holds the text; it is the
    // first column unless show_source changes it.
    int column = 0;
    const std::string sql = conn->statement()->show_source(kind, database, schema, name, column);
    if (sql.empty()) return {};
    auto model = conn->execute_as_model(sql);
    if (!model || model->get_n_items() == 0) return {};
    auto value = model->get_value_at(column, 0);
    // NULL gives "" just like missing SQL or an empty result, so a caller cannot tell these cases
    // apart.
    return value && !value->get_is_null() ? value->to_string() : std::string();
}

void IExploration::object_dump_to_stream(const Glib::RefPtr<Gio::OutputStream>& stream, const std::string& database,
                                         const std::string& schema, const std::string& name) const {
    if (!stream) throw Error("Dump", -1, "No stream to write to.");
    // Declared before the dump so that the file is removed even when a later step throws.
    TempFile temp;
    run_dump(connection(), temp.path, std::make_shared<MetaTable>(database, schema, name), Tools::DdlKind::none, true);
    const std::string text = read_all(temp.path);
    gsize written = 0;
    stream->write_all(text.data(), text.size(), written);
    // Flushed but not closed: the stream belongs to the caller, who may write more.
    stream->flush();
}

std::string IExploration::object_dump_to_text(DBObject kind, const std::string& database, const std::string& schema,
                                              const std::string& name, bool all) const {
    TempFile temp;
    object_dump_to_file(temp.path, kind, database, schema, name, all);
    // The path is opened anew, as replacing the file may have put a new one under that name.
    return read_all(temp.path);
}

void IExploration::object_dump_to_file(const std::string& file, DBObject kind, const std::string& database,
                                       const std::string& schema, const std::string& name, bool all) const {
    auto conn = connection();
    if (auto object = dump_object(kind, database, schema, name)) {
        run_dump(conn, file, std::move(object), Tools::all_ddl, all);
        return;
    }
    // Triggers, events, users and the like: their CREATE statement is the script, in a block of
    // its own delimiter as a body may hold ";".
    std::string text = object_source(kind, database, schema, name);
    while (!text.empty() && (text.back() == ';' || g_ascii_isspace(text.back()))) text.pop_back();
    // A source ending in "END; " is cut to "END" and followed by ";;" on a line of its own, so
    // semicolons inside the body do not end the statement early. An empty source stays empty and
    // gives an empty file. The parameter all plays no part on this path.
    if (!text.empty()) text = "DELIMITER ;;\n" + text + "\n;;\nDELIMITER ;\n";
    auto out = Gio::File::create_for_path(file)->replace();
    gsize written = 0;
    out->write_all(text.data(), text.size(), written);
    // GIO may put the new file in place only on closing, so it is closed explicitly to have a
    // failure reported here.
    out->close();
}

} // namespace Tavrin::Mixin
