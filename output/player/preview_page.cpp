/*
 * Turns the finished preview page into a bitmap file in memory and delivers it. WritePreviewPage
 * derives the sizes from the context, lets PreviewBitmap build the bytes, frees the page image,
 * and then serves the callback if there is one or else writes the named file.
 */
#include "output/player/preview_page.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "output/player/job_record.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"

namespace zvout {

std::vector<uint8_t> PreviewBitmap(int32_t width, int32_t rows, bool colour, const uint8_t* image,
                                   size_t sourceStride) {
  const uint32_t bpp = colour ? 32 : 8;
  // Bitmap rows are padded to four bytes, so 5001 grey pixels take 5004; colour rows are multiples
  // of four already.
  const size_t rowLength = colour ? size_t(width) * 4 : (size_t(width) + 3) & ~size_t(3);
  const size_t palette = colour ? 0 : 1024;
  const size_t imageSize = rowLength * size_t(rows);
  // Filling with 0xFF makes whatever the image does not cover white, the whole page if there is no
  // image. The header and palette are then zeroed, so only their non-zero fields need setting.
  std::vector<uint8_t> b(54 + palette + imageSize, 0xFF);
  uint8_t* h = b.data();
  std::memset(h, 0, 54 + palette);
  h[0] = 'B';
  h[1] = 'M';
  zv::le::put32(h, 2, uint32_t(b.size()));
  zv::le::put32(h, 10, uint32_t(54 + palette));
  zv::le::put32(h, 14, 40);
  zv::le::put32(h, 18, uint32_t(width));
  // A negative height marks the rows as top-down, so they are copied in engine order without
  // flipping.
  zv::le::put32(h, 22, uint32_t(-rows));
  zv::le::put16(h, 26, 1);
  zv::le::put16(h, 28, uint16_t(bpp));
  zv::le::put32(h, 34, uint32_t(imageSize));
  if (!colour) {
    zv::le::put32(h, 46, 256);
    for (uint32_t i = 0; i < 256; ++i) h[54 + 4 * i] = h[55 + 4 * i] = h[56 + 4 * i] = uint8_t(i);
  }
  if (image) {
    // Engine rows are padded to 8 bytes, so the strides can differ: at width 5001, 5008 against
    // 5004. The smaller one keeps both sides in bounds.
    const size_t copy = std::min(rowLength, sourceStride);
    for (int32_t y = 0; y < rows; ++y)
      std::memcpy(h + 54 + palette + rowLength * size_t(y), image + sourceStride * size_t(y), copy);
  }
  return b;
}

int32_t WritePreviewPage(DsplContext* ctx, uint8_t* record) {
  PageState& ps = ctx->pageSeq;
  const int32_t width = ctx->page.width + 2 * int32_t(ctx->border);
  const int32_t rows = ctx->page.height + 2 * int32_t(ctx->border);
  const bool colour = ps.colourPage;
  const size_t stride = colour ? ((size_t(uint32_t(ctx->engineW)) * 4 + 7) & ~size_t(7))
                               : ((size_t(uint32_t(ctx->engineW)) + 7) & ~size_t(7));
  std::vector<uint8_t> file;
  try {
    file = PreviewBitmap(width, rows, colour, static_cast<const uint8_t*>(ps.previewImage), stride);
  } catch (...) {
    file.clear();
  }
  // Freed before any result is tested, so failures release it too; the null keeps Release from
  // freeing it again.
  if (ps.previewImage) {
    GlobalFree(ps.previewImage);
    ps.previewImage = nullptr;
  }
  if (file.empty()) return 0;
  auto callback = TailGet<PreviewImageCallback>(record, kTailPreviewCallback);
  if (callback) {
    void* out = callback(uint32_t(file.size() - 14), TailGet<void*>(record, kTailPreviewUser), -rows, colour ? 32 : 8);
    if (!out) return 0;
    std::memcpy(out, file.data() + 14, file.size() - 14);
    return 1;
  }
  char name[260] = {};
  // Copies at most 259 bytes, so the last byte stays zero and ends the name.
  std::memcpy(name, record + kTailPreviewFile, sizeof name - 1);
  if (!name[0]) return 0;
  DeleteFileA(name);
  HANDLE f = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  const BOOL ok = WriteFile(f, file.data(), DWORD(file.size()), &written, nullptr);
  CloseHandle(f);
  return ok && written == file.size() ? 1 : 0;
}

}  // namespace zvout
