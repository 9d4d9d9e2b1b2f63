#pragma once

#include <stdexcept>
#include <string>

namespace Tavrin {

// The domains failures are raised in.
namespace ErrorDomain {
// Background completions (with the driver's code), files, values, and what has no domain of its own.
inline constexpr const char* general = "default";
// The MariaDB client library, with its error number.
inline constexpr const char* mariadb = "MariaDB";
// What the interface refuses before anything reaches a server.
inline constexpr const char* ui = "UI";
// Encryption of stored secrets.
inline constexpr const char* crypto = "Crypto";
} // namespace ErrorDomain

// A failure with a domain (ErrorDomain), an integer code and a message.
// Thrown wherever an operation "may raise"; caught at the UI boundary and shown in a message box.
// It never leaves a signal handler or a worker thread: workers hand it to their completion instead.
class Error : public std::runtime_error {
public:
    Error(std::string domain, int code, const std::string& message)
        : std::runtime_error(message), domain_(std::move(domain)), code_(code) {}

    const std::string& domain() const noexcept { return domain_; }
    int code() const noexcept { return code_; }
    std::string message() const { return what(); }

    bool matches(std::string_view domain, int code) const noexcept {
        return domain_ == domain && code_ == code;
    }

private:
    std::string domain_;
    int code_;
};

} // namespace Tavrin
