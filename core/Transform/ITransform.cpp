/*
 * Holds what data transfer and synchronisation jobs share: a locked option map, the text keys and
 * field lists stored in it, and the running of a reviewed script. Options are changed one at a
 * time under the lock, while a job works from a snapshot and is not affected by later changes. The
 * script is guarded in the same way and copied out before it runs. run_script() splits each text
 * into statements, executes them on the target connection and reports through a progress object
 * under that object's mutex.
 */
#include "core/Transform/ITransform.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/Threads.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "core/Helpers/DateTimeHelper.hpp"
#include "core/Helpers/StringHelper.hpp"

#include <glib.h>

#include <chrono>

#include <cerrno>
#include <cstdlib>

namespace Tavrin::Verdane::Transform {

std::shared_ptr<OptionMap> OptionMap::create(Map initial) {
    auto map = std::make_shared<OptionMap>();
    // No lock is needed yet, as no other thread can know the new map.
    map->map_ = std::move(initial);
    return map;
}

void OptionMap::set(const std::string& key, const std::string& value) {
    std::lock_guard guard(mutex_);
    map_[key] = value;
}

void OptionMap::erase(const std::string& key) {
    std::lock_guard guard(mutex_);
    map_.erase(key);
}

std::optional<std::string> OptionMap::get(const std::string& key) const {
    std::lock_guard guard(mutex_);
    const auto found = map_.find(key);
    if (found == map_.end()) return std::nullopt;
    // Returns a copy, since a reference into the map could change or vanish once the lock is
    // released.
    return found->second;
}

OptionMap::Map OptionMap::snapshot() const {
    std::lock_guard guard(mutex_);
    return map_;
}

namespace OptionKeys {

std::string make(std::string_view first, std::string_view second, std::string_view third) {
    std::string key;
    // The two extra characters are the bars: "a", "b" and "c" give "a|b|c".
    key.reserve(first.size() + second.size() + third.size() + 2);
    key.append(first).append(1, '|').append(second).append(1, '|').append(third);
    return key;
}

std::string of_object(Providers::Contract::DBObject kind, std::string_view object, std::string_view word) {
    return make(Providers::Contract::to_string(kind), object, word);
}

std::string selection(Providers::Contract::DBObject kind, std::string_view object) {
    // The order differs from of_object(): here the option word leads and the kind comes second, so
    // the two families of keys must not be built with each other's function.
    return make(option, Providers::Contract::to_string(kind), object);
}

bool is_true(const OptionMap::Map& map, const std::string& key) {
    const auto found = map.find(key);
    // The comparison is exact; a missing key, "True" and "1" all count as false.
    return found != map.end() && found->second == "true";
}

std::string value_or(const OptionMap::Map& map, const std::string& key, std::string fallback) {
    const auto found = map.find(key);
    // A key stored with an empty text returns that empty text; the fallback serves only a missing
    // key.
    return found == map.end() ? fallback : found->second;
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
    const std::string copy(text);
    // strtoll skips leading blanks by itself, so they are refused beforehand, as is empty text.
    if (copy.empty() || copy.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose the base: "0x10" gives 16, "010" gives 8 and "10" gives 10.
    const long long value = std::strtoll(copy.c_str(), &end, 0);
    // errno reports a value out of range, and the end pointer catches text without digits as well
    // as trailing characters, so "12ab" gives nothing instead of 12.
    if (errno != 0 || end == copy.c_str() || *end != '\0') return std::nullopt;
    return static_cast<std::int64_t>(value);
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One name of a FIELDS pair from `at`, up to the "=" or ";" after it: `…` with doubled backticks,
// or bare text without its surrounding blanks. False for an unclosed quote or text after one.
bool read_name(std::string_view text, std::size_t& at, std::string& name) {
    name.clear();
    while (at < text.size() && blank(text[at])) ++at;
    if (at < text.size() && text[at] == '`') {
        for (++at;; ++at) {
            if (at >= text.size()) return false;
            if (text[at] != '`') {
                // Inside quotes "=" and ";" are ordinary characters. Only a single backtick ends
                // the name; a doubled one adds one backtick and steps over its twin.
                name += text[at];
            } else if (at + 1 < text.size() && text[at + 1] == '`') {
                name += '`';
                ++at;
            } else {
                break;
            }
        }
        ++at;
        while (at < text.size() && blank(text[at])) ++at;
        // The position is left on the separator, not after it, because parse_fields() looks at
        // that character to decide what comes next.
        return at >= text.size() || text[at] == '=' || text[at] == ';';
    }
    const std::size_t start = at;
    while (at < text.size() && text[at] != '=' && text[at] != ';') ++at;
    name = Helpers::StringHelper::strip(text.substr(start, at - start));
    return true;
}

bool needs_quotes(std::string_view name) {
    // These are the names a bare reading would change or cut: empty ones, ones with blanks at the
    // edges, ones starting like a quoted name, and ones containing a separator. A backtick further
    // in, as in a`b, is read literally and needs no quotes.
    return name.empty() || blank(name.front()) || blank(name.back()) || name.front() == '`' ||
           name.find_first_of(";=") != std::string_view::npos;
}

void append_name(std::string& out, std::string_view name) {
    if (!needs_quotes(name)) {
        out += name;
        return;
    }
    out += '`';
    for (const char c : name) {
        // Doubling is what read_name() undoes, so the name a`;b is written as `a``;b` and reads
        // back unchanged.
        if (c == '`') out += '`';
        out += c;
    }
    out += '`';
}

} // namespace

std::vector<std::pair<std::string, std::string>> parse_fields(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string left, right;
    // The bound includes the end of the text, so a last pass may start there; it reads an empty
    // name, adds nothing and ends the loop by stepping past the end.
    for (std::size_t at = 0; at <= text.size();) {
        // The tests depend on running left to right: the first name must stop at "=", then ++at
        // steps over it before the second is read. For "a=b;c;d=e" the middle piece has no "=" and
        // is dropped, leaving (a, b) and (d, e). "a=b=c" is dropped whole, since its second name
        // ends at "=" and not at ";".
        const bool whole = read_name(text, at, left) && at < text.size() && text[at] == '=' &&
                           read_name(text, ++at, right) && (at >= text.size() || text[at] == ';');
        if (whole && !left.empty() && !right.empty()) pairs.emplace_back(left, right);
        // A broken piece is left out up to the next ";" (quotes were read whole, so none is open).
        while (at < text.size() && text[at] != ';') ++at;
        ++at;
    }
    return pairs;
}

std::string format_fields(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [from, to] : pairs) {
        if (!out.empty()) out += ';';
        append_name(out, from);
        out += '=';
        append_name(out, to);
    }
    return out;
}

} // namespace OptionKeys

void ITransform::set_server_source(const ConnectionPtr& connection) {
    // The member is set before the signal goes out, so a handler that asks for the connection gets
    // the new one.
    server_source_ = connection;
    signal_notify_.emit("server-source");
}

void ITransform::set_server_target(const ConnectionPtr& connection) {
    server_target_ = connection;
    signal_notify_.emit("server-target");
}

void ITransform::set_progress(const ProgressPtr& progress) {
    progress_ = progress;
    signal_notify_.emit("progress");
}

void ISynchronize::set_script(std::vector<std::string> texts) {
    std::lock_guard guard(script_mutex_);
    script_ = std::move(texts);
}

void ISynchronize::clear_script() {
    std::lock_guard guard(script_mutex_);
    // No script differs from an empty one: after this run_script() reports that there is nothing
    // reviewed to run, whereas an empty list runs through without a message.
    script_.reset();
}

std::optional<std::vector<std::string>> ISynchronize::get_script() const {
    std::lock_guard guard(script_mutex_);
    return script_;
}

void ISynchronize::run_script(const char* job_name) {
    auto progress = progress_ ? progress_ : Contracts::ThreadProgress::create();
    // The run keeps the target it began with, even if the property is set to another connection
    // meanwhile.
    auto target = server_target_;
    const auto start = std::chrono::steady_clock::now();
    // Counts one executed statement. If the second of three statements fails, the counters grow by
    // total 2, processed 1, error 1 when the run stops there, or by 3, 2 and 1 when it goes on and
    // the third succeeds. The mutex is held only for this update, not while a statement executes,
    // so readers of the progress are not kept waiting by the server.
    auto step = [&](bool ok, const std::string& message) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        std::lock_guard guard(progress->mutex);
        ++progress->total;
        ++(ok ? progress->processed : progress->error);
        progress->elapsed = elapsed;
        if (!message.empty()) progress->messages.push_back(Helpers::DateTimeHelper::datetime_with_ms_normal() + " " + message);
    };
    auto say = [&](const std::string& message) {
        std::lock_guard guard(progress->mutex);
        progress->messages.push_back(Helpers::DateTimeHelper::datetime_with_ms_normal() + " " + message);
    };
    const auto script = get_script();
    if (!target) {
        g_critical("%s: the target connection is needed", job_name);
    } else if (!script) {
        say("There is no reviewed script to run.");
    } else {
        const auto map = options_ ? options_->snapshot() : OptionMap::Map{};
        const bool go_on =
            OptionKeys::is_true(map, OptionKeys::make(OptionKeys::option, OptionKeys::result, OptionKeys::run_continue));
        Foundation::Sql::LexerOptions lexing;
        // The splitter must read strings as the session does. With backslash escapes, the quote
        // after the backslash in 'a\';b' does not end the string, so the semicolon is text;
        // without them, it does end it and the semicolon separates statements.
        if (auto statement = target->statement())
            lexing.backslash_escapes = statement->get_escapes() == Helpers::Sql::Escapes::backslash;
        bool stop = false;
        for (const auto& text : *script) {
            for (const auto& statement : Foundation::Sql::StatementSplitter::split(text, lexing)) {
                // Cancelling is noticed between statements only; one already sent runs to its end
                // and is counted.
                if (Threads::current().is_cancelled()) {
                    say("The run was cancelled.");
                    stop = true;
                    break;
                }
                try {
                    target->execute_no_query(statement);
                    step(true, {});
                } catch (const std::exception& e) {
                    step(false, e.what());
                    // The flag is needed because a break leaves just the inner loop; the test
                    // after that loop ends the outer one.
                    if (!go_on) stop = true;
                }
                if (stop) break;
            }
            if (stop) break;
        }
    }
    // The branches without a target or a script arrive here too, so whoever waits for the finished
    // flag is released in those cases as well.
    std::lock_guard guard(progress->mutex);
    progress->finished = true;
}

} // namespace Tavrin::Verdane::Transform
