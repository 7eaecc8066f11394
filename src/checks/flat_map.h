// An open-addressing hash map for the lookups of one checks run. Keys are
// views of folded texts and every entry sits in one array beside its hash.
// Callers pass the hash in: a key's hash is worked out once and reused by
// every map that holds the key, and a pass over many rows can prefetch the
// slot of a row a little ahead, so that the misses of a large table overlap
// instead of being waited for one by one.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace checks::detail {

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

// Keys are never removed; the first insertion of a key wins.
template <class Key, class Value>
class FlatMap {
 public:
  void reserve(std::size_t n) {
    std::size_t cap = 16;
    while (cap < n * 2) cap *= 2;
    if (cap > slots_.size()) rehash(cap);
  }

  // The value under key, and whether it was added now.
  std::pair<Value*, bool> try_emplace(const Key& key, std::uint64_t hash, Value value) {
    if ((size_ + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 16 : slots_.size() * 2);
    const std::uint64_t h = nonzero(hash);
    std::size_t i = h & mask_;
    while (slots_[i].hash != 0) {
      if (slots_[i].hash == h && slots_[i].key == key) return {&slots_[i].value, false};
      i = (i + 1) & mask_;
    }
    slots_[i] = Slot{h, key, std::move(value)};
    ++size_;
    return {&slots_[i].value, true};
  }

  // Whether key was new.
  bool insert(const Key& key, std::uint64_t hash) { return try_emplace(key, hash, Value{}).second; }

  const Value* find(const Key& key, std::uint64_t hash) const {
    if (size_ == 0) return nullptr;
    const std::uint64_t h = nonzero(hash);
    for (std::size_t i = h & mask_; slots_[i].hash != 0; i = (i + 1) & mask_) {
      if (slots_[i].hash == h && slots_[i].key == key) return &slots_[i].value;
    }
    return nullptr;
  }
  bool contains(const Key& key, std::uint64_t hash) const { return find(key, hash) != nullptr; }

  // A hint that the slot of this hash is wanted soon.
  void prefetch(std::uint64_t hash) const {
#if defined(__GNUC__) || defined(__clang__)
    if (!slots_.empty()) __builtin_prefetch(&slots_[nonzero(hash) & mask_]);
#else
    (void)hash;
#endif
  }

  std::size_t size() const { return size_; }

 private:
  struct Slot {
    std::uint64_t hash = 0;  // 0 marks an empty slot
    Key key{};
    Value value{};
  };

  static std::uint64_t nonzero(std::uint64_t h) { return h ? h : 1; }

  void rehash(std::size_t cap) {
    std::vector<Slot> old(cap);
    old.swap(slots_);
    mask_ = cap - 1;
    for (Slot& s : old) {
      if (s.hash == 0) continue;
      std::size_t i = s.hash & mask_;
      while (slots_[i].hash != 0) i = (i + 1) & mask_;
      slots_[i] = std::move(s);
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

struct Unit {};

template <class Key>
using FlatSet = FlatMap<Key, Unit>;

// How far ahead a pass prefetches.
inline constexpr std::size_t AHEAD = 16;

}  // namespace checks::detail
