#include "application/Editor/IntelliSense/Completion.hpp"

namespace Tavrin::Editor::IntelliSense {

void Completion::initialize(const std::string& uuid_conn, const std::string& provider) {
    uuid_conn_ = uuid_conn;
    provider_ = provider;
}

void Completion::enable() { enabled_ = true; }

void Completion::disable() { enabled_ = false; }

} // namespace Tavrin::Editor::IntelliSense
