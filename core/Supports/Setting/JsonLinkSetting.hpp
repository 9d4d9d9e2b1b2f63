#pragma once

#include "core/Contracts/Serialization/IJsonSerializer.hpp"
#include "core/Contracts/Setting/ILinkSetting.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Supports/Setting/JsonFile.hpp"

#include <mutex>

namespace Tavrin::Verdane::Supports::Setting {

// The saved connections in "servers.json": a JSON array of records, each an object of the
// record's properties in their order. Secret fields are written as the record holds them; the
// connection editor protects them with the password helper before it saves. Records are compared
// by identity, never by content. Used on the main thread only.
class JsonLinkSetting : public Contracts::Setting::ILinkSetting, public Contracts::Serialization::IJsonSerializer {
public:
    JsonLinkSetting() = default;

    std::vector<Providers::Contract::ServerSettingPtr> get_servers() const override { return servers_; }
    void append(const Providers::Contract::ServerSettingPtr& server) override;
    void remove(const Providers::Contract::ServerSettingPtr& server) override;
    bool load(const std::string& filename) override;
    bool save() override;
    // Serialises here, writes on the store's own queue of workers.
    void save_async(AsyncCallback callback) override;

    const std::string& get_filename() const noexcept { return writer_->file.filename(); }

private:
    nlohmann::ordered_json document() const;

    std::vector<Providers::Contract::ServerSettingPtr> servers_;
    // The file, shared by save() on the main thread and the queue's worker. Each save takes the
    // next number; a write older than the last one written is skipped, so the file always ends
    // with the newest list whichever thread got there first.
    struct Writer {
        std::mutex lock;
        JsonFile file;
        unsigned long last_started = 0;
        unsigned long last_written = 0;
        bool write(unsigned long number, const nlohmann::ordered_json& root);
    };
    std::shared_ptr<Writer> writer_ = std::make_shared<Writer>();
    std::shared_ptr<Async::SerialQueue> writes_ = Async::SerialQueue::create();
};

} // namespace Tavrin::Verdane::Supports::Setting
