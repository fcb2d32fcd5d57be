// Arbitrary bytes as each model table. The first byte picks the table (0 to
// 11, or above: every table in turn); the rest is the table image. An image
// the size check accepts is walked the way the driver modules walk it: the
// paper-size lookup with every selector, the orientation flag through a
// cached table, and every record of the table. The same bytes are also read
// back through the table file.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "common/cfgx.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"

namespace {

using fuzz_check::Require;

void Walk(int index, const uint8_t* image, size_t size) {
  if (!CfgxCheckTableImage(index, image, size)) return;
  // Every record lies inside the image.
  volatile uint32_t sum = 0;
  if (index == kCfgxPpi4mm || index == kCfgxPpi5mm) {
    uint32_t count = zv::le::get32(image);
    Require(4 + 42ull * count == size);
    for (uint32_t k = 0; k < count && k < 64; ++k) {
      WORD id = zv::le::get16(image, 4 + 42 * k);
      for (int selector = 0; selector <= 9; ++selector)
        sum = sum + static_cast<uint32_t>(FindPaperSizeRecord(image, size, id, selector, 600 + 300 * selector));
    }
    FindPaperSizeRecord(image, size, 0xFFFF, 0, 600);
  }
  if (index == kCfgxPaperOri) {
    HGLOBAL cache = GlobalAlloc(GPTR, size);
    Require(cache != nullptr);
    std::memcpy(cache, image, size);
    std::vector<BYTE> job(7000, 0);
    for (uint32_t k = 0; k < 4; ++k) {
      zv::le::put16(job.data(), 38, size > 4 + 8 * k + 1 ? zv::le::get16(image, 4 + 8 * k) : 9);
      sum = sum + static_cast<uint32_t>(TestPaperOriFlag(job.data(), &cache));
    }
    GlobalFree(cache);
  }
  for (size_t i = 0; i < size; ++i) sum = sum + image[i];
  (void)sum;
}

void AsFile(int index, const uint8_t* image, size_t size) {
  std::filesystem::path folder = zv::MapPath(std::string_view("C:\\ProgramData\\ZAVRO\\FUZZ\\CFGXBIN"));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  Require(zv::ReplaceFileAtomic(folder / CfgxTableFileName(index), std::span<const uint8_t>(image, size)));
  HGLOBAL block = ReadCfgxBinTable(index, "FUZZ", nullptr);
  if (block) {
    Require(GlobalSize(block) == size && CfgxCheckTableImage(index, image, size));
    Require(std::memcmp(block, image, size) == 0);
    GlobalFree(block);
  } else {
    Require(size == 0 || !CfgxCheckTableImage(index, image, size));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int pick = data[0];
  const uint8_t* image = data + 1;
  size_t n = size - 1;
  // An image without its own copy, so that a read past the end is seen.
  std::vector<uint8_t> copy(image, image + n);
  for (int index = 0; index < kCfgxTableCount; ++index) {
    if (pick < kCfgxTableCount && index != pick) continue;
    Walk(index, copy.data(), copy.size());
    if (pick < kCfgxTableCount) AsFile(index, copy.data(), copy.size());
  }
  return 0;
}
