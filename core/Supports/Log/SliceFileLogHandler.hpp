#pragma once

#include "core/Supports/Log/LogHandlerBase.hpp"

#include <atomic>
#include <cstdint>
#include <string>

namespace Tavrin::Verdane::Supports::Log {

// Writes the main log: numbered slices "<name>-000.log", "<name>-001.log", ... in one folder,
// continued across runs and rotated by size. Old slices are never deleted. Slices are created
// readable by the current user only.
class SliceFileLogHandler : public LogHandlerBase {
public:
    static constexpr std::int64_t kDefaultSizeLimit = 1048576;

    SliceFileLogHandler();
    ~SliceFileLogHandler() override;
    SliceFileLogHandler(const SliceFileLogHandler&) = delete;
    SliceFileLogHandler& operator=(const SliceFileLogHandler&) = delete;

    // Finds the highest slice number in `folder` and opens the slice to continue. A size limit of 0
    // or less never rotates. Throws Tavrin::Error when the folder cannot be listed or the slice
    // cannot be opened or created.
    void initialize(const std::string& name, const std::string& folder, std::int64_t size_limit);

    void publish(LogLevel level, std::string_view server, std::string_view name, const LogMessage& message) override;
    void close() override;

    // The path of slice `n` (empty before `initialize`).
    std::string slice_path(int n) const;
    int get_slice_number() const noexcept { return slice_number_; }
    std::int64_t get_current_size() const noexcept { return current_size_; }
    std::int64_t get_size_limit() const noexcept { return size_limit_.load(std::memory_order_relaxed); }
    // Taken from the next record on; 0 or less never rotates.
    void set_size_limit(std::int64_t size_limit) noexcept { size_limit_.store(size_limit, std::memory_order_relaxed); }

private:
    void rotate();
    void close_stream();
    void write_all(const std::string& line);

    std::int64_t current_size_ = 0;
    int slice_number_ = 0;
    std::string folder_;
    std::string name_; // empty until initialize
    // Changed from the main loop while another thread logs.
    std::atomic<std::int64_t> size_limit_{kDefaultSizeLimit};
    int fd_ = -1;
    bool ready_ = false; // initialize succeeded
};

} // namespace Tavrin::Verdane::Supports::Log
