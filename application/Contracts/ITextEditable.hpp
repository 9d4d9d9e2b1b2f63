#pragma once

#include <sigc++/signal.h>

#include <string>

namespace Tavrin::Contracts {

// A widget that edits one text (a cell editor, say): dialogs it opens read the text and write the
// edited text back through this contract, and form builders switch it to editable.
class ITextEditable {
public:
    virtual ~ITextEditable() = default;

    virtual std::string get_text() const = 0;
    // Notifies "text".
    virtual void set_text(const std::string& text) = 0;
    virtual bool get_editable() const = 0;
    // Notifies "editable".
    virtual void set_editable(bool editable) = 0;

    // The text changed, by the user or by set_text.
    sigc::signal<void()>& signal_changed() { return signal_changed_; }
    // A property ("text", "editable") was written.
    sigc::signal<void(const std::string&)>& signal_property_notify() { return signal_property_notify_; }

protected:
    sigc::signal<void()> signal_changed_;
    sigc::signal<void(const std::string&)> signal_property_notify_;
};

} // namespace Tavrin::Contracts
