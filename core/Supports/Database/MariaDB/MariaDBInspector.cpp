/*
 * Answers questions about the MariaDB dialect: which choices a field of an object editor can
 * offer, and how native type names map to data types, GLib types and default values. The type
 * questions meet in lookup, which finds one row of a fixed table; each public method then reads a
 * different field of that row. support answers from fixed lists or returns query text for the
 * caller to run, since nothing here contacts the server. get_sql_type goes the other way, from
 * data type to native name, with its own switch.
 */
#include "core/Supports/Database/MariaDB/MariaDBInspector.hpp"

#include <glib.h>

#include <unordered_map>

namespace Tavrin::Verdane::Supports::Database::MariaDB {

using Providers::Contract::DataType;
using Contracts::Database::DbMetaType;

namespace {

// The form in which a value is held in memory, kept apart from DataType because several data types
// share one: decimals, text and geometry all use String.
enum class Carrier { None, Char, Int, Int64, Float, Double, Date, Pointer, DateTime, String, Boolean, Bytes };
// The kind of literal offered as a starting value; type_default_at turns it into SQL text.
enum class Default { EmptyString, Zero, ZeroPoint, Date, Time, DateTime, Hex };

struct TypeInfo {
    DataType data_type;
    Carrier carrier;
    Default fallback;
};

// The row for names the table doesn't have. lookup returns it by reference, so it has to live as
// long as the program; its fields lead to DataType::Unknown, G_TYPE_NONE and the '' default.
const TypeInfo unknown_type{DataType::Unknown, Carrier::None, Default::EmptyString};

const std::unordered_map<std::string, TypeInfo>& type_table() {
    // Built once, on the first call, and not changed afterwards, so references to its rows stay
    // valid and concurrent first calls wait for the one that builds it.
    static const std::unordered_map<std::string, TypeInfo> table = [] {
        std::unordered_map<std::string, TypeInfo> t;
        // Keys must be written in upper case, because lookup raises the name before searching.
        // emplace keeps the first row, so a name added twice would ignore the second one.
        const auto add = [&t](std::initializer_list<const char*> names, TypeInfo info) {
            for (const char* name : names) t.emplace(name, info);
        };
        add({"TINYINT"}, {DataType::Int8, Carrier::Char, Default::Zero});
        // YEAR is handled as a small number, not as a date, so its default is 0 and not a quoted
        // date.
        add({"SMALLINT", "YEAR"}, {DataType::Int16, Carrier::Int, Default::Zero});
        add({"MEDIUMINT", "INT", "INTEGER"}, {DataType::Int32, Carrier::Int, Default::Zero});
        add({"BIGINT"}, {DataType::Int64, Carrier::Int64, Default::Zero});
        add({"FLOAT"}, {DataType::Float, Carrier::Float, Default::ZeroPoint});
        add({"DOUBLE", "REAL"}, {DataType::Double, Carrier::Double, Default::ZeroPoint});
        // Decimals travel as their exact text, never through a binary floating value.
        add({"DECIMAL", "NUMERIC"}, {DataType::Money, Carrier::String, Default::ZeroPoint});
        add({"DATE"}, {DataType::Date, Carrier::Date, Default::Date});
        // TIME has a quoted time as its default like the other temporal types, but its carrier is
        // a bare pointer, so code that reads the GLib type can't treat it like DATE or DATETIME.
        add({"TIME"}, {DataType::Time, Carrier::Pointer, Default::Time});
        add({"DATETIME", "TIMESTAMP"}, {DataType::DateTime, Carrier::DateTime, Default::DateTime});
        // CHAR is a fixed-length string column, not a single character.
        add({"CHAR", "VARCHAR", "TINYTEXT", "TEXT", "MEDIUMTEXT", "LONGTEXT", "ENUM", "SET", "JSON"},
            {DataType::String, Carrier::String, Default::EmptyString});
        // The only row that pairs a Boolean carrier with a hexadecimal default, so the default
        // text can't be read back as TRUE or FALSE.
        add({"BIT"}, {DataType::Boolean, Carrier::Boolean, Default::Hex});
        add({"BINARY", "VARBINARY"}, {DataType::Binary, Carrier::Bytes, Default::Hex});
        add({"TINYBLOB", "BLOB", "MEDIUMBLOB", "LONGBLOB"}, {DataType::Blob, Carrier::Bytes, Default::Hex});
        // Geometry values are carried as text, and all the shapes share one data type, so the
        // exact shape can't be recovered from DataType::Geometry.
        add({"GEOMETRY", "POINT", "LINESTRING", "POLYGON", "MULTIPOINT", "MULTILINESTRING", "MULTIPOLYGON",
             "GEOMETRYCOLLECTION"},
            {DataType::Geometry, Carrier::String, Default::EmptyString});
        return t;
    }();
    return table;
}

// Case doesn't matter, but the name must be bare: "varchar" finds VARCHAR, while "varchar(20)" or
// "int unsigned" matches no key and gives unknown_type.
const TypeInfo& lookup(std::string_view native_type) {
    // The length is passed because a string_view need not end in a zero byte. The result is a new
    // GLib string, copied into key and then released with g_free.
    gchar* upper = g_utf8_strup(native_type.data(), static_cast<gssize>(native_type.size()));
    const std::string key(upper);
    g_free(upper);
    const auto& table = type_table();
    auto it = table.find(key);
    return it == table.end() ? unknown_type : it->second;
}

GType carrier_type(Carrier carrier) {
    switch (carrier) {
    case Carrier::Char: return G_TYPE_CHAR;
    case Carrier::Int: return G_TYPE_INT;
    case Carrier::Int64: return G_TYPE_INT64;
    case Carrier::Float: return G_TYPE_FLOAT;
    case Carrier::Double: return G_TYPE_DOUBLE;
    case Carrier::Date: return G_TYPE_DATE;
    case Carrier::Pointer: return G_TYPE_POINTER;
    case Carrier::DateTime: return G_TYPE_DATE_TIME;
    case Carrier::String: return G_TYPE_STRING;
    case Carrier::Boolean: return G_TYPE_BOOLEAN;
    case Carrier::Bytes: return G_TYPE_BYTES;
    // Leaves the switch for the G_TYPE_NONE below, which says that there is no value type; it
    // can't be used to initialise a GValue.
    case Carrier::None: break;
    }
    return G_TYPE_NONE;
}

using List = std::vector<std::string>;

// Entries that start with "##" are headings for the types after them, so the order carries the
// grouping and code that needs real types has to skip them. Aliases such as INTEGER, NUMERIC and
// REAL are known to lookup but not listed here.
const List column_types{
    "##Numeric",  "BIT",        "BOOLEAN",    "TINYINT",    "SMALLINT",   "MEDIUMINT",       "INT",
    "BIGINT",     "FLOAT",      "DOUBLE",     "DECIMAL",    "##Date & Time", "YEAR",        "DATE",
    "TIME",       "DATETIME",   "TIMESTAMP",  "##String",   "CHAR",       "VARCHAR",         "TINYTEXT",
    "MEDIUMTEXT", "TEXT",       "LONGTEXT",   "ENUM",       "SET",        "##Binary",        "BINARY",
    "VARBINARY",  "TINYBLOB",   "MEDIUMBLOB", "BLOB",       "LONGBLOB",   "##Special",       "JSON",
    "##Spatial",  "GEOMETRY",   "POINT",      "LINESTRING", "POLYGON",    "MULTIPOINT",      "MULTILINESTRING",
    "MULTIPOLYGON", "GEOMETRYCOLLECTION",
};

} // namespace

// A null connection is logged and gives a null pointer, so the caller has to check the result.
std::shared_ptr<MariaDBInspector> MariaDBInspector::create(IConnection* conn) {
    if (!conn) {
        g_critical("MariaDBInspector::create: conn != NULL");
        return nullptr;
    }
    return std::make_shared<MariaDBInspector>(conn);
}

// The strings mean different things by kind: values to offer, a query to run, or a template to
// fill. Nothing in the result marks which, so the caller has to know it from the kind.
std::vector<std::string> MariaDBInspector::support(DbMetaType kind) const {
    switch (kind) {
    // Choices that live on the server come as queries. The formats have one %s gap for a value the
    // caller escapes as the body of a string literal; they match it exactly or as a plain
    // substring, never as a LIKE pattern.
    case DbMetaType::Charset:
        // The first query lists everything, the second narrows it. LOCATE looks for a plain
        // substring, so "utf8" finds utf8mb4 too, and an underscore in the value matches only an
        // underscore.
        return {"SHOW CHARACTER SET;", "SHOW CHARACTER SET WHERE LOCATE('%s', Charset) > 0;"};
    case DbMetaType::Collation: return {"SHOW COLLATION;", "SHOW COLLATION WHERE Charset = '%s';"};
    case DbMetaType::Compression: return {"LZ4", "ZLIB", "NONE"};
    case DbMetaType::DatasetStatement: return {"SELECT", "SHOW"};
    case DbMetaType::ColumnDefault: return {"EMPTY STRING", "NULL"};
    case DbMetaType::ColumnType: return column_types;
    case DbMetaType::Explorable:
        // Each of these names has a case in MariaDBExplorer::listing; a name added here without
        // one there would show an empty list.
        return {"database", "schema", "table", "view",  "index",    "trigger", "routine",
                "function", "procedure", "user", "role", "sequence", "event",   "package"};
    case DbMetaType::ForeignkeyAction: return {"CASCADE", "NO ACTION", "RESTRICT", "SET NULL"};
    case DbMetaType::ForeignkeyMatch: return {"FULL", "PARTIAL", "SIMPLE"};
    case DbMetaType::IndexAlgorithm: return {"DEFAULT", "INPLACE", "COPY", "NOCOPY", "INSTANT"};
    case DbMetaType::IndexKeyBlockSize: return {"0", "1", "2", "4", "8", "16"};
    case DbMetaType::IndexLock: return {"DEFAULT", "NONE", "SHARED", "EXCLUSIVE"};
    case DbMetaType::IndexMethod: return {"BTREE", "HASH", "RTREE"};
    case DbMetaType::IndexParser:
        // Only full-text parser plugins are listed, as these are the ones an index can name in
        // WITH PARSER.
        return {"SELECT PLUGIN_NAME FROM information_schema.`PLUGINS` WHERE PLUGIN_TYPE = 'FTPARSER' ORDER BY "
                "PLUGIN_NAME ASC;"};
    case DbMetaType::IndexType: return {"FULLTEXT", "SPATIAL", "UNIQUE"};
    case DbMetaType::InsertMethod: return {"0", "1", "DEFAULT"};
    case DbMetaType::Onconflict: return {"FAIL", "ABORT", "IGNORE", "REPLACE", "ROLLBACK"};
    case DbMetaType::OrderNormal: return {"ASC", "DESC"};
    case DbMetaType::PluginAuth:
        return {"SELECT PLUGIN_NAME FROM INFORMATION_SCHEMA.PLUGINS WHERE PLUGIN_STATUS = 'ACTIVE' AND PLUGIN_TYPE = "
                "'AUTHENTICATION';"};
    case DbMetaType::RowFormat: return {"COMPACT", "COMPRESSED", "DEFAULT", "DYNAMIC", "FIXED", "REDUNDANT"};
    case DbMetaType::RoutineDirection: return {"IN", "OUT", "INOUT"};
    case DbMetaType::RoutineDataAccess: return {"CONTAINS SQL", "NO SQL", "READS SQL DATA", "MODIFIES SQL DATA"};
    case DbMetaType::RoutineType: return {"FUNCTION", "PROCEDURE"};
    case DbMetaType::SyncTransfer:
        return {"AUTOINC",     "CHARSET",  "CHECK",           "ENGINE",        "FOREIGN",  "INDEX",
                "OPTION",      "PARTITION", "PRIMARY",        "TRIGGER",       "UNIQUE",   "BLOB",
                "INSERT",      "LOCK_TARGET", "TRANSACTION",  "CONTINUE",      "CREATE_DATABASE",
                "CREATE_SCHEMA", "DEFINER", "DROP_OBJECT",    "LOCK_SOURCE"};
    case DbMetaType::SyncStructure:
        return {"AUTOINC", "CHARSET", "CHECK",   "ENGINE",  "FOREIGN", "INDEX",    "OPTION",     "PARTITION",
                "PRIMARY", "TRIGGER", "UNIQUE",  "DEFINER", "EVENT",   "FUNCTION", "IDENTIFIER", "VIEW"};
    case DbMetaType::SyncData: return {"DELETE", "INSERT", "UPDATE"};
    case DbMetaType::TableEngine:
        // The default engine is reported as DEFAULT, not YES, so a test for 'YES' would drop it
        // from the list.
        return {"SELECT ENGINE FROM information_schema.`ENGINES` WHERE support <> 'NO' ORDER BY ENGINE ASC;"};
    case DbMetaType::TableStorage: return {"DEFAULT", "DISK", "MEMORY"};
    case DbMetaType::TableTablespace:
        // There is only the narrowed form here, but an empty value still lists all named
        // tablespaces, since LOCATE returns 1 for an empty search text. DISTINCT is needed because
        // a tablespace may have several files.
        return {"SELECT DISTINCT (TABLESPACE_NAME) AS TABLESPACE FROM information_schema.FILES WHERE "
                "FILE_TYPE='TABLESPACE' AND LOCATE('%s', TABLESPACE_NAME) > 0;"};
    // The gap takes the expression to return. The procedure template below has no gap, as a
    // procedure has no RETURN value, so the two can't be filled by the same formatting call
    // without checking the kind.
    case DbMetaType::TemplateFunction: return {"  # Routine body\n  \n  RETURN %s;"};
    case DbMetaType::TemplateProcedure: return {"  # Routine body\n  "};
    case DbMetaType::TriggerOrder: return {"FOLLOWS", "PRECEDES"};
    case DbMetaType::TriggerFireEvent: return {"DELETE", "INSERT", "UPDATE"};
    case DbMetaType::TriggerFireTime: return {"AFTER", "BEFORE"};
    case DbMetaType::TriggerTemplate: return {""};
    case DbMetaType::VirtualType: return {"STORED", "VIRTUAL"};
    case DbMetaType::ViewAlgorithm: return {"UNDEFINED", "MERGE", "TEMPTABLE"};
    case DbMetaType::ViewSecurity: return {"DEFINER", "INVOKER"};
    case DbMetaType::ViewCheckOption: return {"CASCADED", "LOCAL"};
    // A kind without an entry gives an empty list, not an error.
    default: return {};
    }
}

// The time is passed in, so the result depends on the arguments alone. The quotes are part of each
// format, which makes the text ready for SQL: TIME at 07:08:09 gives '07:08:09' with its quotes,
// and adding another pair would break it.
std::string MariaDBInspector::type_default_at(std::string_view native_type, const Glib::DateTime& now) {
    switch (lookup(native_type).fallback) {
    case Default::Zero: return "0";
    case Default::ZeroPoint: return "0.0";
    case Default::Date: return now.format("'%Y-%m-%d'");
    case Default::Time: return now.format("'%H:%M:%S'");
    case Default::DateTime: return now.format("'%Y-%m-%d %H:%M:%S'");
    // A hexadecimal literal stands without quotes; quoted, it would be the six characters
    // themselves.
    case Default::Hex: return "0x0000";
    case Default::EmptyString: break;
    }
    // Reached by text and geometry types, and by names that lookup doesn't know.
    return "''";
}

std::string MariaDBInspector::get_type_default(std::string_view native_type) const {
    // Uses the clock and time zone of this machine, which may differ from those of the server
    // session.
    return type_default_at(native_type, Glib::DateTime::create_now_local());
}

DataType MariaDBInspector::get_data_type(std::string_view native_type) const {
    return lookup(native_type).data_type;
}

GType MariaDBInspector::get_glib_type(std::string_view native_type) const {
    return carrier_type(lookup(native_type).carrier);
}

// Not the reverse of get_data_type: BLOB maps to DataType::Blob, which comes back as LONGBLOB, and
// YEAR comes back as SMALLINT. Signed and unsigned kinds share one name, so the sign is lost as
// well.
std::string MariaDBInspector::get_sql_type(DataType data_type) const {
    switch (data_type) {
    case DataType::Boolean: return "BOOLEAN";
    case DataType::Int8:
    case DataType::UInt8: return "TINYINT";
    case DataType::Int16:
    case DataType::UInt16: return "SMALLINT";
    case DataType::Int32:
    case DataType::UInt32: return "INTEGER";
    case DataType::Int64:
    case DataType::UInt64: return "BIGINT";
    case DataType::Enum: return "ENUM";
    case DataType::Set: return "SET";
    case DataType::Money: return "DECIMAL";
    case DataType::Float: return "FLOAT";
    case DataType::Double: return "DOUBLE";
    case DataType::Date: return "DATE";
    case DataType::Time: return "TIME";
    case DataType::DateTime: return "DATETIME";
    case DataType::Xml: return "LONGTEXT";
    case DataType::Json: return "JSON";
    case DataType::Geometry: return "GEOMETRY";
    case DataType::Binary:
    case DataType::Object: return "BLOB";
    case DataType::Blob: return "LONGBLOB";
    // Strings and all kinds not named above end here. The name comes without a length, which
    // MariaDB requires for VARCHAR in a column definition, just as ENUM and SET above come without
    // their members.
    default: return "VARCHAR";
    }
}

} // namespace Tavrin::Verdane::Supports::Database::MariaDB
