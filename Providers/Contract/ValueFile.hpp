#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Providers::Contract {

// The outcome of a value's file load or save, handed to the operation's completion.
class ValueFileResult {
public:
    explicit ValueFileResult(std::exception_ptr error) : error_(std::move(error)) {}

    bool failed() const noexcept { return static_cast<bool>(error_); }
    // Rethrows the operation's error (a Tavrin::Error with GIO's error domain and code).
    void rethrow() const {
        if (error_) std::rethrow_exception(error_);
    }

private:
    std::exception_ptr error_;
};

using ValueFileResultPtr = std::shared_ptr<ValueFileResult>;
using ValueFileCallback = std::function<void(const ValueFileResultPtr&)>;

// File access shared by the text and byte values.
namespace ValueFile {

// The file's bytes exactly; none when no file exists at the path. Throws Tavrin::Error (domain
// "g-io-error-quark" and GIO's code) on any other failure.
std::optional<std::string> read_text(const std::string& path);
std::optional<std::vector<std::uint8_t>> read_bytes(const std::string& path);

// Replaces the file with exactly these bytes (created when missing); throws Tavrin::Error.
void write(const std::string& path, const void* data, std::size_t length);

// Runs `work` on a thread of its own (Threads::spawn), then `complete` with its error (or none) on the main context
// that was the caller's thread default when run() was called.
void run(std::function<void()> work, std::function<void(std::exception_ptr)> complete);

} // namespace ValueFile
} // namespace Tavrin::Providers::Contract
