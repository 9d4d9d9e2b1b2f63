#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tavrin::IntelliSense {

// One vendor's entry of the keyword file: its keywords and its function entries ("NAME()", or a
// name, a parenthesised argument list and a remark), in file order.
class VendorSetting {
public:
    const std::string& get_vendor() const { return vendor_; }
    void set_vendor(const std::string& vendor) { vendor_ = vendor; }
    std::vector<std::string>& get_keywords() { return keywords_; }
    const std::vector<std::string>& get_keywords() const { return keywords_; }
    std::vector<std::string>& get_functions() { return functions_; }
    const std::vector<std::string>& get_functions() const { return functions_; }

private:
    std::string vendor_;
    std::vector<std::string> keywords_;
    std::vector<std::string> functions_;
};

using VendorSettingPtr = std::shared_ptr<VendorSetting>;

// The keyword file "intellisense.json" of the documents folder, which the user may edit: each
// vendor's keywords and built-in functions. Made and read on the collector's thread for each pass,
// so an edit counts from the next open of a connection.
class IntelliSetting {
public:
    static constexpr const char* file_name = "intellisense.json";
    static constexpr const char* seed_resource = "/app/settings/intellisense.json";

    // The file in `folder`; when there is none, the default from the bundle is written there
    // (beside it first, then renamed, creating missing folders private to the user).
    explicit IntelliSetting(const std::string& folder);

    const std::string& get_path() const { return path_; }
    // Reads the file (`filename` replaces the path when not empty); false when there is none or it
    // does not hold a JSON object. Vendors already read stay unless the file names them again.
    bool load(const std::string& filename = {});
    // Writes every vendor; false when the file could not be written.
    bool save() const;
    // Keyed by the vendor's name in upper case.
    const std::map<std::string, VendorSettingPtr>& get_settings() const { return settings_; }
    VendorSettingPtr get_vendor(const std::string& key) const;

private:
    std::string path_;
    std::map<std::string, VendorSettingPtr> settings_;
};

} // namespace Tavrin::IntelliSense
