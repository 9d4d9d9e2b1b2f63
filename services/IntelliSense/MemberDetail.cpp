#include "services/IntelliSense/MemberDetail.hpp"

#include "Providers/Contract/detail/LargeBlock.hpp"
#include "core/Helpers/LargePages.hpp"

namespace Tavrin::IntelliSense {

namespace {

constexpr std::size_t small_chunk = 1024; // members
constexpr std::size_t small_chunks = 2;
constexpr std::size_t large_chunk = Providers::Contract::detail::large_page / sizeof(MemberDetail);

} // namespace

MemberPtr MemberBlock::add(MemberDetail::Fields&& fields) {
    if (!chunk_ || chunk_->size() == chunk_->capacity()) {
        // From the large-page resource, which keeps a small chunk on the heap.
        chunk_ = std::make_shared<std::pmr::vector<MemberDetail>>(Verdane::Helpers::large_page_resource());
        chunk_->reserve(chunks_++ < small_chunks ? small_chunk : large_chunk);
    }
    // Within the capacity reserved: no member already handed out moves.
    chunk_->emplace_back(std::move(fields));
    return MemberPtr(chunk_, &chunk_->back());
}

} // namespace Tavrin::IntelliSense
