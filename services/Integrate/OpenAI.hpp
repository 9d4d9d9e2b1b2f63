#pragma once

#include "core/Foundation/AsyncFwd.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Tavrin::Verdane::Contracts::Setting { class NetworkSetting; }

namespace Tavrin::Integrate {

// The client of an AI text-completion service: one compact JSON POST to "/v1/completions" under the
// base address of the network preferences, answered by the texts of its "choices". Nothing is sent
// while the base address or the key is empty; the base address must be https, or http on a loopback
// address (a model server on this machine). The key goes only into the request's "Authorization"
// header, never into a log line. Main loop only.
class OpenAI {
public:
    // Either may be empty; an empty key sends nothing.
    OpenAI(std::string organization, std::string api_key);

    // The network section to follow: its proxy, "ai-base-address" and "ai-max-tokens", read at each
    // ask. Calling it again replaces the section.
    void initialize(std::shared_ptr<Verdane::Contracts::Setting::NetworkSetting> network);

    // Asks `question` of `model`; `stops` are split at each space. The callback runs on the main
    // loop, also when nothing could be sent.
    void ask(const std::string& model, const std::string& question, const std::string& stops,
             Verdane::AsyncCallback callback);
    // The texts of the answer's choices in order, or rethrows the failure as Tavrin::Error: domain
    // "OpenAI" with the HTTP status (`Failed to send OpenAI request.`), `unreadable` (the answer
    // holds no "choices" list), `not_configured` or `refused_address` (nothing was sent); domain
    // "JSON" for an answer that is not JSON; the transport's own domain and code otherwise.
    static std::vector<std::string> ask_finish(const Verdane::AsyncResultPtr& result);

    // What keeps a request from being sent, in plain words; empty when nothing does.
    std::string missing() const;
    // The completions address under `base`; empty (and `refusal` set) when `base` may not be used.
    static std::string completions_address(const std::string& base, std::string* refusal = nullptr);

    // The whole exchange's limit (tests shorten it).
    void set_deadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }

    static constexpr const char* error_domain = "OpenAI";
    static constexpr int unreadable = -1;
    static constexpr int not_configured = -2;
    static constexpr int refused_address = -3;
    static constexpr std::size_t max_answer_size = 8 * 1024 * 1024;

private:
    std::string organization_;
    std::string api_key_;
    std::shared_ptr<Verdane::Contracts::Setting::NetworkSetting> network_;
    std::chrono::milliseconds deadline_{60000};
};

} // namespace Tavrin::Integrate
