// The integer curves of the colour objects: gamma (a fixed-point power
// curve), brightness and contrast. Values and results are 0..255; strengths
// are percent (-50..50).
#pragma once

#include <cstdint>

namespace zvout {

// 5000 x ln(x) for 1 <= x <= 511, summed over the prime factors of x from
// the rounded values of the primes (3466 for 2, 5493 for 3, ...). 0 for x 0.
int32_t FixedLog(uint32_t x);

// The number of odd f >= 1 with f / 510 <= (v / 255)^(c / 100), at most 255;
// 0 and 255 stay, c = 100 gives v. v is clamped to 0..255.
int32_t PowerCurve(int32_t v, int32_t c);

// gamma 180: v; 150 and 220: the exact power curve rounded; any other gamma
// PowerCurve(v, (gamma x 100 + 90) / 180).
int32_t GammaCurve(int32_t v, int32_t gamma);

int32_t BrightnessCurve(int32_t v, int32_t s);
int32_t ContrastCurve(int32_t v, int32_t s);

}  // namespace zvout
