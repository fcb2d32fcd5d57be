// Preview bitmap files from arbitrary bytes: read back as the job list view
// reads them (CDib::LoadBitmapFile), turned into a thumbnail as the layout
// view makes it (CLayoutBitmap::LoadPageBitmap at each angle and the page's
// rotation from the first byte) and letterboxed (FitIntoTurnedFrame). No
// crash, no read outside the file; a file that is taken holds a bitmap
// within the sizes allowed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "arrange/engine/page_data.h"
#include "arrange/engine/preview_dib.h"
#include "arrange/engine/thumb_layout.h"
#include "fuzz/fuzz_scratch.h"
#include "platform/gdi/gdi.h"

using namespace zv::arr;

namespace {

using fuzz_check::Require;

const std::string& Scratch() { return fuzz_scratch::File("zvbmpfuzz", "p.bmp"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static constexpr int32_t kRotations[] = {0, 90, -90, 270, 180, -180, 45};
  const int32_t rotation = kRotations[data[0] % 7];
  const std::vector<uint8_t> file(data + 1, data + size);
  std::ofstream(Scratch(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

  CDib dib;
  if (dib.LoadBitmapFile(Scratch())) {
    Require(dib.GetBits() != nullptr);
    Require(dib.GetWidth() >= 1 && dib.GetWidth() <= kMaxBitmapSide);
    Require(std::abs(dib.GetHeight()) <= kMaxBitmapSide);
  }

  static HDC dc = [] {
    HDC d = CreateCompatibleDC(nullptr);
    SelectObject(d, CreateBitmap(1, 1, 1, 32, nullptr));
    return d;
  }();
  const std::vector<uint8_t> framed = CLayoutBitmap::FitIntoTurnedFrame(dc, file);
  if (!framed.empty()) Require(framed.size() >= 54);
  CPageData page;
  page.SetRotation(uint32_t(rotation));
  CLayoutBitmap thumb(nullptr, nullptr);
  for (int angle : {0, 90, -90}) {
    HBITMAP b = thumb.LoadPageBitmap(dc, Scratch(), angle, page);
    if (b) DeleteObject(b);
  }
  return 0;
}
