#pragma once

#include "Providers/Contract/ServerSetting.hpp"
#include "core/Foundation/AsyncFwd.hpp"

#include <sigc++/signal.h>

#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Verdane::Contracts::Setting {

// The user's saved connections. get_servers() hands out the stored records themselves, so edits
// to them are edits of the store; append and remove emit signal_changed() but never write the
// file; save writes every record held, in list order.
class ILinkSetting {
public:
    virtual ~ILinkSetting() = default;

    virtual std::vector<Providers::Contract::ServerSettingPtr> get_servers() const = 0;
    // Adds the record at the end (the same record may be added twice).
    virtual void append(const Providers::Contract::ServerSettingPtr& server) = 0;
    // Removes the first entry that is this very record; emits signal_changed() in every case.
    virtual void remove(const Providers::Contract::ServerSettingPtr& server) = 0;
    // Remembers the file and appends its records; true when the document was read.
    virtual bool load(const std::string& filename) = 0;
    virtual bool save() = 0;
    // save() without the caller waiting on the disk: the records are taken as they are now and
    // written on a worker; saves complete on the main loop in the order they were started.
    // The default writes at once and completes on the main loop.
    virtual void save_async(AsyncCallback callback);
    // True when the file was written.
    virtual bool save_finish(const AsyncResultPtr& result);

    sigc::signal<void()>& signal_changed() { return signal_changed_; }

private:
    sigc::signal<void()> signal_changed_;
};

} // namespace Tavrin::Verdane::Contracts::Setting
