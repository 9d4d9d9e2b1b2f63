/*
 * Lists a connection's databases and schemas, copies streams into files, and answers small
 * questions about cached files and text lists. The listing methods block on the connection; their
 * _async forms run the same code through `Async::run`, and the _finish forms unpack the result.
 * Each file copy ends in write_stream_to_file, whether the bytes come from a resource, from GIO or
 * from a body HttpClient has collected. A download over http or https therefore has two stages:
 * the exchange fills memory first, then a worker writes the disk.
 */
#include "services/Helpers/DataHelper.hpp"
#include "Providers/Contract/ProviderName.hpp"

#include "services/Helpers/HttpClient.hpp"
#include "Providers/Contract/Error.hpp"

#include "Providers/Contract/DBObject.hpp"
#include "Providers/Contract/ServerSetting.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IExplorable.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Foundation/LoggingService.hpp"

#include <gio/gio.h>

namespace Tavrin::Helpers {

using Providers::Contract::DBObject;
using Providers::Contract::TableModelPtr;

namespace {

// The texts of one column, in row order.
std::vector<std::string> column_texts(const TableModelPtr& model, int column) {
    // A null model gives an empty list. Rows whose value is absent are skipped, so an index in the
    // result is not always a row number.
    std::vector<std::string> out;
    if (!model) return out;
    for (std::size_t row = 0; row < model->get_n_items(); ++row)
        if (auto value = model->get_value_at(column, static_cast<int>(row))) out.push_back(value->to_string());
    return out;
}

// Gives an empty name when the connection has no server record.
std::string provider_of(const DataHelper::IConnectionPtr& connection) {
    const auto server = connection->get_server();
    return server ? server->get_provider() : std::string();
}

// Keeps the target untouched unless the whole stream arrived: a replace that is cancelled before
// it closes leaves the old file in place.
bool write_stream_to_file(GInputStream* in, const std::string& file_name, GError** error) {
    GFile* target = g_file_new_for_path(file_name.c_str());
    // Used only for closing the output. Cancelling it before the close is what makes GIO drop the
    // new content instead of putting it in the target's place.
    GCancellable* abandon = g_cancellable_new();
    GFileOutputStream* out = g_file_replace(target, nullptr, FALSE, G_FILE_CREATE_REPLACE_DESTINATION, abandon, error);
    bool ok = false;
    if (out) {
        // The splice returns the number of bytes copied or -1, so an empty stream (0) counts as
        // success. With SPLICE_NONE neither stream is closed here: `out` is closed below, where
        // the outcome can still be decided, and `in` stays the caller's.
        ok = g_output_stream_splice(G_OUTPUT_STREAM(out), in, G_OUTPUT_STREAM_SPLICE_NONE, nullptr, error) >= 0;
        if (!ok) g_cancellable_cancel(abandon);
        // The close gets its own error because `error` may already hold the splice's, and a GError
        // that is set must not be written over. After a failed splice `ok` is false, so the close
        // error is dropped and the first cause is the one reported.
        GError* close_error = nullptr;
        if (!g_output_stream_close(G_OUTPUT_STREAM(out), abandon, &close_error) && ok) {
            ok = false;
            g_propagate_error(error, close_error);
        } else {
            g_clear_error(&close_error);
        }
        g_object_unref(out);
    }
    g_object_unref(abandon);
    g_object_unref(target);
    return ok;
}

// Blocks while GIO opens and reads the source, so save_url_to_file runs it on a worker. `error` is
// filled by whichever step fails first, the opening or the copy.
bool copy_uri(const std::string& url, const std::string& file_name, GError** error) {
    GFile* source = g_file_new_for_uri(url.c_str());
    GFileInputStream* in = g_file_read(source, nullptr, error);
    bool ok = false;
    if (in) {
        ok = write_stream_to_file(G_INPUT_STREAM(in), file_name, error);
        g_object_unref(in);
    }
    g_object_unref(source);
    return ok;
}

} // namespace

// The result is a map, so names come out sorted and a repeated name is kept once. A provider that
// matches none of the branches gives an empty map.
std::map<std::string, std::string> DataHelper::list_databases(const IConnectionPtr& connection) {
    std::map<std::string, std::string> out;
    if (!connection) {
        g_critical("list_databases: connection != NULL");
        return out;
    }
    const std::string provider = provider_of(connection);
    namespace Provider = Providers::Contract::Provider;
    if (Provider::is_server_kind(provider)) {
        int column = 0;
        // `column` is handed to show_databases first and then selects the result column that is
        // read, so the SQL has to be built before column_texts is called.
        const std::string sql = connection->statement()->show_databases(column);
        for (const auto& name : column_texts(connection->execute_as_model(sql), column))
            out[name] = Provider::is(provider, Provider::postgresql) ? "public" : name;
    } else if (Provider::is(provider, Provider::sqlite)) {
        // The database is the file; its name is the last part of the path, whichever separator
        // the saved path uses.
        const std::string path = connection->get_server()->get_initial();
        // For "C:\data\shop.db" the last separator is at 7, so the name is "shop.db" and it maps
        // to "main". A path without a separator is used whole.
        const auto cut = path.find_last_of("\\/");
        out[cut == std::string::npos ? path : path.substr(cut + 1)] = "main";
    } else if (Provider::is(provider, Provider::odbc)) {
        for (const auto& name : column_texts(connection->explorer()->load_objects("", "", DBObject::Database), 0))
            if (!name.empty()) out[name] = name;
        // With no named database from the explorer, the saved record's title stands in with an
        // empty schema, so an ODBC connection gives at least one entry.
        if (out.empty()) out[connection->get_server()->get_title()] = "";
    }
    return out;
}

std::vector<std::string> DataHelper::list_schemas(const IConnectionPtr& connection, const std::string& database) {
    if (!connection) {
        g_critical("list_schemas: connection != NULL");
        return {};
    }
    // ODBC asks the explorer and reads column 0; every other provider runs the SQL of its
    // statement object and reads the column that goes with it.
    if (Providers::Contract::Provider::is(provider_of(connection), Providers::Contract::Provider::odbc))
        return column_texts(connection->explorer()->load_objects(database, "", DBObject::Schema), 0);
    int column = 0;
    const std::string sql = connection->statement()->show_table_schemas(database, column);
    return column_texts(connection->execute_as_model(sql), column);
}

void DataHelper::list_databases_async(const IConnectionPtr& connection, Verdane::AsyncCallback callback) {
    using Databases = std::map<std::string, std::string>;
    // The lambda holds its own shared pointer, so the connection lives until the worker is done
    // even if the caller lets go of it.
    Verdane::Async::run<Databases>(connection, [connection] { return list_databases(connection); }, std::move(callback));
}

std::map<std::string, std::string> DataHelper::list_databases_finish(const Verdane::AsyncResultPtr& result) {
    if (!result) return {};
    return result->value<std::map<std::string, std::string>>();
}

void DataHelper::list_schemas_async(const IConnectionPtr& connection, const std::string& database,
                                    Verdane::AsyncCallback callback) {
    // `database` is captured by value: the reference may be gone by the time the worker runs.
    Verdane::Async::run<std::vector<std::string>>(
        connection, [connection, database] { return list_schemas(connection, database); }, std::move(callback));
}

std::vector<std::string> DataHelper::list_schemas_finish(const Verdane::AsyncResultPtr& result) {
    if (!result) return {};
    return result->value<std::vector<std::string>>();
}

bool DataHelper::save_resource_to_file(const std::string& resource_path, const std::string& file_name) {
    GError* error = nullptr;
    GInputStream* in = g_resources_open_stream(resource_path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
    // When the resource cannot be opened, nothing is written and an existing file keeps its
    // content; `error` then comes from the lookup.
    bool ok = in && write_stream_to_file(in, file_name, &error);
    if (!ok) g_critical("failed to save resource to file: %s", error ? error->message : resource_path.c_str());
    // Cleared before the close below uses the same variable again, since GLib expects an empty
    // error there.
    g_clear_error(&error);
    if (in) {
        // A failed close makes the result false although the file may already have been replaced.
        if (!g_input_stream_close(in, nullptr, &error)) {
            g_critical("close resource stream failed: %s", error->message);
            g_clear_error(&error);
            ok = false;
        }
        g_object_unref(in);
    }
    return ok;
}

void DataHelper::save_url_to_file(const std::string& url, const std::string& file_name, Verdane::AsyncCallback callback,
                                  std::size_t max_size) {
    const char* scheme = g_uri_peek_scheme(url.c_str());
    // g_uri_peek_scheme gives the scheme in lower case, so "HTTPS" matches too. Text without a
    // scheme gives null and takes the GIO branch, where `max_size` and the 60-second deadline do
    // not apply.
    const bool web = scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https"));
    if (!web) {
        Verdane::Async::run<bool>(
            nullptr,
            [url, file_name] {
                GError* error = nullptr;
                const bool ok = copy_uri(url, file_name, &error);
                if (!ok) g_critical("failed to download file: %s", error ? error->message : url.c_str());
                g_clear_error(&error);
                return ok;
            },
            std::move(callback));
        return;
    }
    HttpRequest request;
    request.url = url;
    request.max_size = max_size;
    request.deadline = std::chrono::seconds(60);
    HttpClient::send_async(request, [url, file_name, callback = std::move(callback)](const Verdane::AsyncResultPtr& r) {
        std::string failure;
        // Stays null on failure. It is shared so that the worker's lambda can be copied without
        // copying the content and keeps the bytes alive while they are written.
        std::shared_ptr<std::string> body;
        try {
            HttpResponse response = HttpClient::send_finish(r);
            // An exchange that completed can still carry an error status: 404 becomes the failure
            // "HTTP 404 Not Found", and the answer's body is not written to the file.
            if (response.ok()) body = std::make_shared<std::string>(std::move(response.body));
            else failure = "HTTP " + std::to_string(response.status) + " " + response.reason;
        } catch (const Error& e) {
            failure = e.message();
        }
        if (!body) {
            g_critical("failed to download file: %s", failure.c_str());
            // The failure is passed on as a finished result holding false, so
            // save_url_to_file_finish reads it just like the worker's result.
            auto result = std::make_shared<Verdane::AsyncResult>(nullptr);
            result->set_value(std::any(false));
            if (callback) callback(result);
            return;
        }
        // The disk is written on a worker; the target is replaced only once it is complete.
        Verdane::Async::run<bool>(
            nullptr,
            [body, file_name] {
                GError* error = nullptr;
                // The stream borrows the bytes (no destroy function is given), so `body` must
                // outlive it; the capture sees to that.
                GInputStream* in = g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(body->size()),
                                                                       nullptr);
                const bool ok = write_stream_to_file(in, file_name, &error);
                g_object_unref(in);
                if (!ok) g_critical("failed to download file: %s", error ? error->message : file_name.c_str());
                g_clear_error(&error);
                return ok;
            },
            callback);
    });
}

// A null result and any stored exception both read as false, so callers need no handler of their
// own.
bool DataHelper::save_url_to_file_finish(const Verdane::AsyncResultPtr& result) {
    if (!result) return false;
    try {
        return result->value<bool>();
    } catch (...) {
        return false;
    }
}

DataHelper::FileTime DataHelper::cache_file_time(const std::string& path) {
    FileTime state;
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_TIME_MODIFIED, G_FILE_QUERY_INFO_NONE, nullptr, &error);
    if (info) {
        state.exists = true;
        // A file whose information carries no time still counts as existing, with `modified` left
        // empty.
        if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TIME_MODIFIED))
            state.modified = static_cast<std::int64_t>(g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_MODIFIED));
        g_object_unref(info);
    } else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        state.exists = true;
        Verdane::Foundation::LoggingService::warning("", "Failed to get cache file modify time: %s",
                                                     std::string(error->message));
    }
    g_clear_error(&error);
    g_object_unref(file);
    return state;
}

// An empty `text` matches the first item. An empty list also gives 0, so a caller must check the
// list before using the index. With {"utf8", "latin1", "latin2"}, "latin" gives 1.
int DataHelper::find_string_list(const std::vector<std::string>& list, const std::string& text) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].find(text) != std::string::npos) return static_cast<int>(i);
    return 0;
}

} // namespace Tavrin::Helpers
