#pragma once

#include <glibmm/object.h>
#include <glibmm/property.h>
#include <glibmm/ustring.h>

#include <string>
#include <vector>

namespace Tavrin::IntelliSense {

// One snippet: a named piece of SQL the user inserts by typing its trigger word. Editors change
// it in place; its store writes it to "snippets.json" when it is saved.
class CodeUnit : public Glib::Object {
public:
    // A placeholder: character offsets [start, end) into the text.
    struct TextUnit {
        int start = 0;
        int end = 0;
        bool operator==(const TextUnit&) const = default;
    };

    static Glib::RefPtr<CodeUnit> create() { return Glib::make_refptr_for_instance<CodeUnit>(new CodeUnit()); }

    // The string properties "trigger", "database" ("SQL" at first), "category", "description" and
    // "text"; setting the value a property holds notifies nothing.
    std::string get_trigger() const { return trigger_.get_value(); }
    void set_trigger(const std::string& value) { set(trigger_, value); }
    std::string get_database() const { return database_.get_value(); }
    void set_database(const std::string& value) { set(database_, value); }
    std::string get_category() const { return category_.get_value(); }
    void set_category(const std::string& value) { set(category_, value); }
    std::string get_description() const { return description_.get_value(); }
    void set_description(const std::string& value) { set(description_, value); }
    std::string get_text() const { return text_.get_value(); }
    void set_text(const std::string& value) { set(text_, value); }

    // Lent; in list order.
    std::vector<TextUnit>& get_placeholders() { return placeholders_; }
    const std::vector<TextUnit>& get_placeholders() const { return placeholders_; }

    Glib::PropertyProxy_ReadOnly<Glib::ustring> property_trigger() const { return trigger_.get_proxy(); }
    Glib::PropertyProxy_ReadOnly<Glib::ustring> property_text() const { return text_.get_proxy(); }

protected:
    CodeUnit();

private:
    static void set(Glib::Property<Glib::ustring>& property, const std::string& value) {
        if (property.get_value().raw() != value) property.set_value(value);
    }

    Glib::Property<Glib::ustring> trigger_;
    Glib::Property<Glib::ustring> database_;
    Glib::Property<Glib::ustring> category_;
    Glib::Property<Glib::ustring> description_;
    Glib::Property<Glib::ustring> text_;
    std::vector<TextUnit> placeholders_;
};

} // namespace Tavrin::IntelliSense
