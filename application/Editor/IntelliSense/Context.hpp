#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Tavrin::Editor::IntelliSense {

// The words of an editor's text, each once, in the order found: a word list the controller keeps
// for its editor. Words end at the characters of " .,;:?{}[]()0123456789+-=&|<>*", backslash,
// slash, line feed, tab and both quotes (digits end words too). Safe to call from any thread.
class Context {
public:
    static bool is_delimiter(char32_t c);

    // Adds the text's words not listed yet; stops early when cancel_parsing() is called meanwhile.
    void parse_text(const std::string& text);
    // Empties the list, then parses.
    void rebuild_word_list(const std::string& text);
    void cancel_parsing() { cancel_ = true; }
    // The listed words longer than `text` that begin with it (case-sensitive), sorted; remembers
    // `text` as the last word. True when any.
    bool get_for_word(const std::string& text, std::set<std::string>& words);
    // Lists the last word searched for, when not empty and not listed yet.
    void add_last_word();
    std::vector<std::string> get_words() const;

private:
    void add(std::string word);

    mutable std::recursive_mutex lock_;
    std::vector<std::string> words_;
    std::set<std::string> listed_;
    std::string last_word_;
    std::atomic<bool> cancel_{false};
};

} // namespace Tavrin::Editor::IntelliSense
