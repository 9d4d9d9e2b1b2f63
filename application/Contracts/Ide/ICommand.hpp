#pragma once

#include "core/Foundation/AsyncFwd.hpp"

#include <glibmm/refptr.h>

#include <string>

namespace Gio { class Icon; }

namespace Tavrin::Contracts::Ide {

// A runnable command with an icon and titles. Declared for extensions; nothing implements it.
class ICommand {
public:
    virtual ~ICommand() = default;
    virtual void run(void* argument, Verdane::AsyncCallback callback) = 0;
    virtual void run_finish(const Verdane::AsyncResultPtr& result) = 0;
    virtual Glib::RefPtr<Gio::Icon> get_icon() const = 0;
    virtual void set_icon(const Glib::RefPtr<Gio::Icon>& icon) = 0;
    virtual std::string get_title() const = 0;
    virtual void set_title(const std::string& title) = 0;
    virtual std::string get_subtitle() const = 0;
    virtual void set_subtitle(const std::string& subtitle) = 0;
};

} // namespace Tavrin::Contracts::Ide
