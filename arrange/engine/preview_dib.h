// The page preview bitmaps: CDib holds a packed bitmap (a bitmap file without
// its 14-byte file header: the 40-byte information header, the colour table
// of an 8-bit bitmap, the rows padded to 4 bytes) and reads bitmap files;
// COrleskPreviewDIB holds what the job-control module rendered and trims,
// scales, greys and saves it as the page's preview file.
//
// Packed bitmaps and files come from modules, archives and the work folder:
// every block is checked before it is read (CheckPackedBitmap).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv::arr {

// Previews are at most this many pixels a side.
inline constexpr int kPreviewSide = 216;
// The largest side of a bitmap read back.
inline constexpr int kMaxBitmapSide = 4096;

// The offset of the pixel rows of a packed bitmap of `size` bytes, or 0 when
// it is not one that is read here: information header of 40 bytes, 1 plane,
// uncompressed 8, 24 or 32 bits, width and |height| 1 to kMaxBitmapSide, at
// most 256 colours, table and rows within the block.
size_t CheckPackedBitmap(const uint8_t* block, size_t size);
// The bytes of one row, padded to 4.
inline size_t PackedStride(int width, int bitsPerPixel) {
  return (size_t(width) * size_t(bitsPerPixel / 8) + 3) / 4 * 4;
}

class CDib {
 public:
  CDib() = default;
  virtual ~CDib() = default;
  CDib(const CDib&) = delete;
  CDib& operator=(const CDib&) = delete;

  // Reads a bitmap file (Windows-form or host path; a link is refused);
  // false, with no bitmap held, for a missing file, one not beginning with
  // "BM", or one whose header does not describe the file.
  bool LoadBitmapFile(const std::string& path);
  // The pixel rows, null without a bitmap.
  const uint8_t* GetBits() const;
  int GetWidth() const;
  int GetHeight() const;  // as the header holds it (negative: top-down)
  // The packed bitmap (empty without one).
  const std::vector<uint8_t>& Packed() const { return packed_; }
  bool HasBitmap() const { return !packed_.empty(); }
  // Takes a block as the packed bitmap (its size is the block's).
  void SetPacked(std::vector<uint8_t> block) { packed_ = std::move(block); }
  // A block of `size` bytes, zeroed, as the packed bitmap; null when it
  // cannot be had.
  uint8_t* AllocPacked(uint32_t size);

 protected:
  std::vector<uint8_t> packed_;
};

class COrleskPreviewDIB : public CDib {
 public:
  COrleskPreviewDIB(double scale, int resolution) : scale_(scale), resolution_(resolution) {}

  bool SavePreview(const std::string& path, bool grey);
  bool FitPreview();
  bool ConvertToGray();
  bool SaveBitmapFile(const std::string& path);

 private:
  double scale_;
  int resolution_;
};

}  // namespace zv::arr
