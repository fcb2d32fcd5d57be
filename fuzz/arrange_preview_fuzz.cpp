// The packed bitmap that a job-control module delivers, from arbitrary
// bytes: the block size the module was given (u32, cut to the bytes left),
// the page resolution (u16) and the grey flag (u8), then the block. The
// preview is fitted, greyed and saved (COrleskPreviewDIB::SavePreview) as
// the arranger saves it. No crash, no read outside the block; a saved file
// reads back as a preview of at most 216 pixels a side.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_check.h"
#include "arrange/engine/page_preview.h"
#include "arrange/engine/preview_dib.h"
#include "fuzz/fuzz_reader.h"
#include "fuzz/fuzz_scratch.h"

using namespace zv::arr;

namespace {

using fuzz_check::Require;

const std::string& Scratch() { return fuzz_scratch::File("zvpvfuzz", "p.bmp"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input::Reader in{data, size};
  uint32_t blockSize = in.get<uint32_t>();
  const int resolution = in.get<uint16_t>();
  const bool grey = in.get<uint8_t>() & 1;
  if (blockSize > in.n) blockSize = uint32_t(in.n);
  COrleskPreviewDIB dib(kPreviewScale, resolution);
  uint8_t* block = static_cast<uint8_t*>(AllocPreviewBuffer(blockSize, &dib));
  if (block) std::memcpy(block, in.p, blockSize);
  std::filesystem::remove(Scratch());
  if (dib.SavePreview(Scratch(), grey)) {
    CDib back;
    Require(back.LoadBitmapFile(Scratch()));
    Require(back.GetWidth() <= kPreviewSide && back.GetHeight() <= kPreviewSide && back.GetHeight() > 0);
  }
  return 0;
}
