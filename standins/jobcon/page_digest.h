// The digest of a page's stream in its transcript line: the FNV-1a steps
// (64 bits) over its bytes, from the transcript's own basis (FNV's offset
// basis with its last decimal digit dropped, as the transcripts have always
// had it). A page's stream is mostly its bands' codes, mostly zero bytes
// (white paper): runs of one byte are taken 256 and sixteen bytes a step,
// and among zero bytes each other byte takes one multiplication, the zero
// bytes before it included.
#pragma once

#include <cstdint>
#include <span>

namespace zv::jobcon {

inline constexpr uint64_t kDigestBasis = 1469598103934665603ull;
inline constexpr uint64_t kDigestPrime = 1099511628211ull;

// The steps over the bytes from `basis`: the same value as taking them one
// at a time, d = (d ^ byte) * prime.
uint64_t PageDigest(std::span<const uint8_t> bytes, uint64_t basis = kDigestBasis);

}  // namespace zv::jobcon
