#pragma once

// What every transformation job offers the window that runs it: the data transfer and the two
// synchronizers. A job reads its settings from one option map of string keys and values that the
// window's pages write; see OptionKeys for the grammar of the keys.

#include "Providers/Contract/DBObject.hpp"
#include "Providers/Contract/TableModel.hpp"

#include <sigc++/signal.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Contracts { struct ThreadProgress; }
namespace Tavrin::Verdane::Contracts::Database { class IConnection; }
namespace Tavrin::Verdane::MetaModel { class MetaSchema; }

namespace Tavrin::Verdane::Transform {

// The map a window and its job share. Pages write it on the main loop; a job takes a copy when
// its run starts (snapshot()), so keys written meanwhile never race with the run.
class OptionMap {
public:
    using Map = std::map<std::string, std::string>;

    static std::shared_ptr<OptionMap> create(Map initial = {});

    void set(const std::string& key, const std::string& value);
    void erase(const std::string& key);
    std::optional<std::string> get(const std::string& key) const;
    Map snapshot() const;

private:
    mutable std::mutex mutex_;
    Map map_;
};

using OptionMapPtr = std::shared_ptr<OptionMap>;

// Keys are three parts joined by "|":
//   "OPTION|SOURCE|DATABASE", "OPTION|TARGET|SCHEMA", …   the chosen database or schema of a side;
//   "OPTION|RESULT|CONTINUE", …                          a run option ("true" or "false");
//   "<kind>|<name>|MODE", "table|orders|BATCH", …       a setting of one object of the transfer;
//   "OPTION|<kind>|<name>"                               an object chosen for synchronizing.
// Kinds are the DBObject nicks "schema", "table", "view", "function" and "event".
namespace OptionKeys {

inline constexpr std::string_view option = "OPTION";
inline constexpr std::string_view source = "SOURCE";
inline constexpr std::string_view target = "TARGET";
inline constexpr std::string_view result = "RESULT";

inline constexpr std::string_view channel = "CHANNEL";
inline constexpr std::string_view database = "DATABASE";
inline constexpr std::string_view schema = "SCHEMA";

inline constexpr std::string_view run_continue = "CONTINUE";
inline constexpr std::string_view drop_object = "DROP_OBJECT";

inline constexpr std::string_view mode = "MODE";
inline constexpr std::string_view name = "NAME";
inline constexpr std::string_view fields = "FIELDS";
inline constexpr std::string_view records = "RECORDS";
inline constexpr std::string_view batch = "BATCH";
inline constexpr std::string_view view_to_table = "VIEW2TABLE";
inline constexpr std::string_view keys = "KEYS";

inline constexpr std::string_view all_fields = "ALL";

std::string make(std::string_view first, std::string_view second, std::string_view third);
// "<kind>|<name>|<word>".
std::string of_object(Providers::Contract::DBObject kind, std::string_view object, std::string_view word);
// "OPTION|<kind>|<name>".
std::string selection(Providers::Contract::DBObject kind, std::string_view object);

// True only for the exact text "true" (an absent key, "True" or "1" are false).
bool is_true(const OptionMap::Map& map, const std::string& key);
// The value, or `fallback` when the key is absent.
std::string value_or(const OptionMap::Map& map, const std::string& key, std::string fallback);

// A whole number in C's base-0 notation: decimal, hexadecimal after "0x", octal after a leading
// "0"; an optional sign, no other text. Nothing for anything else.
std::optional<std::int64_t> parse_integer(std::string_view text);

// A FIELDS text as its pairs: "a=b;c=d" -> (a,b), (c,d). A name holding ";", "=", a backtick at
// its start or blanks at its ends is written `…` with backticks doubled: "`a;b`=`c=d`". Pieces
// without "=" (and empty ones) are left out; bare names keep their text but for surrounding blanks.
std::vector<std::pair<std::string, std::string>> parse_fields(std::string_view text);
// The FIELDS text of pairs, quoting only the names that need it.
std::string format_fields(const std::vector<std::pair<std::string, std::string>>& pairs);

} // namespace OptionKeys

// What a synchronizer shows before it writes anything: the structure's patch or the data's.
struct SyncPreview {
    std::shared_ptr<MetaModel::MetaSchema> schema;
    Providers::Contract::DataSetModelPtr data;
};

class ITransform {
public:
    using ConnectionPtr = std::shared_ptr<Contracts::Database::IConnection>;
    using ProgressPtr = std::shared_ptr<Contracts::ThreadProgress>;

    virtual ~ITransform() = default;

    // Prepares the job from its map and connections; may throw Tavrin::Error.
    virtual void initialize() {}
    // Runs the whole job on the caller's (worker) thread. Never throws; reports through the
    // progress record and always ends with its `finished` set.
    virtual void handle() = 0;

    const ConnectionPtr& get_server_source() const { return server_source_; }
    void set_server_source(const ConnectionPtr& connection);
    const ConnectionPtr& get_server_target() const { return server_target_; }
    void set_server_target(const ConnectionPtr& connection);
    const ProgressPtr& get_progress() const { return progress_; }
    void set_progress(const ProgressPtr& progress);

    const OptionMapPtr& get_options() const { return options_; }

    // "server-source", "server-target" or "progress" after its setter.
    sigc::signal<void(const std::string&)>& signal_notify() { return signal_notify_; }

protected:
    explicit ITransform(OptionMapPtr options) : options_(std::move(options)) {}

    OptionMapPtr options_;
    ConnectionPtr server_source_;
    ConnectionPtr server_target_;
    ProgressPtr progress_;

private:
    sigc::signal<void(const std::string&)> signal_notify_;
};

class ISynchronize : public virtual ITransform {
public:
    // The comparison result for display; empty when the two sides do not differ. May throw.
    virtual SyncPreview preview() = 0;
    // The statements that make the target like the source, in the order they are to run. May throw.
    virtual std::vector<std::string> generate() = 0;

    // The script a user reviewed (what generate() gave the script page): handle() runs exactly
    // it and never generates anew. Any thread.
    void set_script(std::vector<std::string> texts);
    void clear_script();
    std::optional<std::vector<std::string>> get_script() const;

protected:
    ISynchronize() : ITransform(nullptr) {}

    // What handle() does with the reviewed script: each text cut by the statement splitter (read
    // as the target session reads backslashes) and sent on the target, one success or failed step
    // per statement; stops at the first failure unless "OPTION|RESULT|CONTINUE" is "true", and on
    // the run's cancellation. Without a reviewed script it runs nothing and says so. Ends with
    // `finished` set. Never throws.
    void run_script(const char* job_name);

private:
    mutable std::mutex script_mutex_;
    std::optional<std::vector<std::string>> script_;
};

} // namespace Tavrin::Verdane::Transform
