#pragma once

#include "core/Foundation/AsyncFwd.hpp"

#include <giomm/menu.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace Tavrin::Contracts { class IViewExecutable; }
namespace Tavrin::Verdane::Contracts::Setting { class NetworkSetting; }

namespace Tavrin::Integrate {

class OpenAI;

// The AI transform of a view that runs SQL: the editor's selection goes to the AI service as the
// question, the answer is shown as plain text in a confirmation, and only "Yes" runs it through the
// view's own execute path (the one statement splitter). The view owns one for its life; the client
// is made at the first transform with OPENAI_API_ORG and OPENAI_API_KEY as they are then.
class AiTransform {
public:
    // `network`: the preferences' network section, as the view was handed it; null: a transform
    // does nothing.
    AiTransform(Contracts::IViewExecutable& view, std::shared_ptr<Verdane::Contracts::Setting::NetworkSetting> network);
    ~AiTransform();

    // The callback runs once everything the transform started is done (also when it did nothing).
    void parse_and_transform(const std::string& model, Verdane::AsyncCallback callback = nullptr);

    // The menu section of the transform: one "query.transform" item per model of the network section,
    // none while the models or the service address are not set.
    static Glib::RefPtr<Gio::Menu> menu_section(const Verdane::Contracts::Setting::NetworkSetting& network);

    // The whole exchange's limit for clients made from now on (tests shorten it).
    void set_deadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }

private:
    void report_failure(int code, const std::string& message, bool configuration);

    Contracts::IViewExecutable& view_;
    std::shared_ptr<Verdane::Contracts::Setting::NetworkSetting> network_;
    std::unique_ptr<OpenAI> client_;
    std::optional<std::chrono::milliseconds> deadline_;
    // Completions that arrive after the view is gone find this expired.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Tavrin::Integrate
