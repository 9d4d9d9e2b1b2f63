#pragma once

#include "Providers/Contract/PropertyObject.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Contracts::Settings {

// One entry of the online feed's "advertise" or "broadcast" list: an advert picture or a message.
// The property names are the feed's member names; setters notify only on a change.
class Showcase : public PropertyObject {
public:
    // Dated now, as an entry without "datetime" is.
    Showcase();
    static std::shared_ptr<Showcase> create() { return std::make_shared<Showcase>(); }
    const PropertyTable& property_table() const override;

    std::int32_t get_id() const { return id_; }
    void set_id(std::int32_t value) { update(id_, value, "id"); }
    const std::string& get_group() const { return group_; }
    void set_group(const std::string& value) { update(group_, value, "group"); }
    const std::string& get_locale() const { return locale_; }
    void set_locale(const std::string& value) { update(locale_, value, "locale"); }
    const Glib::DateTime& get_datetime() const { return datetime_; }
    // Compared by identity; an unusable time (null) is kept as the epoch, so callers always have a
    // time to compare and format.
    void set_datetime(const Glib::DateTime& value);
    const std::string& get_title() const { return title_; }
    void set_title(const std::string& value) { update(title_, value, "title"); }
    const std::string& get_tooltip() const { return tooltip_; }
    void set_tooltip(const std::string& value) { update(tooltip_, value, "tooltip"); }
    const std::string& get_showcase() const { return showcase_; }
    void set_showcase(const std::string& value) { update(showcase_, value, "showcase"); }
    const std::string& get_location() const { return location_; }
    void set_location(const std::string& value) { update(location_, value, "location"); }

private:
    std::int32_t id_ = 0;
    std::string group_;
    std::string locale_;
    Glib::DateTime datetime_;
    std::string title_;
    std::string tooltip_;
    std::string showcase_;
    std::string location_;
};

using ShowcasePtr = std::shared_ptr<Showcase>;

// The user's language names, most specific first (g_get_language_names()).
std::vector<std::string> user_languages();
// The entries for the user: those whose locale begins one of `languages` (without regard to case;
// an empty locale suits everyone), or, when none does, those of locale "en". In list order.
std::vector<ShowcasePtr> for_languages(const std::vector<ShowcasePtr>& entries, const std::vector<std::string>& languages);

// One published build in the feed's "version" list.
class AppVersion : public PropertyObject {
public:
    static std::shared_ptr<AppVersion> create() { return std::make_shared<AppVersion>(); }
    const PropertyTable& property_table() const override;

    const std::string& get_architecture() const { return architecture_; }
    void set_architecture(const std::string& value) { update(architecture_, value, "architecture"); }
    const std::string& get_platform() const { return platform_; }
    void set_platform(const std::string& value) { update(platform_, value, "platform"); }
    const std::string& get_version() const { return version_; }
    void set_version(const std::string& value) { update(version_, value, "version"); }
    const std::string& get_branch() const { return branch_; }
    void set_branch(const std::string& value) { update(branch_, value, "branch"); }
    const std::string& get_datetime() const { return datetime_; }
    void set_datetime(const std::string& value) { update(datetime_, value, "datetime"); }
    bool get_force() const { return force_; }
    void set_force(bool value) { update(force_, value, "force"); }
    const std::vector<std::string>& get_packages() const { return packages_; }
    void set_packages(const std::vector<std::string>& value) { update(packages_, value, "packages"); }

private:
    std::string architecture_ = "x86-64";
    std::string platform_ = "windows";
    std::string version_ = "0.0.0.0";
    std::string branch_ = "multiple";
    std::string datetime_;
    bool force_ = false;
    std::vector<std::string> packages_;
};

using AppVersionPtr = std::shared_ptr<AppVersion>;

// The online feed as read from its cached file.
class ITimeline {
public:
    virtual ~ITimeline() = default;
    // Reads the file and appends its entries to the lists; false when it is missing or damaged
    // (a damaged file is one warning in the log and leaves the lists as they were).
    virtual bool load(const std::string& filename) = 0;
    // Adverts in file order.
    virtual std::vector<ShowcasePtr>& get_advertises() = 0;
    // Messages; the home page sorts this list in place.
    virtual std::vector<ShowcasePtr>& get_broadcasts() = 0;
    // Published versions in file order.
    virtual std::vector<AppVersionPtr>& get_versions() = 0;
};

} // namespace Tavrin::Contracts::Settings
