#pragma once

#include "Providers/Contract/DataType.hpp"
#include "Providers/Contract/DataVersion.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "Providers/Contract/detail/LargeBlock.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Tavrin::Providers::Contract {
class RowModel;
}

namespace Tavrin::Providers::Contract::detail {

// The rows of one table. A row read from the server is one small slot plus its cells encoded in a
// shared byte arena (type tag, length, the server's bytes), so a result of a million rows is a
// few large allocations rather than millions of objects. A row whose values were given as objects
// (or edited) keeps a vector of those objects instead.
class RowStore {
public:
    static constexpr std::uint32_t no_chunk = 0xFFFFFFFFu;

    // 24 bytes: the version shares the id's word (ids never reach 2^56).
    struct Slot {
        std::uint64_t id : 56 = 0;
        std::uint64_t version_bits : 8 = 0;
        std::uint32_t chunk = no_chunk;
        std::uint32_t offset = 0;
        std::unique_ptr<std::vector<ValueObjectPtr>> objects;

        DataVersion version() const { return static_cast<DataVersion>(version_bits); }
        void set_version(DataVersion v) { version_bits = static_cast<std::uint8_t>(v); }
    };
    static_assert(sizeof(Slot) == 24, "a million rows' slots are 24 MB");

    std::vector<Slot, LargeAllocator<Slot>> slots;

    // Adds a row of server fields (none = SQL NULL) at the end.
    void push_fields(const DataType* types, const std::optional<std::string_view>* fields, std::size_t count);
    // Adds a row of value objects at `position`.
    std::uint64_t insert_objects(std::size_t position, std::vector<ValueObjectPtr> values, DataVersion version);

    std::size_t cell_count(const Slot& slot) const;
    ValueObjectPtr value_at(const Slot& slot, std::size_t column) const;
    std::vector<ValueObjectPtr> values(const Slot& slot) const;
    // Hands the cell's bytes (or an object cell's exchange form) to `visit`; none for NULL. The
    // flag tells whether the bytes are the arena's (they stay where they are while held).
    void visit_cell(const Slot& slot, std::size_t column,
                    const std::function<void(std::optional<std::string_view>, bool)>& visit) const;
    // The same for every cell of the row, in one pass, with each cell's column.
    void visit_row(const Slot& slot,
                   const std::function<void(std::size_t, std::optional<std::string_view>, bool)>& visit) const;
    // Keeps the arena's blocks, those made so far and later ones, alive past clear() and the store.
    std::shared_ptr<const void> hold() const { return chunks_; }
    // Turns a compact row into one that holds objects, so a value can be replaced.
    std::vector<ValueObjectPtr>& objects(Slot& slot);

    // Position of the row with `id`, looking near `hint` first; npos when absent.
    std::size_t find(std::uint64_t id, std::size_t hint) const;

    // The live handle of a row, made when there is none.
    std::shared_ptr<RowModel> handle(const std::shared_ptr<RowStore>& self, std::size_t position);
    // Removes the row at `position` and returns it as a row holding its values: its live handle
    // when there is one, else a new row.
    std::shared_ptr<RowModel> erase(std::size_t position);
    // Removes every row, detaching live handles.
    void clear();
    void forget_handle(std::uint64_t id) { handles_.erase(id); }
    void register_handle(std::uint64_t id, const std::shared_ptr<RowModel>& row) { handles_[id] = row; }

    // Bytes held by the arena and by the row slots (for measurements).
    std::size_t arena_bytes() const { return arena_total_; }
    std::size_t slot_bytes() const { return slots.capacity() * sizeof(Slot); }

private:
    const std::uint8_t* row_bytes(const Slot& slot) const;
    std::uint8_t* reserve(std::size_t size, std::uint32_t& chunk, std::uint32_t& offset);
    void detach(RowModel& row, Slot& slot);

    // A block of the arena, from the large-block allocator once tables grow.
    struct Chunk {
        std::uint8_t* data = nullptr;
        std::size_t size = 0;
        Chunk(std::size_t n) : data(LargeAllocator<std::uint8_t>().allocate(n)), size(n) {}
        Chunk(Chunk&& o) noexcept : data(o.data), size(o.size) { o.data = nullptr; }
        Chunk& operator=(Chunk&&) = delete;
        ~Chunk() {
            if (data) LargeAllocator<std::uint8_t>().deallocate(data, size);
        }
    };
    // Shared, so that a holder keeps the blocks after a clear() has moved on to new ones.
    std::shared_ptr<std::vector<Chunk>> chunks_ = std::make_shared<std::vector<Chunk>>();
    std::size_t used_ = 0; // in the last chunk
    std::size_t arena_total_ = 0;
    std::uint64_t next_id_ = 1;
    std::unordered_map<std::uint64_t, std::weak_ptr<RowModel>> handles_;
};

} // namespace Tavrin::Providers::Contract::detail
