/*
 * Holds text and moves it to and from files off the caller's thread. load() and save() give
 * ValueFile::run a step for the worker and one for the caller's main context, where the callback
 * gets the outcome.
 */
#include "Providers/Contract/ValueString.hpp"

#include <glibmm/value.h>

namespace Tavrin::Providers::Contract {

void ValueString::set_itsvalue(std::string text) {
    text_ = std::move(text);
    notify("itsvalue");
}

Glib::ValueBase ValueString::to_value() const {
    Glib::ValueBase value;
    value.init(G_TYPE_STRING);
    g_value_set_string(value.gobj(), text_.c_str());
    return value;
}

void ValueString::load(const std::string& filename, ValueFileCallback callback) {
    // Keeps the value alive until completion.
    auto self = shared_from_this();
    // The worker fills this slot and never touches text_; if it is still empty without an error,
    // no file existed.
    auto loaded = std::make_shared<std::optional<std::string>>();
    ValueFile::run([filename, loaded] { *loaded = ValueFile::read_text(filename); },
                   [self, loaded, callback = std::move(callback)](std::exception_ptr error) {
                       // Stored before the callback runs, so the callback already sees the new
                       // text.
                       if (!error && *loaded) self->store(std::move(**loaded));
                       if (callback) callback(std::make_shared<ValueFileResult>(error));
                   });
}

void ValueString::save(const std::string& filename, ValueFileCallback callback) {
    auto self = shared_from_this();
    // The text is copied for the worker, so later edits on the main thread cannot race the write.
    ValueFile::run([filename, text = text_] { ValueFile::write(filename, text.data(), text.size()); },
                   [self, callback = std::move(callback)](std::exception_ptr error) {
                       if (callback) callback(std::make_shared<ValueFileResult>(error));
                   });
}

} // namespace Tavrin::Providers::Contract
