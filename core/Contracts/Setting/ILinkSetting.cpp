/*
 * Supplies the default asynchronous save: save() runs to its end inside the call, and its result
 * is then posted to the main loop for the callback.
 */
#include "core/Contracts/Setting/ILinkSetting.hpp"

#include "core/Foundation/Async.hpp"

namespace Tavrin::Verdane::Contracts::Setting {

void ILinkSetting::save_async(AsyncCallback callback) {
    auto result = std::make_shared<AsyncResult>(nullptr);
    // The std::any must hold a bool, the type save_finish() asks for.
    result->set_value(std::any(save()));
    Async::post_to_main([result, callback = std::move(callback)] {
        if (callback) callback(result);
    });
}

bool ILinkSetting::save_finish(const AsyncResultPtr& result) { return result && result->value<bool>(); }

} // namespace Tavrin::Verdane::Contracts::Setting
