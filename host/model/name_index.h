// Names to their positions in a list that holds them (the model's nodes), for a reader that
// looks up a name for every row of a table: open addressing over hashes and positions
// alone, 16 bytes a slot, without a copy of any name, a node per entry or a temporary
// string per lookup. The names stay where they are; a lookup compares with the list's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zelhost {

class NameIndex {
public:
    // Room for this many names without growing.
    void reserve(std::size_t names) {
        std::size_t size = 16;
        while (size < 2 * names) size *= 2;
        if (size > slots_.size()) rehash(size);
    }

    // The position stored under name; name_at(position) is the name the list holds there.
    template <typename NameAt>
    std::optional<std::size_t> find(std::string_view name, const NameAt& name_at) const {
        if (slots_.empty()) return std::nullopt;
        const std::uint64_t hash = hash_of(name);
        for (std::size_t i = home(hash);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[i];
            if (slot.position == empty) return std::nullopt;
            if (slot.hash == hash && std::string_view(name_at(slot.position)) == name) return slot.position;
        }
    }

    // Stores position under name, unless the name is there already: then its position.
    template <typename NameAt>
    std::optional<std::size_t> insert(std::string_view name, std::size_t position, const NameAt& name_at) {
        if (2 * (count_ + 1) > slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
        const std::uint64_t hash = hash_of(name);
        std::size_t i = home(hash);
        for (; slots_[i].position != empty; i = (i + 1) & (slots_.size() - 1))
            if (slots_[i].hash == hash && std::string_view(name_at(slots_[i].position)) == name)
                return slots_[i].position;
        slots_[i] = Slot{hash, position};
        ++count_;
        return std::nullopt;
    }

private:
    static constexpr std::size_t empty = ~std::size_t{0};
    struct Slot {
        std::uint64_t hash = 0;
        std::size_t position = empty;
    };

    // FNV-1a: names are short, and its weak low bits do not matter once home() takes the
    // high bits of a Fibonacci product.
    static std::uint64_t hash_of(std::string_view name) {
        std::uint64_t h = 0xcbf29ce484222325u;
        for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        return h;
    }
    std::size_t home(std::uint64_t hash) const { return static_cast<std::size_t>((hash * 0x9e3779b97f4a7c15u) >> shift_); }

    void rehash(std::size_t size) {
        std::vector<Slot> old(size);
        old.swap(slots_);
        shift_ = 64;
        for (std::size_t s = size; s > 1; s >>= 1) --shift_;
        for (const Slot& slot : old) {
            if (slot.position == empty) continue;
            std::size_t i = home(slot.hash);
            while (slots_[i].position != empty) i = (i + 1) & (size - 1);
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;  // a power of two of them, at most half in use
    std::size_t count_ = 0;
    unsigned shift_ = 64;      // 64 - log2(slots_.size())
};

}  // namespace zelhost
