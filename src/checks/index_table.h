// The hash table behind the lookups of one checks run. It maps a key to the
// index of the first element that was entered with it; the keys themselves
// stay in the caller's arrays, so a slot is eight bytes and a table over a
// whole inventory stays small enough to be served from cache. Callers pass the
// hash in: a key's hash is worked out once and reused by every table that
// holds the key, and a pass over many rows prefetches the slots of the rows a
// little ahead, so that the misses of a large table overlap.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace checks::detail {

inline constexpr std::uint32_t NO_ROW = UINT32_MAX;

// How far ahead a pass prefetches: the slots of a table this far, the
// elements that a lookup will compare NEAR, and their text CLOSE.
inline constexpr std::size_t AHEAD = 16;
inline constexpr std::size_t NEAR = 8;
inline constexpr std::size_t CLOSE = 4;

inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

inline std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 31;
  return h;
}

inline std::uint64_t hash_text(std::string_view s) {
  std::uint64_t h = mix(s.size() * 0x9e3779b97f4a7c15ull + 0x2545f4914f6cdd1dull);
  const char* p = s.data();
  std::size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = mix(h ^ w);
  }
  std::uint64_t w = 0;
  if (n) std::memcpy(&w, p, n);
  return mix(h ^ w ^ 0x5851f42d4c957f2dull);
}

// The hash of a key of several texts, from the hashes of its parts in order.
inline std::uint64_t hash_parts(std::uint64_t a, std::uint64_t b) {
  return mix(a * 0x9e3779b97f4a7c15ull + (b ^ 0xd1b54a32d192ed03ull));
}
inline std::uint64_t hash_parts(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  return hash_parts(hash_parts(a, b), c);
}

class IndexTable {
 public:
  // Holds at most max_entries keys: every pass knows its count beforehand.
  explicit IndexTable(std::size_t max_entries = 0) {
    std::size_t cap = 16;
    while (cap < max_entries * 2) cap *= 2;
    slots_.assign(cap, Slot{0, NO_ROW});
    mask_ = cap - 1;
  }

  // Enters idx under the key unless an element with an equal key is there;
  // gives the index under the key either way. same(i) tells whether element
  // i has the key.
  template <class Same>
  std::uint32_t insert(std::uint64_t hash, std::uint32_t idx, Same&& same) {
    const std::uint32_t tag = tag_of(hash);
    std::size_t i = hash & mask_;
    for (; slots_[i].idx != NO_ROW; i = (i + 1) & mask_) {
      if (slots_[i].tag == tag && same(slots_[i].idx)) return slots_[i].idx;
    }
    slots_[i] = Slot{tag, idx};
    return idx;
  }

  // The index under the key, or NO_ROW.
  template <class Same>
  std::uint32_t find(std::uint64_t hash, Same&& same) const {
    const std::uint32_t tag = tag_of(hash);
    for (std::size_t i = hash & mask_; slots_[i].idx != NO_ROW; i = (i + 1) & mask_) {
      if (slots_[i].tag == tag && same(slots_[i].idx)) return slots_[i].idx;
    }
    return NO_ROW;
  }

  // Room for one more key at the load the table keeps; hash_of(i) gives the
  // hash of element i, for moving the keys into a larger table.
  template <class HashOf>
  void make_room(std::size_t count, HashOf&& hash_of) {
    if ((count + 1) * 2 <= slots_.size()) return;
    std::vector<Slot> old(slots_.size() * 2, Slot{0, NO_ROW});
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.idx == NO_ROW) continue;
      const std::uint64_t h = hash_of(s.idx);
      std::size_t i = h & mask_;
      while (slots_[i].idx != NO_ROW) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  // The element a lookup of this hash will most likely compare, for
  // prefetching it: the first at the hash's place with its tag, or NO_ROW.
  std::uint32_t peek(std::uint64_t hash) const {
    const std::uint32_t tag = tag_of(hash);
    std::size_t i = hash & mask_;
    for (int k = 0; k < 4 && slots_[i].idx != NO_ROW; ++k, i = (i + 1) & mask_) {
      if (slots_[i].tag == tag) return slots_[i].idx;
    }
    return NO_ROW;
  }

  // A hint that the slot of this hash is wanted soon.
  void prefetch(std::uint64_t hash) const { detail::prefetch(&slots_[hash & mask_]); }

 private:
  struct Slot {
    std::uint32_t tag;
    std::uint32_t idx;  // NO_ROW marks an empty slot
  };
  static std::uint32_t tag_of(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

}  // namespace checks::detail
