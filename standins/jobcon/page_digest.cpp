#include "standins/jobcon/page_digest.h"

#include <array>
#include <cstring>
#include <memory>

namespace zv::jobcon {

namespace {

constexpr size_t kStep = 16;

constexpr uint64_t PrimePower(size_t k) {
  uint64_t p = 1;
  for (size_t i = 0; i < k; ++i) p *= kDigestPrime;
  return p;
}
constexpr uint64_t kPrimeStep = PrimePower(kStep);

// One step is d' = (d ^ b) * prime. The exclusive or changes only the low
// byte l of d: d ^ b = d + ((l ^ b) - l), so d' = (d + e(l)) * prime, and the
// low byte of d' depends on l (and b) alone. Sixteen steps of one byte b
// from d are therefore d * prime^16 + add(l), where add depends on l only:
// add(l) is the sixteen steps from d = l less l * prime^16.
struct RunSteps {
  uint64_t add[256];
  bool known[256] = {};
};

bool SameSixteen(const uint8_t* p) {
  uint64_t a, b;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 8, 8);
  return a == b && a == 0x0101010101010101ull * p[0];
}

}  // namespace

uint64_t PageDigest(std::span<const uint8_t> bytes, uint64_t basis) {
  const uint8_t* p = bytes.data();
  const size_t n = bytes.size();
  uint64_t d = basis;
  // The steps of each byte value met in a run, made as they are needed.
  std::array<std::unique_ptr<RunSteps>, 256> runs;
  size_t i = 0;
  while (i + kStep <= n) {
    if (!SameSixteen(p + i)) {
      for (const size_t end = i + kStep; i < end; ++i) d = (d ^ p[i]) * kDigestPrime;
      continue;
    }
    const uint8_t b = p[i];
    if (!runs[b]) runs[b] = std::make_unique<RunSteps>();
    RunSteps& r = *runs[b];
    do {
      const uint8_t l = static_cast<uint8_t>(d);
      if (!r.known[l]) {
        uint64_t x = l;
        for (size_t k = 0; k < kStep; ++k) x = (x ^ b) * kDigestPrime;
        r.add[l] = x - uint64_t(l) * kPrimeStep;
        r.known[l] = true;
      }
      d = d * kPrimeStep + r.add[l];
      i += kStep;
    } while (i + kStep <= n && p[i] == b && SameSixteen(p + i));
  }
  for (; i < n; ++i) d = (d ^ p[i]) * kDigestPrime;
  return d;
}

}  // namespace zv::jobcon
