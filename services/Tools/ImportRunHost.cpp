/*
 * Reads a data file into a table in the background, and supplies the format list and previews that
 * come before it. Previews and imports build their reader through the same make_reader(), so
 * options act alike in both. A run goes from create() to start() or run(); the reader does the
 * import, and its report or exception becomes an ImportOutcome that settle() hands over. The byte
 * counters are atomic, the outcome sits behind lock_, and log lines and the finished flag sit
 * behind the progress record's own mutex.
 */
#include "services/Tools/ImportRunHost.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Data/Extractors/DsvExtractor.hpp"
#include "core/Supports/Data/Extractors/JsonExtractor.hpp"
#include "core/Supports/Data/Extractors/XmlExtractor.hpp"
#include "services/Tools/ExecutorRunHost.hpp"
#include "services/Tools/ExportRunHost.hpp"

#include <glib.h>
#include <glib/gi18n-lib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace Tavrin::Tools {

namespace {

using Verdane::Supports::Data::Extractors::ImportingExtractor;
namespace Sql = Verdane::Helpers::Sql;

// Serves both csv and tsv and takes no argument, so what sets the two apart has to arrive through
// the options.
std::shared_ptr<ImportingExtractor> dsv_reader() { return Verdane::Supports::Data::Extractors::DsvExtractor::create("csv"); }
std::shared_ptr<ImportingExtractor> json_reader() { return Verdane::Supports::Data::Extractors::JsonExtractor::create(); }
std::shared_ptr<ImportingExtractor> xml_reader() { return Verdane::Supports::Data::Extractors::XmlExtractor::create(); }

std::string option(const std::map<std::string, std::string>& options, const char* key) {
    const auto it = options.find(key);
    return it == options.end() ? std::string() : it->second;
}

std::shared_ptr<ImportingExtractor> make_reader(const std::string& format,
                                                const std::map<std::string, std::string>& options) {
    const ImportFormat* known = find_import_format(format);
    if (!known) throw Error("default", -1, "The format \"" + format + "\" cannot be imported.");
    auto reader = known->factory();
    auto& map = reader->get_options();
    for (const auto& [key, value] : options) map[key] = value;
    // Only the exact text "true" turns this on; "TRUE", "1" or a missing key leave it off.
    reader->set_continue_on_error(option(options, "CONTINUE") == "true");
    return reader;
}

// Engines whose writes a rollback takes back.
bool transactional(std::string engine) {
    // Lower case first, so "InnoDB" matches, while "MyISAM" becomes "myisam" and gives false. An
    // empty name, from a table without an ENGINE option, counts as transactional.
    for (auto& c : engine) c = static_cast<char>(g_ascii_tolower(c));
    return engine.empty() || engine == "innodb" || engine == "rocksdb" || engine == "tokudb";
}

} // namespace

// Built once on first use and never changed, so pointers from find_import_format() stay valid. N_
// only marks a label for translation; whoever shows it has to translate it.
const std::vector<ImportFormat>& import_formats() {
    static const std::vector<ImportFormat> formats{
        {"csv", N_("Comma separated values"), &dsv_reader},
        {"tsv", N_("Tab separated values"), &dsv_reader},
        {"json", N_("JavaScript Object Notation"), &json_reader},
        {"xml", N_("W3C XML Format"), &xml_reader},
    };
    return formats;
}

const ImportFormat* find_import_format(const std::string& id) {
    for (const auto& format : import_formats())
        if (id == format.id) return &format;
    return nullptr;
}

std::string raw_preview(const std::string& path, const std::string& encoding, std::size_t limit) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the S_ISREG test below
    // then turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        throw Error("default", error, "Cannot open \"" + path + "\": " + std::strerror(error));
    }
    std::string raw(limit, '\0');
    std::size_t got = 0;
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) error = EINVAL;
    // read() may return less than asked, so it repeats up to the limit or the end of the file, and
    // again after a signal. Errors wait in a variable so that close() runs before the throw.
    while (!error && got < limit) {
        const ssize_t n = ::read(fd, raw.data() + got, limit - got);
        if (n == 0) break;
        if (n > 0) got += static_cast<std::size_t>(n);
        else if (errno != EINTR) error = errno;
    }
    ::close(fd);
    if (error == EINVAL) throw Error("default", error, "\"" + path + "\" is not a regular file");
    if (error) throw Error("default", error, "Cannot read \"" + path + "\": " + std::strerror(error));
    raw.resize(got);

    GIConv converter = g_iconv_open("UTF-8", encoding.empty() ? "UTF-8" : encoding.c_str());
    if (converter == reinterpret_cast<GIConv>(-1))
        throw Error("default", -1, "Conversion from character set \"" + encoding + "\" to \"UTF-8\" is not supported");
    // Room for four UTF-8 bytes per input byte, and some spare. With limit 4 and the UTF-8 text
    // "abcé", the buffer has 32 bytes; conversion stops before the half "é" with 29 left, and the
    // result is cut to the 3 bytes "abc".
    std::string out(got * 4 + 16, '\0');
    gchar* in = raw.data();
    gsize in_left = raw.size();
    gchar* to = out.data();
    gsize to_left = out.size();
    const gsize result = g_iconv(converter, &in, &in_left, &to, &to_left);
    // Saved at once, as g_iconv_close() may change errno.
    const int failure = errno;
    g_iconv_close(converter);
    // A character the limit cut in two (EINVAL) is left out.
    if (result == static_cast<gsize>(-1) && failure != EINVAL)
        throw Error("default", failure,
                    "Invalid byte sequence (" + encoding + ") at byte " + std::to_string(in - raw.data()) + " of \"" +
                        path + "\"");
    out.resize(out.size() - to_left);
    return out;
}

std::shared_ptr<Providers::Contract::TableModel> load_preview(const std::string& format,
                                                              const std::map<std::string, std::string>& options,
                                                              std::int32_t limit) {
    return make_reader(format, options)->load_from_file(limit);
}

// The constructor is private, out of reach for std::make_shared. A shared_ptr must own the object
// because start() calls shared_from_this().
std::shared_ptr<ImportRunHost> ImportRunHost::create(Options options,
                                                     Verdane::Contracts::Database::IConnectionPtr session,
                                                     Verdane::Contracts::ThreadProgressPtr progress) {
    return std::shared_ptr<ImportRunHost>(new ImportRunHost(std::move(options), std::move(session), std::move(progress)));
}

ImportRunHost::ImportRunHost(Options options, Verdane::Contracts::Database::IConnectionPtr session,
                             Verdane::Contracts::ThreadProgressPtr progress)
    : options_(std::move(options)), session_(std::move(session)), progress_(std::move(progress)) {
    // Without a record from the caller an own one is made, so log() and settle() can lock it
    // untested.
    if (!progress_) progress_ = Verdane::Contracts::ThreadProgress::create();
}

void ImportRunHost::log(const std::string& text) {
    std::lock_guard guard(progress_->mutex);
    progress_->messages.push_back(message_line(text));
}

// Returns a copy; until settle() has run it is the default outcome, neither done nor cancelled.
ImportOutcome ImportRunHost::outcome() const {
    std::lock_guard guard(lock_);
    return outcome_;
}

// Stays 0 while the size is 0, which also avoids dividing by it. With a size of 1000, a count of
// 250 gives 0.25 and 1200 is capped to 1.
double ImportRunHost::fraction() const {
    const std::uint64_t size = size_.load();
    if (!size) return 0;
    return std::min(1.0, static_cast<double>(read_->load()) / static_cast<double>(size));
}

void ImportRunHost::start(Threads::Cancellable token) {
    // The lambda holds a shared_ptr, so the host lives until run() returns even if the caller
    // drops its own.
    Threads::spawn("Data import", [self = shared_from_this()] { self->run(); }, std::move(token));
}

// The outcome must be stored before finished is set, since a watcher that sees the flag may call
// outcome() at once. The first lock is released before the second is taken, so the two are not
// held together.
void ImportRunHost::settle(ImportOutcome outcome) {
    {
        std::lock_guard guard(lock_);
        outcome_ = std::move(outcome);
    }
    std::lock_guard guard(progress_->mutex);
    progress_->finished = true;
}

void ImportRunHost::run() {
    ImportOutcome outcome;
    const auto& table = options_.table;
    const std::string file = option(options_.options, "FILENAME");
    const auto token = Threads::current();
    std::string engine;
    if (table && table->get_options())
        if (auto it = table->get_options()->find("ENGINE"); it != table->get_options()->end()) engine = it->second;
    try {
        if (!session_) throw Error("default", -1, _("no session"));
        if (!table) throw Error("default", -1, _("no target table"));
        struct stat info {};
        // Gives fraction() its total before the reader starts counting. A failed stat() does not
        // end the run here; it leaves the size at 0.
        if (::stat(file.c_str(), &info) == 0) size_ = static_cast<std::uint64_t>(info.st_size);
        auto reader = make_reader(options_.format, options_.options);
        reader->set_progress(progress_);
        reader->set_read_counter(read_);
        log(printf_text(_("Importing %s into %s"), file, table->get_name()));
        const auto report = reader->import_file(session_, *table);
        outcome.done = true;
        outcome.imported = report.imported;
        outcome.failures = report.failures;
        gchar* line = g_strdup_printf(_("Imported %llu rows; %llu rows failed."),
                                      static_cast<unsigned long long>(report.imported),
                                      static_cast<unsigned long long>(report.failures.size()));
        log(line);
        g_free(line);
    } catch (...) {
        // A cancel arrives as an exception too, so the token decides: once cancelled, a fixed
        // message replaces the error's own text. A run that completes despite a late cancel still
        // counts as done.
        outcome.cancelled = token.is_cancelled();
        outcome.message = outcome.cancelled ? std::string(_("the import was cancelled"))
                                            : error_text(std::current_exception());
        log(printf_text(_("The import failed: %s"), outcome.message));
        // Runs before close() because it needs the session. The count covers the whole table, rows
        // from before the import included. Setting engine also makes summary_text() choose its
        // last message.
        if (session_ && table && !transactional(engine)) {
            // What a rollback cannot take back stays: say how much there is.
            outcome.engine = engine;
            try {
                const std::string schema = table->get_schema().empty() ? table->get_database() : table->get_schema();
                outcome.rows_after = std::stoull(
                    session_->execute_as_scalar("SELECT COUNT(*) FROM " + Sql::quote_name(schema, table->get_name()))
                        ->to_string());
            } catch (...) {
            }
        }
    }
    // Closed after success and failure alike; an error here is dropped because the outcome is
    // already decided.
    if (session_) {
        try {
            session_->close();
        } catch (...) {
        }
    }
    // Moves a known size's fraction() to 1 before finished is set, even when a failure stopped the
    // reader midway.
    read_->store(size_.load());
    settle(std::move(outcome));
}

std::string ImportRunHost::summary_text(const ImportOutcome& o, const std::string& table) {
    std::string out;
    if (o.done && o.failures.empty()) {
        gchar* text = g_strdup_printf(_("Imported %llu rows into %s."), static_cast<unsigned long long>(o.imported),
                                      table.c_str());
        out = text;
        g_free(text);
        return out;
    }
    if (o.done) {
        gchar* text = g_strdup_printf(_("Imported %llu rows into %s; %llu rows failed and were left out."),
                                      static_cast<unsigned long long>(o.imported), table.c_str(),
                                      static_cast<unsigned long long>(o.failures.size()));
        out = text;
        g_free(text);
        constexpr std::size_t shown = 10;
        // With 12 failures the first line says 12 and ten row lines follow.
        for (std::size_t i = 0; i < o.failures.size() && i < shown; ++i) {
            gchar* line = g_strdup_printf(_("Row %llu: %s"), static_cast<unsigned long long>(o.failures[i].row),
                                          o.failures[i].message.c_str());
            out += '\n';
            out += line;
            g_free(line);
        }
        return out;
    }
    if (o.engine.empty()) return printf_text(_("Nothing was imported: %s. The table is unchanged."), o.message);
    gchar* text = g_strdup_printf(
        _("The import failed: %s. The %s engine cannot take back what was written: %s now holds %llu rows."),
        o.message.c_str(), o.engine.c_str(), table.c_str(), static_cast<unsigned long long>(o.rows_after));
    out = text;
    g_free(text);
    return out;
}

} // namespace Tavrin::Tools
