/*
 * Cuts UTF-8 text into words at delimiter characters and keeps them twice: a vector for the order
 * found, a set that turns repeats away. A parse takes the lock for one word at a time, so other
 * threads can read the partly filled list meanwhile.
 */
#include "application/Editor/IntelliSense/Context.hpp"

#include <glib.h>

#include <string_view>

namespace Tavrin::Editor::IntelliSense {

bool Context::is_delimiter(char32_t c) {
    static constexpr std::u32string_view set = U" .,;:?{}[]()0123456789+-=&|<>*\\/\n\t'\"";
    return set.find(c) != std::u32string_view::npos;
}

void Context::add(std::string word) {
    if (word.empty()) return;
    std::lock_guard guard(lock_);
    if (listed_.insert(word).second) words_.push_back(std::move(word));
}

void Context::parse_text(const std::string& text) {
    if (text.empty()) return;
    // A cancel from before this reset is forgotten; a later one is noticed at the next delimiter,
    // and words already added stay.
    cancel_ = false;
    std::size_t start = 0;
    for (const char* p = text.c_str(); *p;) {
        const char* next = g_utf8_next_char(p);
        if (is_delimiter(g_utf8_get_char(p))) {
            if (cancel_) {
                g_debug("Cancelling parse");
                return;
            }
            // In "ab, cd" the comma files "ab", the space an empty piece that add() drops, and the
            // end of the text "cd".
            add(text.substr(start, static_cast<std::size_t>(p - text.c_str()) - start));
            start = static_cast<std::size_t>(next - text.c_str());
        }
        p = next;
    }
    if (!cancel_) add(text.substr(start));
}

void Context::rebuild_word_list(const std::string& text) {
    {
        std::lock_guard guard(lock_);
        words_.clear();
        listed_.clear();
    }
    parse_text(text);
}

bool Context::get_for_word(const std::string& text, std::set<std::string>& words) {
    std::lock_guard guard(lock_);
    last_word_ = text;
    for (const auto& word : words_)
        if (word.size() > text.size() && word.compare(0, text.size(), text) == 0) words.insert(word);
    return !words.empty();
}

void Context::add_last_word() {
    std::lock_guard guard(lock_);
    // add() takes the lock a second time on this thread, so the mutex has to be recursive.
    add(last_word_);
}

std::vector<std::string> Context::get_words() const {
    std::lock_guard guard(lock_);
    return words_;
}

} // namespace Tavrin::Editor::IntelliSense
