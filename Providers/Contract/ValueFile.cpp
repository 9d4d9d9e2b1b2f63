/*
 * Reads and writes whole files through GIO, and runs work on another thread. The reading and
 * writing calls block and report GLib failures as Tavrin::Error by way of throw_gerror; for the
 * readers a missing file is not an error but an absent result. The function run brings a job's
 * outcome back: the worker packs it into a Completion and queues it on the main context that was
 * the caller's default.
 */
#include "Providers/Contract/ValueFile.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/Threads.hpp"

#include <gio/gio.h>

#include <algorithm>

namespace Tavrin::Providers::Contract::ValueFile {

namespace {

// Takes over the GError and frees it, after its fields have been read into the exception.
[[noreturn]] void throw_gerror(GError* error) {
    Tavrin::Error e(g_quark_to_string(error->domain), error->code, error->message);
    g_error_free(error);
    throw e;
}

// The file's bytes read straight into the container; false when the file does not exist.
template <class Container>
bool load(const std::string& path, Container& out) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    GFileInputStream* in = g_file_read(file, nullptr, &error);
    g_object_unref(file);
    if (!in) {
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)) {
            g_error_free(error);
            return false;
        }
        throw_gerror(error);
    }
    std::size_t size = 0;
    if (GFileInfo* info = g_file_input_stream_query_info(in, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr)) {
        size = static_cast<std::size_t>(std::max<goffset>(0, g_file_info_get_size(info)));
        g_object_unref(info);
    }
    // Read to the end, also when the file has grown since its size was taken.
    std::size_t total = 0;
    // One byte more than the stated size lets the first read find the end: 100 bytes in a buffer
    // of 101 leave it unfilled. A full buffer means there may be more, so it grows by 65536.
    out.resize(size + 1);
    for (;;) {
        gsize got = 0;
        if (!g_input_stream_read_all(G_INPUT_STREAM(in), out.data() + total, out.size() - total, &got, nullptr,
                                     &error)) {
            g_object_unref(in);
            throw_gerror(error);
        }
        total += got;
        if (total < out.size()) break;
        out.resize(out.size() + 65536);
    }
    out.resize(total);
    gboolean closed = g_input_stream_close(G_INPUT_STREAM(in), nullptr, &error);
    g_object_unref(in);
    if (!closed) throw_gerror(error);
    return true;
}

struct Completion {
    std::function<void(std::exception_ptr)> complete;
    std::exception_ptr error;
};

gboolean run_completion(gpointer data) {
    auto* c = static_cast<Completion*>(data);
    // No exception may pass through the C code of GLib that calls this, so it ends in the log.
    try {
        c->complete(c->error);
    } catch (const std::exception& e) {
        g_critical("%s:%d: file completion raised: %s", __FILE__, __LINE__, e.what());
    } catch (...) {
        g_critical("%s:%d: file completion raised an unknown error", __FILE__, __LINE__);
    }
    return G_SOURCE_REMOVE;
}

void free_completion(gpointer data) { delete static_cast<Completion*>(data); }

} // namespace

std::optional<std::string> read_text(const std::string& path) {
    std::string out;
    if (!load(path, out)) return std::nullopt;
    return out;
}

std::optional<std::vector<std::uint8_t>> read_bytes(const std::string& path) {
    std::vector<std::uint8_t> out;
    if (!load(path, out)) return std::nullopt;
    return out;
}

void write(const std::string& path, const void* data, std::size_t length) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    // A null pointer stands for empty content, so length must then be 0.
    gboolean ok = g_file_replace_contents(file, data ? static_cast<const char*>(data) : "", length, nullptr, FALSE,
                                          G_FILE_CREATE_NONE, nullptr, nullptr, &error);
    g_object_unref(file);
    if (!ok) throw_gerror(error);
}

void run(std::function<void()> work, std::function<void(std::exception_ptr)> complete) {
    // Taken on the calling thread, because in the worker the same call could give another context.
    // The worker releases this reference once the source is attached.
    GMainContext* context = g_main_context_ref_thread_default();
    Threads::spawn("File", [context, work = std::move(work), complete = std::move(complete)]() mutable {
        auto* c = new Completion{std::move(complete), nullptr};
        try {
            work();
        } catch (...) {
            c->error = std::current_exception();
        }
        // Releases what the job captured before the completion can run.
        work = nullptr;
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        // The source owns c from here: free_completion deletes it when the source is destroyed,
        // whether or not it ran.
        g_source_set_callback(source, run_completion, c, free_completion);
        g_source_attach(source, context);
        g_source_unref(source);
        g_main_context_unref(context);
    });
}

} // namespace Tavrin::Providers::Contract::ValueFile
