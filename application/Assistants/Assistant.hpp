#pragma once

#include "application/Dialogs/SelfDeleting.hpp"

#include <glibmm/refptr.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/window.h>
#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

typedef struct _AdwCarousel AdwCarousel;
typedef struct _AdwToastOverlay AdwToastOverlay;
namespace Gtk { class Button; }

namespace Tavrin::Assistants {

class Assistant;

enum class PageState { Original = 0, Initialized = 1, Completed = 2 };

// One page of a wizard. initialize() runs when the page is shown while still original (it loads
// what the page shows); completion() runs each time Next leaves it (it writes the page's keys).
// Next leaves a page only once it is completed. Pages are made for one wizard and owned by its
// carousel.
class BasePage : public Gtk::Box {
public:
    explicit BasePage(Assistant& assistant);
    ~BasePage() override;

    const std::string& get_title() const { return title_; }
    PageState get_state() const { return state_; }
    void set_state(PageState state) { state_ = state; }
    bool get_is_initialized() const { return state_ != PageState::Original; }
    bool get_is_completed() const { return state_ == PageState::Completed; }

    // Default: the page becomes initialized.
    virtual void initialize();
    // Default: the page becomes completed, then "completed" is emitted.
    virtual void completion();
    // What Next runs: the wizard moves on once `proceed(true)` is called (never after the page is
    // gone); false keeps the page. Default: completion(), then on at once. A page whose leaving
    // waits for work in the background overrides this.
    virtual void completion_async(std::function<void(bool proceed)> proceed);
    // Each time the page is shown, after initialize().
    virtual void shown() {}
    // The wizard is closing: stop what the page started (the wizard and the page go next).
    virtual void closing() {}

    sigc::signal<void()>& signal_completed() { return signal_completed_; }
    Assistant& get_assistant() const { return assistant_; }

protected:
    Assistant& assistant_;
    std::string title_;
    PageState state_ = PageState::Original;

private:
    sigc::signal<void()> signal_completed_;
};

// The wizard window: pages in a carousel that only the Back and Next buttons move, a toast overlay,
// and one option map shared by the pages. Pages that are not shown are out of the focus chain and
// of the accessibility tree. Closing tells every page first, then the window deletes itself; keep
// no pointer to it.
class Assistant : public Gtk::Window {
public:
    using Options = std::map<std::string, std::string>;

    // A bare wizard with no pages, from "/app/ui/Assistants/assistant.ui".
    static Assistant* create();
    Assistant(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
    ~Assistant() override;

    Options& get_options() { return options_; }
    const std::string& get_wizard_name() const { return name_; }

    // The page joins the carousel (it is owned there from now on).
    void append_page(BasePage* page);
    void insert_page(BasePage* page, int index);
    // The page leaves the carousel and is destroyed.
    void remove_page(BasePage* page);
    int get_n_pages() const { return static_cast<int>(pages_.size()); }
    BasePage* get_page(int index) const;
    // The index of the page the carousel stands on.
    int get_current_index() const;
    BasePage* get_current_page() const { return get_page(get_current_index()); }

    // The buttons' work, for tests and the buttons themselves.
    void next();
    void back();
    // "<page title> - <wizard name>".
    void update_title(const BasePage& page);
    // The text of the last toast shown ("" for none).
    const std::string& get_last_toast() const { return last_toast_; }

    Gtk::Button& get_back_button() { return *back_; }
    Gtk::Button& get_next_button() { return *next_; }

    // What the carousel reports at the end of a scroll.
    void page_changed(int index);

protected:
    // After every page was told of the closing.
    virtual void closing() {}

    AdwToastOverlay* toast_overlay_ = nullptr;
    AdwCarousel* carousel_ = nullptr;
    Gtk::Button* back_ = nullptr;
    Gtk::Button* next_ = nullptr;
    std::string name_;
    Options options_;

private:
    void scroll_to(int index);
    void show_page(BasePage& page);
    // Only the shown page can take the focus or be read by assistive technologies.
    void expose(int index);
    void close_pages();

    std::vector<BasePage*> pages_;
    // The page shown or being scrolled to: the carousel's position also counts a page that is
    // still going away.
    BasePage* current_ = nullptr;
    // Told it is shown as its scroll started; the carousel's report of that scroll changes nothing.
    BasePage* told_ = nullptr;
    std::string last_toast_;
    // A page's completion_async has not answered yet.
    bool leaving_ = false;
    Dialogs::SelfDeleting deleting_{*this, [this] { close_pages(); }, false};
};

// The option's value in a wizard's option map; "" when it has none.
std::string option(const Assistant::Options& options, const char* key);

} // namespace Tavrin::Assistants
