// The page digest against FNV-1a taken a byte at a time, on streams made of
// runs (every byte value, lengths about the steps of sixteen and 256 bytes,
// from every low byte of the digest before them) and of bytes that change.
#include "standins/jobcon/page_digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zv::jobcon {
namespace {

uint64_t ByteAtATime(const std::vector<uint8_t>& bytes, uint64_t d = kDigestBasis) {
  for (uint8_t b : bytes) d = (d ^ b) * kDigestPrime;
  return d;
}

TEST(PageDigest, IsFnv1aOfTheBytes) {
  // Published values of FNV-1a (64 bits), from its offset basis.
  constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
  auto of = [&](const std::string& s) {
    return PageDigest({reinterpret_cast<const uint8_t*>(s.data()), s.size()}, kOffsetBasis);
  };
  EXPECT_EQ(0xcbf29ce484222325ull, of(""));
  EXPECT_EQ(0xaf63dc4c8601ec8cull, of("a"));
  EXPECT_EQ(0x85944171f73967e8ull, of("foobar"));
  // The transcripts' basis, and an empty page's digest.
  EXPECT_EQ(1469598103934665603ull, PageDigest({}));
}

TEST(PageDigest, RunsAndChangingBytesGiveTheByteAtATimeValue) {
  uint32_t seed = 77;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // A run of every byte value, of lengths about the steps, after a prefix
  // that sets the digest's low byte and the run's place against the steps.
  for (int b = 0; b < 256; ++b)
    for (size_t length : {15u, 16u, 17u, 31u, 32u, 33u, 48u, 250u, 255u, 256u, 257u, 272u, 511u, 512u, 1190u}) {
      std::vector<uint8_t> v(size_t(next() % 21));
      for (uint8_t& x : v) x = uint8_t(next());
      v.insert(v.end(), length, uint8_t(b));
      v.push_back(uint8_t(next()));
      cases.push_back({"run", std::move(v)});
    }
  // The same run after every low byte of the digest (the step's table is
  // filled and then used for every entry).
  for (int lead = 0; lead < 256; ++lead) {
    std::vector<uint8_t> v = {uint8_t(lead), uint8_t(lead * 7)};
    v.insert(v.end(), 64, 0x55);
    cases.push_back({"run after each lead", std::move(v)});
  }
  // Changing bytes, with and without runs, of every length to 80.
  for (size_t n = 0; n <= 80; ++n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& x : v) x = uint8_t(next());
    cases.push_back({"noise", v});
    for (size_t k = 0; k < n; ++k)
      if (next() % 3) v[k] = 0;
    cases.push_back({"sparse", std::move(v)});
  }
  // Zero bytes with one other at each place of sixteen, and zero bytes
  // with others every few bytes (the codes of text rows).
  for (size_t at = 0; at < 16; ++at) {
    std::vector<uint8_t> v(48, 0);
    v[16 + at] = uint8_t(1 + at * 13);
    cases.push_back({"one byte among zeros", std::move(v)});
  }
  {
    std::vector<uint8_t> v;
    for (int k = 0; k < 4000; ++k) v.push_back(next() % 9 == 0 ? uint8_t(next()) : 0);
    cases.push_back({"zeros and codes", std::move(v)});
  }
  // Bytes that are not zero with gaps of zero bytes of every length to 40
  // between them, from every place against the steps of sixteen: the
  // multiplications the zero bytes owe carried across steps, where a step
  // ends in them and where one starts with them.
  for (size_t lead = 0; lead < 16; ++lead) {
    std::vector<uint8_t> v(lead, 0x3C);
    for (size_t gap = 0; gap <= 40; ++gap) {
      v.push_back(uint8_t(1 + next() % 255));
      v.insert(v.end(), gap, 0);
    }
    v.push_back(0x11);
    cases.push_back({"gaps of zeros", std::move(v)});
  }
  // A band's stream: long runs of a few values between short codes.
  {
    std::vector<uint8_t> v;
    for (int row = 0; row < 200; ++row) {
      v.insert(v.end(), size_t(100 + next() % 1200), uint8_t(row % 3 ? 0 : 0xAA));
      for (int k = 0; k < int(next() % 9); ++k) v.push_back(uint8_t(next()));
    }
    cases.push_back({"band", std::move(v)});
  }
  size_t wrong = 0;
  for (const Case& c : cases) {
    for (uint64_t basis : {uint64_t(kDigestBasis), uint64_t(0), uint64_t(0xFF), uint64_t(0x123456789ABCDE01ull)})
      if (PageDigest(c.bytes, basis) != ByteAtATime(c.bytes, basis)) {
        ++wrong;
        ADD_FAILURE() << c.name << ", " << c.bytes.size() << " bytes, basis " << basis;
      }
  }
  EXPECT_EQ(0u, wrong);
}

}  // namespace
}  // namespace zv::jobcon
