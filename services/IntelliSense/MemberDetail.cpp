#include "services/IntelliSense/MemberDetail.hpp"

#include "core/Helpers/LargePages.hpp"

#include <new>

namespace Tavrin::IntelliSense {

namespace {

namespace Helpers = Verdane::Helpers;

constexpr std::size_t small_chunk = 1024; // members
constexpr std::size_t small_chunks = 2;

} // namespace

// Members are made in place and never move: each one handed out points into its chunk.
struct MemberBlock::Chunk {
    explicit Chunk(bool large)
        : capacity(large ? Helpers::large_page / sizeof(MemberDetail) : small_chunk),
          members(static_cast<MemberDetail*>(large ? Helpers::large_block(Helpers::large_page)
                                                   : ::operator new(small_chunk * sizeof(MemberDetail)))),
          large(large) {}
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;
    ~Chunk() {
        for (std::size_t i = 0; i < size; ++i) members[i].~MemberDetail();
        if (large)
            Helpers::free_large_block(members, Helpers::large_page);
        else
            ::operator delete(members);
    }

    const std::size_t capacity;
    MemberDetail* const members;
    const bool large;
    std::size_t size = 0;
};

MemberPtr MemberBlock::add(MemberDetail::Fields&& fields) {
    if (!chunk_ || chunk_->size == chunk_->capacity) chunk_ = std::make_shared<Chunk>(chunks_++ >= small_chunks);
    auto* member = new (chunk_->members + chunk_->size) MemberDetail(std::move(fields));
    ++chunk_->size;
    return MemberPtr(chunk_, member);
}

} // namespace Tavrin::IntelliSense
