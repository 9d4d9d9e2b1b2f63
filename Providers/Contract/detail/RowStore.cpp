#include "Providers/Contract/detail/RowStore.hpp"

#include "Providers/Contract/RowModel.hpp"
#include "Providers/Contract/ValueBinary.hpp"

#include <algorithm>
#include <cstring>

namespace Tavrin::Providers::Contract::detail {

namespace {

// Cell tag: the data type in the low bits, this bit for SQL NULL (then no length and no bytes).
constexpr std::uint8_t null_bit = 0x80;
constexpr std::size_t first_chunk = 4096;
constexpr std::size_t largest_chunk = 4u << 20;

std::size_t varint_size(std::size_t v) {
    std::size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

std::uint8_t* put_varint(std::uint8_t* p, std::size_t v) {
    while (v >= 0x80) {
        *p++ = static_cast<std::uint8_t>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<std::uint8_t>(v);
    return p;
}

const std::uint8_t* get_varint(const std::uint8_t* p, std::size_t& v) {
    v = 0;
    unsigned shift = 0;
    while (*p & 0x80) {
        v |= static_cast<std::size_t>(*p++ & 0x7F) << shift;
        shift += 7;
    }
    v |= static_cast<std::size_t>(*p++) << shift;
    return p;
}

// Reads one cell and moves past it.
const std::uint8_t* get_cell(const std::uint8_t* p, DataType& type, std::optional<std::string_view>& raw) {
    std::uint8_t tag = *p++;
    type = static_cast<DataType>(tag & ~null_bit);
    if (tag & null_bit) {
        raw.reset();
        return p;
    }
    std::size_t len;
    p = get_varint(p, len);
    raw.emplace(reinterpret_cast<const char*>(p), len);
    return p + len;
}

} // namespace

std::uint8_t* RowStore::reserve(std::size_t size, std::uint32_t& chunk, std::uint32_t& offset) {
    auto& chunks = *chunks_;
    if (chunks.empty() || chunks.back().size - used_ < size) {
        std::size_t next = chunks.empty() ? first_chunk : std::min(chunks.back().size * 2, largest_chunk);
        if (next >= large_block_threshold) next = std::max(next, std::size_t(2) << 20);
        next = std::max(next, size);
        chunks.emplace_back(next);
        arena_total_ += next;
        used_ = 0;
    }
    chunk = static_cast<std::uint32_t>(chunks.size() - 1);
    offset = static_cast<std::uint32_t>(used_);
    std::uint8_t* p = chunks.back().data + used_;
    used_ += size;
    return p;
}

void RowStore::push_fields(const DataType* types, const std::optional<std::string_view>* fields,
                           std::size_t count) {
    std::size_t size = varint_size(count);
    for (std::size_t i = 0; i < count; ++i) {
        size += 1;
        if (fields[i]) size += varint_size(fields[i]->size()) + fields[i]->size();
    }
    Slot slot;
    slot.id = next_id_++;
    std::uint8_t* p = reserve(size, slot.chunk, slot.offset);
    p = put_varint(p, count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t tag = static_cast<std::uint8_t>(types[i]) & ~null_bit;
        if (!fields[i]) {
            *p++ = tag | null_bit;
            continue;
        }
        *p++ = tag;
        p = put_varint(p, fields[i]->size());
        if (!fields[i]->empty()) std::memcpy(p, fields[i]->data(), fields[i]->size());
        p += fields[i]->size();
    }
    slots.push_back(std::move(slot));
}

std::uint64_t RowStore::insert_objects(std::size_t position, std::vector<ValueObjectPtr> values,
                                       DataVersion version) {
    Slot slot;
    slot.id = next_id_++;
    slot.set_version(version);
    slot.objects = std::make_unique<std::vector<ValueObjectPtr>>(std::move(values));
    position = std::min(position, slots.size());
    slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(position), std::move(slot));
    return slots[position].id;
}

const std::uint8_t* RowStore::row_bytes(const Slot& slot) const {
    return (*chunks_)[slot.chunk].data + slot.offset;
}

std::size_t RowStore::cell_count(const Slot& slot) const {
    if (slot.objects) return slot.objects->size();
    if (slot.chunk == no_chunk) return 0;
    std::size_t n;
    get_varint(row_bytes(slot), n);
    return n;
}

ValueObjectPtr RowStore::value_at(const Slot& slot, std::size_t column) const {
    if (slot.objects) return column < slot.objects->size() ? (*slot.objects)[column] : nullptr;
    if (slot.chunk == no_chunk) return nullptr;
    std::size_t n;
    const std::uint8_t* p = get_varint(row_bytes(slot), n);
    if (column >= n) return nullptr;
    DataType type;
    std::optional<std::string_view> raw;
    for (std::size_t i = 0; i <= column; ++i) p = get_cell(p, type, raw);
    return ValueObject::from_field(type, raw);
}

std::vector<ValueObjectPtr> RowStore::values(const Slot& slot) const {
    if (slot.objects) return *slot.objects;
    std::vector<ValueObjectPtr> out;
    if (slot.chunk == no_chunk) return out;
    std::size_t n;
    const std::uint8_t* p = get_varint(row_bytes(slot), n);
    out.reserve(n);
    DataType type;
    std::optional<std::string_view> raw;
    for (std::size_t i = 0; i < n; ++i) {
        p = get_cell(p, type, raw);
        out.push_back(ValueObject::from_field(type, raw));
    }
    return out;
}

namespace {

// A cell held as an object, in its exchange form (a binary value its bytes); none for NULL.
template <class Visit>
void visit_object(const ValueObjectPtr& value, const Visit& visit) {
    if (!value || value->get_is_null()) return visit(std::nullopt, false);
    if (const auto* binary = dynamic_cast<const ValueBinary*>(value.get())) {
        const auto& bytes = binary->get_itsvalue();
        if (!bytes) return visit(std::string_view(), false);
        return visit(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), false);
    }
    return visit(value->to_string(), false);
}

} // namespace

void RowStore::visit_cell(const Slot& slot, std::size_t column,
                          const std::function<void(std::optional<std::string_view>, bool)>& visit) const {
    if (slot.objects) return visit_object(column < slot.objects->size() ? (*slot.objects)[column] : nullptr, visit);
    if (slot.chunk == no_chunk) return visit(std::nullopt, false);
    std::size_t n;
    const std::uint8_t* p = get_varint(row_bytes(slot), n);
    if (column >= n) return visit(std::nullopt, false);
    DataType type;
    std::optional<std::string_view> raw;
    for (std::size_t i = 0; i <= column; ++i) p = get_cell(p, type, raw);
    visit(raw, true);
}

void RowStore::visit_row(const Slot& slot,
                         const std::function<void(std::size_t, std::optional<std::string_view>, bool)>& visit) const {
    if (slot.objects) {
        for (std::size_t i = 0; i < slot.objects->size(); ++i)
            visit_object((*slot.objects)[i], [&](std::optional<std::string_view> bytes, bool held) { visit(i, bytes, held); });
        return;
    }
    if (slot.chunk == no_chunk) return;
    std::size_t n;
    const std::uint8_t* p = get_varint(row_bytes(slot), n);
    DataType type;
    std::optional<std::string_view> raw;
    for (std::size_t i = 0; i < n; ++i) {
        p = get_cell(p, type, raw);
        visit(i, raw, true);
    }
}

std::vector<ValueObjectPtr>& RowStore::objects(Slot& slot) {
    if (!slot.objects) {
        // The arena bytes stay where they are; they go when the table is cleared.
        slot.objects = std::make_unique<std::vector<ValueObjectPtr>>(values(slot));
        slot.chunk = no_chunk;
    }
    return *slot.objects;
}

std::size_t RowStore::find(std::uint64_t id, std::size_t hint) const {
    const std::size_t n = slots.size();
    if (hint < n && slots[hint].id == id) return hint;
    // After an insert or removal the row is usually one place away.
    if (hint > 0 && hint - 1 < n && slots[hint - 1].id == id) return hint - 1;
    if (hint + 1 < n && slots[hint + 1].id == id) return hint + 1;
    for (std::size_t i = 0; i < n; ++i)
        if (slots[i].id == id) return i;
    return static_cast<std::size_t>(-1);
}

std::shared_ptr<RowModel> RowStore::handle(const std::shared_ptr<RowStore>& self, std::size_t position) {
    const std::uint64_t id = slots[position].id;
    auto it = handles_.find(id);
    if (it != handles_.end()) {
        if (auto row = it->second.lock()) {
            row->hint_ = position;
            return row;
        }
    }
    auto row = std::make_shared<RowModel>();
    row->store_ = self;
    row->id_ = id;
    row->hint_ = position;
    handles_[id] = row;
    return row;
}

void RowStore::detach(RowModel& row, Slot& slot) {
    row.values_ = slot.objects ? std::move(*slot.objects) : values(slot);
    row.version_ = slot.version();
    row.store_.reset();
    row.id_ = 0;
}

std::shared_ptr<RowModel> RowStore::erase(std::size_t position) {
    Slot& slot = slots[position];
    std::shared_ptr<RowModel> row;
    if (auto it = handles_.find(slot.id); it != handles_.end()) {
        row = it->second.lock();
        handles_.erase(it);
    }
    if (!row) row = std::make_shared<RowModel>();
    detach(*row, slot);
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(position));
    return row;
}

void RowStore::clear() {
    for (auto& [id, weak] : handles_) {
        auto row = weak.lock();
        if (!row) continue;
        std::size_t pos = find(id, row->hint_);
        if (pos < slots.size()) detach(*row, slots[pos]);
    }
    handles_.clear();
    slots.clear();
    slots.shrink_to_fit();
    chunks_ = std::make_shared<std::vector<Chunk>>(); // a holder keeps the old blocks
    used_ = 0;
    arena_total_ = 0;
}

} // namespace Tavrin::Providers::Contract::detail
