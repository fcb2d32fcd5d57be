// Page images of the page end (the store itself is part of the analyser
// state: StorePageImage, StoreMonoPageImage).
#pragma once

#include <cstdint>

namespace zv::analyser {

// The factor by which a form file's colour page of `imageBytes` bytes of
// 32-bit pixels is shrunk before it is stored (1: not at all); pages above
// 64 MiB are reduced.
int32_t ReductionFactor(uint64_t imageBytes);

}  // namespace zv::analyser
