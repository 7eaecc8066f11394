// Folding runs once per row over whole tables, so its ASCII path must not
// allocate. This program counts every allocation to prove it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "text/text.h"

namespace {
// Atomic because operator new may be called from more than one thread. Its constant initial value
// is in place before start-up code makes its first allocation.
std::atomic<long> allocations{0};
}  // namespace

namespace {
void* counted_alloc(std::size_t n) {
  ++allocations;
  // A request for zero bytes must still give a pointer that is not null, while malloc(0) may
  // return null, which would look like lack of memory here.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

// These replace the global operators for the whole program, so allocations inside the library
// under test and in std::string count too.
void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
// The nothrow forms report failure by returning null, so they cannot share counted_alloc, which
// throws.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(n ? n : 1);
}
// Memory comes from malloc in each form of new above, so each form of delete must give it back
// with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(Allocations, NoneForAsciiFolding) {
  const std::string a = "Rack-0042 in Server Room B, second row from the door";
  const std::string b = "rack-0042 IN server room b, SECOND ROW FROM THE DOOR";
  std::string buffer;
  // Room is made before counting starts; the text has 52 bytes, so fold_into can work inside the
  // buffer.
  buffer.reserve(256);
  const long before = allocations.load();
  // Results are gathered in a bool and checked after the second reading, so that nothing the test
  // macros allocate is counted.
  bool all = true;
  for (int k = 0; k < 100; ++k) {
    all = all && text::eq_folded(a, b);
    text::fold_into(a, buffer);
    all = all && text::natural_cmp(a, b) == 0;
    all = all && !text::names_cable(a);
    all = all && text::trim(a).size() == a.size();
  }
  const long after = allocations.load();
  EXPECT_TRUE(all);
  EXPECT_EQ(buffer, text::fold(b));
  EXPECT_EQ(after - before, 0);
}

TEST(Allocations, NoneForNonAsciiComparison) {
  // Holds characters that fold to another length: U+0130 becomes i and a combining dot, and the
  // three-byte Kelvin sign becomes a one-byte k. The comparison must manage this without building
  // folded copies.
  const std::string a = "\xc3\x84RGER \xc4\xb0stanbul \xe2\x84\xaa";
  const std::string b = "\xc3\xa4rger i\xcc\x87stanbul k";
  const long before = allocations.load();
  const bool eq = text::eq_folded(a, b);
  const long after = allocations.load();
  EXPECT_TRUE(eq);
  EXPECT_EQ(after - before, 0);
}

}  // namespace
