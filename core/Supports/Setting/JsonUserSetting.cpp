/*
 * Loads and saves the application's preferences as one JSON object with a member per section. Both
 * directions walk the same table from sections(), which ties each member name to a live settings
 * object, and then treat the proxy password separately, because its text in the file differs from
 * the one in memory. Loading fills the existing section objects in place, so pointers handed out
 * by the getters stay valid.
 */
#include "core/Supports/Setting/JsonUserSetting.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Helpers/PasswordHelper.hpp"
#include "core/Supports/Log/Warning.hpp"

#include <nlohmann/json.hpp>

namespace Tavrin::Verdane::Supports::Setting {

using namespace Contracts::Setting;
using Helpers::PasswordHelper;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kProxyPassword = "proxy-password";

// Only a well-formed Base64 text is taken for a stored form; anything else is a plain password
// typed into the file.
bool looks_protected(const std::string& text) {
    // Base64 text comes in groups of four characters. This tests the shape only: a plain
    // "password" has eight letters and passes, so reveal_proxy_password() still has to cope with a
    // text that was never protected.
    if (text.empty() || text.size() % 4 != 0) return false;
    for (char c : text)
        if (!g_ascii_isalnum(c) && c != '+' && c != '/' && c != '=') return false;
    return true;
}

std::string reveal_proxy_password(const std::string& stored) {
    if (!looks_protected(stored)) return stored;
    try {
        std::string plain = PasswordHelper::unprotect(stored);
        // Text that merely looked protected may decode to arbitrary bytes; if they are not valid
        // UTF-8, the stored text itself is taken as the password.
        if (!g_utf8_validate(plain.data(), static_cast<gssize>(plain.size()), nullptr)) return stored;
        return plain;
    } catch (const Tavrin::Error&) {
        return stored; // not made by us: a plain password
    }
}

} // namespace

JsonUserSetting::JsonUserSetting()
    : general_(GeneralSetting::create()), editor_(EditorSetting::create()), datagrid_(DataGridSetting::create()),
      network_(NetworkSetting::create()), logging_(LoggingSetting::create()), datatool_(DataToolSetting::create()),
      extension_(ExtensionSetting::create()) {}

// The pointers are borrowed from the shared_ptr members, so the table must not outlive this
// object. Its order is the order of the members in the saved file.
std::vector<std::pair<const char*, PropertyObject*>> JsonUserSetting::sections() const {
    return {
        {GeneralSetting::section_name, general_.get()},     {EditorSetting::section_name, editor_.get()},
        {DataGridSetting::section_name, datagrid_.get()},   {NetworkSetting::section_name, network_.get()},
        {LoggingSetting::section_name, logging_.get()},     {DataToolSetting::section_name, datatool_.get()},
        {ExtensionSetting::section_name, extension_.get()},
    };
}

bool JsonUserSetting::load(const std::string& filename) {
    file_.set_filename(filename);
    Json root;
    if (!file_.read_root(root, [](const Json& r) { return r.is_object(); }, "Load and get root object failed."))
        return false;
    if (root.empty()) {
        TAVRIN_LOG_WARNING("Root object is empty object");
        file_.keep_on_next_write();
        return false;
    }

    const auto all = sections();
    // Members that match no section are passed over, and a section absent from the file keeps the
    // values it already had.
    for (const auto& [member, node] : root.items()) {
        for (const auto& [name, section] : all) {
            if (member != name) continue;
            if (node.is_object()) deserialize(node, *section);
            else TAVRIN_LOG_WARNING("the member \"%s\" is not an object", name);
        }
    }

    // This runs after the sections are filled, so the revealed password replaces the stored form
    // that deserialize() may have put in the network section.
    auto network = root.find(NetworkSetting::section_name);
    if (network != root.end() && network->is_object()) {
        auto stored = network->find(kProxyPassword);
        if (stored != network->end() && stored->is_string() && !stored->get<std::string>().empty())
            network_->set_proxy_password(reveal_proxy_password(stored->get<std::string>()));
    }
    return true;
}

bool JsonUserSetting::save() {
    Json root = Json::object();
    for (const auto& [name, section] : sections()) {
        // ordered_json keeps its members in a vector, so this reference holds only until the next
        // member is added; it is used up within the same pass.
        Json& object = root[name];
        object = Json::object();
        serialize(object, *section);
    }

    std::string stored;
    if (const std::string& plain = network_->get_proxy_password(); !plain.empty()) {
        try {
            stored = PasswordHelper::protect(plain);
        } catch (const Tavrin::Error& e) {
            PasswordHelper::log_failure("encrypt", e);
        }
    }
    // This comes after the loop so that it overrides whatever serialize() put under this member.
    // If protecting failed, the text is still empty and the plain password is not written in its
    // place.
    root[NetworkSetting::section_name][kProxyPassword] = stored;

    return file_.write(root);
}

} // namespace Tavrin::Verdane::Supports::Setting
