#include "services/IntelliSense/MemberDetail.hpp"

#include "core/Helpers/LargePages.hpp"

#include <new>

namespace Tavrin::IntelliSense {

namespace {

namespace Helpers = Verdane::Helpers;

constexpr std::size_t small_chunk = 1024; // members
constexpr std::size_t small_chunks = 2;

} // namespace

// Members are made in place and never move: each one handed out points into its chunk. The
// chunk's memory comes from the large-page resource, which keeps a small chunk on the heap.
struct MemberBlock::Chunk {
    explicit Chunk(std::size_t capacity)
        : capacity(capacity),
          members(static_cast<MemberDetail*>(
              Helpers::large_page_resource()->allocate(capacity * sizeof(MemberDetail), alignof(MemberDetail)))) {}
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    ~Chunk() {
        for (std::size_t i = 0; i < size; ++i) members[i].~MemberDetail();
        Helpers::large_page_resource()->deallocate(members, capacity * sizeof(MemberDetail), alignof(MemberDetail));
    }

    const std::size_t capacity;
    MemberDetail* const members;
    std::size_t size = 0;
};

MemberPtr MemberBlock::add(MemberDetail::Fields&& fields) {
    if (!chunk_ || chunk_->size == chunk_->capacity)
        chunk_ = std::make_shared<Chunk>(chunks_++ < small_chunks ? small_chunk
                                                                   : Helpers::large_page / sizeof(MemberDetail));
    auto* member = new (chunk_->members + chunk_->size) MemberDetail(std::move(fields));
    ++chunk_->size;
    return MemberPtr(chunk_, member);
}

} // namespace Tavrin::IntelliSense
