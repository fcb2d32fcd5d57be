// Taking the changed pixels of a 24-bit row apart into its three channel
// rows (the run coder codes each channel of a row in turn).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zvcodec {

// Takes the first channel of the 24-bit pixels [lo, hi) into c0 while the
// pixels are grey (their three bytes equal); returns where it stopped (hi
// when every pixel is grey; before it, c0 holds the pixels up to the stop).
// Reads and writes nothing outside the pixels [lo, hi).
size_t TakeGreyPixels(const uint8_t* px, size_t lo, size_t hi, uint8_t* c0);

// Takes the pixels [from, hi) apart into c0, c1 and c2. Returns bit 0 set
// when some pixel's second byte differs from its first, bit 1 when some
// pixel's third byte does.
unsigned TakeColourPixels(const uint8_t* px, size_t from, size_t hi, uint8_t* c0, uint8_t* c1, uint8_t* c2);

// The paths on their own, for the tests: the plain ones always (eight
// pixels a step in machine words, then a pixel at a time), the ones with
// byte shuffles (SSSE3, sixteen and eight pixels a step) null where the
// build or the processor has none. The two functions above use the
// shuffles where the processor has them (asked once at run time).
using GreySplit = size_t (*)(const uint8_t*, size_t, size_t, uint8_t*);
using ColourSplit = unsigned (*)(const uint8_t*, size_t, size_t, uint8_t*, uint8_t*, uint8_t*);
size_t TakeGreyPixelsPlain(const uint8_t* px, size_t lo, size_t hi, uint8_t* c0);
unsigned TakeColourPixelsPlain(const uint8_t* px, size_t from, size_t hi, uint8_t* c0, uint8_t* c1, uint8_t* c2);
GreySplit TakeGreyPixelsShuffled();
ColourSplit TakeColourPixelsShuffled();

}  // namespace zvcodec
