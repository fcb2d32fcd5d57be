/*
 * Maps single 0..255 values through gamma, brightness and contrast curves, mostly in integer
 * arithmetic. Gammas 150 and 220 come from precomputed tables; any other but 180 goes to
 * PowerCurve, which compares fixed-point logarithms instead of calling pow. Negative contrast uses
 * PowerCurve too, for its two ends. The tables are built on first use and only read after that.
 */
#include "output/player/colour_curves.h"

#include <array>
#include <cmath>

namespace zvout {

namespace {

// 5000 x ln x for 0 <= x < 512: the sum of 5000 x ln p rounded over the
// prime factors p of x (0 for 0 and 1). Made once: a power curve looks up
// some 65,000 logarithms.
struct FixedLogs {
  std::array<int32_t, 512> value{};
  FixedLogs() {
    std::array<int32_t, 512> prime{};
    for (uint32_t p = 2; p < 512; ++p) {
      bool isPrime = true;
      for (uint32_t d = 2; d * d <= p && isPrime; ++d) isPrime = p % d != 0;
      if (isPrime) prime[p] = static_cast<int32_t>(std::lround(5000.0 * std::log(static_cast<double>(p))));
    }
    for (uint32_t x = 2; x < 512; ++x) {
      int32_t sum = 0;
      uint32_t rest = x;
      // A composite d has a zero prime entry and is skipped; rest is below 512, so d stays inside
      // the array. For x = 12 the sum is 3466 + 3466 + 5493 = 12425.
      for (uint32_t d = 2; rest > 1; ++d)
        while (prime[d] && rest % d == 0) {
          sum += prime[d];
          rest /= d;
        }
      value[x] = sum;
    }
  }
};

const FixedLogs& Logs() {
  static const FixedLogs logs;
  return logs;
}

// The exact power curves of gammas 150 and 220.
struct ExactGamma {
  std::array<uint8_t, 256> g150{}, g220{};
  ExactGamma() {
    for (int v = 0; v < 256; ++v) {
      g150[v] = static_cast<uint8_t>(std::lround(255.0 * std::pow(v / 255.0, 150.0 / 180.0)));
      g220[v] = static_cast<uint8_t>(std::lround(255.0 * std::pow(v / 255.0, 220.0 / 180.0)));
    }
  }
};

const ExactGamma& Exact() {
  static const ExactGamma g;
  return g;
}

}  // namespace

int32_t FixedLog(uint32_t x) { return x < 512 ? Logs().value[x] : 0; }

int32_t PowerCurve(int32_t v, int32_t c) {
  if (v <= 0) return 0;
  if (v >= 255) return 255;
  if (c == 100) return v;
  // f / 510 <= (v / 255)^(c / 100)  <=>  100 (L(f) - L(510)) <= c (L(v) - L(255)).
  const std::array<int32_t, 512>& log = Logs().value;
  const int64_t right = int64_t(c) * (log[uint32_t(v)] - log[255]);
  int32_t count = 0;
  // Each odd f / 510 is the midpoint between two neighbouring results over 255, so counting the
  // midpoints reached rounds the power to the nearest integer.
  for (uint32_t f = 1; f < 510; f += 2)
    if (int64_t(100) * (log[f] - log[510]) <= right) ++count;
  return count > 255 ? 255 : count;
}

int32_t GammaCurve(int32_t v, int32_t gamma) {
  if (v < 0) v = 0;
  if (v > 255) v = 255;
  if (gamma == 180) return v;
  if (gamma == 150) return Exact().g150[v];
  if (gamma == 220) return Exact().g220[v];
  // Adding 90 rounds the exponent to the nearest percent: gamma 200 gives 20090 / 180 = 111.
  return PowerCurve(v, (gamma * 100 + 90) / 180);
}

int32_t BrightnessCurve(int32_t v, int32_t s) {
  if (v == 0 || v == 255 || s == 0) return v;
  if (s > 0) {
    // k is the slope in thousandths, t the value where the line gives way to a cubic that eases
    // into 255. For s = 20, k is 1250 and t is 178, where the line gives 222 and the cubic 223.
    const int32_t k = 100000 / (100 - s);
    const int32_t t = ((3000 - k) * 255) / (2 * k);
    if (v < t) return v * k / 1000;
    const int32_t d = v - 255;
    // Dividing the cube by 1000 before multiplying by k keeps the product within 32 bits.
    return ((d * d * d / 1000) * k) / ((t - 255) * (t - 255) * 3) + 255;
  }
  const int32_t k = 100000 / (s + 100);
  const int32_t t = ((k - 1000) * 765) / (2 * k);
  if (v < t) return static_cast<int32_t>(double(k) * v * v * v / (double(t) * 3 * t * 1000));
  return ((v - 255) * k + 255000) / 1000;
}

int32_t ContrastCurve(int32_t v, int32_t s) {
  if (v == 0 || v == 255 || s == 0) return v;
  if (s > 0) {
    const int32_t k = 100000 / (100 - s);
    const int32_t t1 = ((3 * k - 3000) * 128) / (2 * k);
    const int32_t t2 = ((k + 3000) * 128) / (2 * k);
    // At s = 50, t1 is 96 and the product peaks near 1.71e9, inside 32 bits; a strength of 60
    // would overflow it.
    if (v < t1) return ((v * v * v * k) / (t1 * t1 * 3)) / 1000;
    if (v < t2) return ((v - 128) * k) / 1000 + 128;
    const int32_t d = v - 255;
    return ((d * d * d / 1000) * k) / ((t2 - 255) * (t2 - 255) * 3) + 255;
  }
  // The middle line has slope 2a / 1000 around 128: s = -20 gives a = 400, slope 0.8, used from t1
  // = 16 up to 239.
  const int32_t a = 5 * s + 500;
  const int32_t t1 = (-10 * s * 128) / (4 * a);
  const int32_t t2 = ((10 * a - 1000) * 128) / (4 * a);
  const int32_t t3 = (768 * a + 128000) / 2000;
  if (v < t1) {
    const int32_t g = PowerCurve((-10 * s * 384) / 2000, 33);
    const int32_t h = PowerCurve((v * 2 * a * 3) / 1000, 33);
    return (h * g * g) / 68921;
  }
  if (v < t2) return ((v - 128) * 2 * a) / 1000 + 128;
  const int32_t g = PowerCurve(255 - t3, 33);
  const int32_t h = PowerCurve(((255 - v) * 2 * a * 3) / 1000, 33);
  return 255 - (h * g * g) / 68921;
}

}  // namespace zvout
