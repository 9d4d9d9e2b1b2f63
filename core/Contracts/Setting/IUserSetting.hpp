#pragma once

#include "core/Contracts/Setting/DataGridSetting.hpp"
#include "core/Contracts/Setting/DataToolSetting.hpp"
#include "core/Contracts/Setting/EditorSetting.hpp"
#include "core/Contracts/Setting/ExtensionSetting.hpp"
#include "core/Contracts/Setting/GeneralSetting.hpp"
#include "core/Contracts/Setting/LoggingSetting.hpp"
#include "core/Contracts/Setting/NetworkSetting.hpp"

#include <sigc++/signal.h>

#include <memory>
#include <string>

namespace Tavrin::Verdane::Contracts::Setting {

// The user's preferences. The seven sections live as long as the store; loading changes their
// values, never the objects, so a section taken at any time sees later loads.
class IUserSetting {
public:
    virtual ~IUserSetting() = default;

    // Remembers the file and reads it into the sections; true when the document was read.
    virtual bool load(const std::string& filename) = 0;
    // Writes every section to the remembered file; true when it was written.
    virtual bool save() = 0;

    // Sections, lent.
    virtual const std::shared_ptr<GeneralSetting>& get_general() const = 0;
    virtual const std::shared_ptr<EditorSetting>& get_editor() const = 0;
    virtual const std::shared_ptr<DataGridSetting>& get_datagrid() const = 0;
    virtual const std::shared_ptr<NetworkSetting>& get_network() const = 0;
    virtual const std::shared_ptr<LoggingSetting>& get_logging() const = 0;
    virtual const std::shared_ptr<DataToolSetting>& get_datatool() const = 0;
    virtual const std::shared_ptr<ExtensionSetting>& get_extension() const = 0;

    // Emitted by the preferences dialog after it changed a preference; the store never emits it.
    sigc::signal<void()>& signal_changed() { return signal_changed_; }

private:
    sigc::signal<void()> signal_changed_;
};

} // namespace Tavrin::Verdane::Contracts::Setting
