#pragma once
// Filling memory with a repeated pattern.
#include <cstddef>
#include <cstdint>

namespace zv::gdi {

// The first `unit` bytes at `at`, already written, repeated through
// `length` bytes: copies of what is written so far, doubling in length and
// at most 16 KB (a whole number of units) each, so that a long run costs a
// handful of block copies rather than a store a pixel (every store checked
// where the sanitizers are on). The last copy may end inside a unit.
void RepeatStart(uint8_t* at, size_t unit, size_t length);

}  // namespace zv::gdi
