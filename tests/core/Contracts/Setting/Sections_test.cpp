/*
 * Pins the settings sections to their stored contract: key names, their order, default values and
 * the moments a change is announced. The first test turns each section's property table into
 * "key=default" text through the two helpers and compares it with a literal list, so a renamed,
 * moved or added key shows up as a mismatch. The other two tests work on live objects, through
 * typed setters and through set_property by name, and read the outcome from getters and the notify
 * signal.
 */
#include "core/Contracts/Setting/DataGridSetting.hpp"
#include "core/Contracts/Setting/DataToolSetting.hpp"
#include "core/Contracts/Setting/EditorSetting.hpp"
#include "core/Contracts/Setting/ExtensionSetting.hpp"
#include "core/Contracts/Setting/GeneralSetting.hpp"
#include "core/Contracts/Setting/LoggingSetting.hpp"
#include "core/Contracts/Setting/NetworkSetting.hpp"

#include <gtest/gtest.h>

using namespace Tavrin;
using namespace Tavrin::Verdane::Contracts::Setting;

namespace {

// Text is put in quotes and lists in brackets, so an empty string prints as "" and an empty list
// as [], neither of which can be mistaken for a missing value. A held type that none of the
// branches matches gives "?".
std::string describe(const PropertyValue& v) {
    if (auto b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (auto i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto u = std::get_if<std::uint64_t>(&v)) return std::to_string(*u);
    if (auto s = std::get_if<std::string>(&v)) return "\"" + *s + "\"";
    if (auto list = std::get_if<std::vector<std::string>>(&v)) {
        std::string out;
        for (const auto& item : *list) out += (out.empty() ? "" : ",") + item;
        return "[" + out + "]";
    }
    return "?";
}

// Every key of a section, in file order, with its default as text.
std::vector<std::string> keys_and_defaults(const PropertyObject& section) {
    std::vector<std::string> out;
    // A date-time default gets a fixed placeholder, because its UTC offset depends on the zone of
    // the machine; the epoch test below checks the real value.
    for (const auto& p : section.property_table())
        out.push_back(p.name + "=" + (p.kind == PropertyKind::DateTime ? "<date-time>" : describe(p.get(section))));
    return out;
}

} // namespace

TEST(PreferenceSections, KeysDefaultsAndOrder) {
    using V = std::vector<std::string>;
    // A freshly built section holds its defaults, so reading the properties of a temporary is
    // enough. The comparison is ordered: two swapped keys fail even if both defaults are right.
    EXPECT_EQ(keys_and_defaults(GeneralSetting()),
              (V{"window-left=0", "window-top=0", "window-width=0", "window-height=0", "window-state=0",
                 "user-locale=0", "color-scheme=0", "broadcasting=<date-time>", "titlebar-background=\"none\"",
                 "toolbar-main-icon=false", "toolbar-main-text=true", "toolbar-minor-text=true", "snippet-mode=1",
                 "check-updates-on-startup=false", "usage-report=false"}));
    EXPECT_EQ(keys_and_defaults(EditorSetting()),
              (V{"highlight-syntax=true", "highlight-matching-brackets=true", "highlight-current-line=true",
                 "autocompletion=true", "code-fold=false", "text-wrap=true", "display-line-numbers=true",
                 "insert-tab-as-spaces=true", "auto-indent=true", "indent-width=4", "tab-width=4",
                 "font-with-size=\"\"", "overview-map=false", "style-scheme=\"Adwaita\""}));
    // These colours are empty strings, which describe() prints as two quote characters.
    const std::string theme = "\"\""; // the theme's colour
    EXPECT_EQ(keys_and_defaults(DataGridSetting()),
              (V{"submit-mode=\"live\"", "records-limit=1000", "font-with-size=\"monospace 10\"",
                 "color-bg-dark=\"rgba(0, 0, 0, 0.05)\"", "color-bg-light=\"rgba(255, 255, 255, 0.05)\"",
                 "color-bg-dirty=\"rgba(245, 108, 108, 0.3)\"", "color-text=" + theme, "color-integer=" + theme,
                 "color-float=" + theme, "color-datetime=" + theme, "color-binary=" + theme,
                 "color-spatial=" + theme, "color-compute=" + theme, "color-others=" + theme,
                 "color-dbnull=" + theme, "color-current=" + theme}));
    EXPECT_EQ(keys_and_defaults(NetworkSetting()),
              (V{"proxy-using=false", "proxy-type=0", "proxy-host=\"\"", "proxy-port=8080", "proxy-username=\"\"",
                 "proxy-password=\"\"", "ai-base-address=\"\"", "ai-models=[]", "ai-max-tokens=512"}));
    EXPECT_EQ(keys_and_defaults(LoggingSetting()), (V{"file-size-max=0", "logger-level=0"}));
    EXPECT_EQ(keys_and_defaults(DataToolSetting()), (V{"external-editor=\"\""}));
    EXPECT_EQ(keys_and_defaults(ExtensionSetting()), (V{"loaded-plugins=\"\""}));
}

TEST(PreferenceSections, BroadcastingStartsAtTheEpochInTheLocalZone) {
    GeneralSetting general;
    const auto& when = general.get_broadcasting();
    // Stops here on an empty date-time, before the calls below use it.
    ASSERT_TRUE(when);
    EXPECT_EQ(when.to_unix(), 0);
    GDateTime* local_epoch = g_date_time_new_from_unix_local(0);
    // The offset is taken from GLib for the same instant instead of being written as a number, so
    // the test holds in whatever zone it runs.
    EXPECT_EQ(when.get_utc_offset(), g_date_time_get_utc_offset(local_epoch));
    g_date_time_unref(local_epoch);
}

TEST(PreferenceSections, NotifyOnlyOnChange) {
    DataGridSetting grid;
    GeneralSetting general;
    NetworkSetting network;
    std::vector<std::string> notified;
    // One list collects the names from the three objects, so an unexpected signal from any of them
    // also breaks the comparisons below.
    for (PropertyObject* o : std::initializer_list<PropertyObject*>{&grid, &general, &network})
        o->signal_notify().connect([&](const std::string& name) { notified.push_back(name); });

    // A comparison by address would see a change here; only a comparison of the characters keeps
    // the setter silent.
    std::string same = std::string("li") + "ve"; // equal text in another buffer
    grid.set_submit_mode(same);
    grid.set_records_limit(1000);
    // The two calls before this one set the defaults again, "live" and 1000, so 50 is the first
    // real change and the single name in the list.
    grid.set_records_limit(50);
    EXPECT_EQ(notified, std::vector<std::string>{"records-limit"});

    // the date-time compares by object: the same instant in another object still notifies
    notified.clear();
    general.set_broadcasting(general.get_broadcasting());
    EXPECT_TRUE(notified.empty());
    // Glib::wrap takes over the new reference, so no unref follows, unlike for the raw pointer in
    // the epoch test.
    general.set_broadcasting(Glib::wrap(g_date_time_new_from_unix_local(0)));
    EXPECT_EQ(notified, std::vector<std::string>{"broadcasting"});

    // the proxy port is 16 bits wide behind an unsigned property
    notified.clear();
    // The value is reduced modulo 65536: 70000 - 65536 = 4464.
    network.set_property("proxy-port", std::uint64_t{70000});
    EXPECT_EQ(network.get_proxy_port(), 4464);
    // 65536 wraps to exactly 0. The stored port goes 8080, 4464, 0, so both writes are changes and
    // both notify.
    network.set_property("proxy-port", std::uint64_t{65536});
    EXPECT_EQ(network.get_proxy_port(), 0);
    EXPECT_EQ(notified, (std::vector<std::string>{"proxy-port", "proxy-port"}));
}
