/*
 * Sends the SQL editor's selection to an AI service and, once the user agrees, runs the answer
 * through the view. Control passes through three completions in turn: the service's answer, the
 * confirmation and the execution. The first two check a shared life token before they touch the
 * object, and the paths that end early still report to the caller's callback, unless the object
 * itself is gone.
 */
#include "application/Integrate/AiTransform.hpp"

#include "application/Contracts/IViewExecutable.hpp"
#include "application/Dialogs/MessageBox.hpp"
#include "application/Editor/CodeView.hpp"
#include "services/Integrate/OpenAI.hpp"
#include "application/Widgets/ColorTextView.hpp"
#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Setting/IUserSetting.hpp"
#include "core/Contracts/Setting/NetworkSetting.hpp"
#include "core/Foundation/Async.hpp"
#include "core/Helpers/StringHelper.hpp"

#include <gio/gio.h>
#include <glib.h>
#include <glib/gi18n-lib.h>
#include <gtkmm/paned.h>

namespace Tavrin::Integrate {

using Verdane::AsyncCallback;
using Verdane::AsyncResult;
using Verdane::AsyncResultPtr;
using Verdane::Contracts::Log::LogLevel;
using Verdane::Contracts::Setting::NetworkSetting;

namespace {

// Completes with a null result, so the caller learns that the work ended but not how; an empty
// callback is allowed.
void finish(const AsyncCallback& callback) {
    if (callback) callback(std::make_shared<AsyncResult>(nullptr));
}

std::string environment(const char* name) {
    const char* value = g_getenv(name);
    return value ? value : "";
}

} // namespace

AiTransform::AiTransform(Contracts::IViewExecutable& view, std::shared_ptr<NetworkSetting> network)
    : view_(view), network_(std::move(network)) {}

// Defined here, where OpenAI is a complete type: the header only declares it, and the unique_ptr
// must be able to delete it.
AiTransform::~AiTransform() = default;

Glib::RefPtr<Gio::Menu> AiTransform::menu_section(const NetworkSetting& network) {
    auto menu = Gio::Menu::create();
    if (network.get_ai_base_address().empty()) return menu;
    for (const auto& model : network.get_ai_models()) {
        if (model.empty()) continue;
        GMenuItem* item = g_menu_item_new(model.c_str(), nullptr);
        // The model name travels as the action's string target. The new variant is floating and
        // the item takes it over, so it needs no unref here.
        g_menu_item_set_action_and_target_value(item, "query.transform", g_variant_new_string(model.c_str()));
        g_menu_append_item(menu->gobj(), item);
        g_object_unref(item);
    }
    return menu;
}

void AiTransform::parse_and_transform(const std::string& model, AsyncCallback callback) {
    Editor::CodeView* editor = view_.get_view_editor();
    const std::string question = editor ? editor->get_selection() : std::string();
    if (question.empty()) return finish(callback);
    if (!client_) {
        if (!network_) return finish(callback);
        client_ = std::make_unique<OpenAI>(environment("OPENAI_API_ORG"), environment("OPENAI_API_KEY"));
        client_->initialize(network_);
        if (deadline_) client_->set_deadline(*deadline_);
    }
    // A weak reference: a strong one held by the completion would keep the token from ever
    // expiring.
    std::weak_ptr<int> alive = alive_;
    client_->ask(model, question, "", [this, alive, callback](const AsyncResultPtr& r) {
        if (alive.expired()) return;
        std::string sql;
        try {
            for (const auto& text : OpenAI::ask_finish(r)) sql += text;
        } catch (const Error& e) {
            // Only these two codes of the client's own domain count as configuration; the same
            // numbers from another domain are reported as ordinary failures.
            const bool configuration = e.domain() == OpenAI::error_domain &&
                                       (e.code() == OpenAI::not_configured || e.code() == OpenAI::refused_address);
            report_failure(e.code(), e.message(), configuration);
            return finish(callback);
        }
        if (Verdane::Helpers::StringHelper::strip(sql).empty()) return finish(callback);
        // The answer is shown as it came, as plain text; only "Yes" runs it.
        Dialogs::MessageBox::ask_confirm(
            view_.get_view_editor(), _("Run the statements the AI service suggests?"), sql, {_("No"), _("Yes")},
            [this, alive, callback, sql](const AsyncResultPtr& answer) {
                if (alive.expired()) return;
                // The answer is the index into the button list: 0 is No, 1 is Yes. Every other
                // value ends without running anything.
                if (Dialogs::MessageBox::ask_confirm_finish(answer) != 1) return finish(callback);
                view_.execute_and_show(sql, [callback](const AsyncResultPtr&) { finish(callback); });
            });
    });
}

void AiTransform::report_failure(int code, const std::string& message, bool configuration) {
    // The output pane may be hidden, so it is shown before the message is written to it.
    if (auto* paned = view_.get_view_paned())
        if (auto* output = paned->get_end_child()) output->set_visible(true);
    auto* log = view_.get_view_message();
    if (!log) return;
    // A missing setting is said in one line; nothing reached the service.
    if (configuration) return log->append_colored_text(LogLevel::RISKY, message);
    log->append_colored_text(LogLevel::RISKY, std::to_string(code) + " : " + message);
    log->append_colored_text(LogLevel::RISKY,
                             _("Notice: app make the connection via variables: OPENAI_API_ORG / OPENAI_API_KEY"));
}

} // namespace Tavrin::Integrate
