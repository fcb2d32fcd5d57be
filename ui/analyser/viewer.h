// The page image viewer: loads a page picture (a BMP file, a compressed
// page image ".zbp", or the page image stored in a form file), fits it to a
// window by a whole-number reduction, turns it by a multiple of 90 degrees
// when asked, and draws it with StretchDIBits.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/gdi/dibits.h"
#include "ui/analyser/bitmaps.h"

namespace zv::analyser {

// The decoded picture of a file: a BMP file image (heads, the palette of
// 8-bit pictures, pixel rows top-down or bottom-up as the head says).
// Pictures whose pixel data reach kHalvingBytes are halved while loading.
constexpr uint64_t kHalvingBytes = uint64_t{256} << 20;
// No picture of more pixel bytes is loaded.
constexpr uint64_t kMaxPictureBytes = uint64_t{1536} << 20;

// Loads `path` as the viewer does (the "zbp" sibling when the path does not
// open). 1 on success with `file` the picture, else 0 (also for pictures of
// more than `limit` bytes of pixels).
int LoadPictureFile(const std::u16string& path, Bytes& file, uint64_t limit = kMaxPictureBytes);

// A stored page image (BMP heads, then its data, compressed or not) decoded
// to a plain BMP file image, as the viewer decodes it. 1, or 0 on bad data.
int DecodePageImage(const uint8_t* bytes, size_t size, Bytes& file, uint64_t limit = kMaxPictureBytes);
// The pixels of a BMP file image of 8 or 32 bits (or of a head and its
// pixels) as 8-bit RGB rows, top row first.
bool PictureRgb(const Bytes& file, int32_t& width, int32_t& height, Bytes& rgb);
bool PixelsRgb(const uint8_t* infoHead, const uint8_t* pixels, size_t pixelBytes, int32_t& width, int32_t& height,
               Bytes& rgb);

class CPageImageViewer {
 public:
  struct Slot {
    std::u16string requestedPath, loadedPath;
    int32_t zoomNumerator = 1, zoomDenominator = 8;
    double zoom = 0.125;
    int32_t requestedRotation = 0, appliedRotation = 0;
    Bytes file;  // the picture as a BMP file image
    int32_t width = 0, height = 0;
    uint32_t imageSize = 0;
    int32_t bitsPerPixel = 0;
    // The display pixels and the head that describes them.
    Bytes display;
    Bytes displayHead;  // BITMAPINFOHEADER and palette
    double appliedZoom = 1.0;
  };

  CPageImageViewer();
  // Empties the current slot's paths and resets its zoom and rotation.
  void Init();
  // 0 on success, 1 on failure (the old picture stays). `newlyLoaded` is set
  // when a picture was loaded (not when the same path was loaded before).
  int LoadPage(bool* newlyLoaded);
  // Fits the picture into the client rectangle: the denominator becomes the
  // larger of the smallest whole numbers of at least 2 that fit the width
  // and the height; an empty client area keeps it.
  void Update(const RECT& client);
  // Prepares the display pixels; `scale` gets the drawing scale.
  void Render(bool newlyLoaded, double* scale);
  // Draws the display pixels on the window's device context, placed in its
  // client rectangle (the caller's, so that the viewer needs no window
  // calls). The result of StretchDIBits (0 when the DC cannot take it).
  int Draw(HWND window, HDC dc, double scale, const RECT& client);
  // Frees the current slot's picture and display pixels.
  void Release();

  Slot& Current() { return slots_[current_]; }
  // No picture of more bytes of pixels is loaded.
  uint64_t pictureLimit = kMaxPictureBytes;
  // The display pixels as 8-bit RGB rows (for the host tool); false when
  // there are none.
  bool DisplayRgb(int32_t& width, int32_t& height, Bytes& rgb) const;

 private:
  std::array<Slot, 4> slots_;
  int current_ = 0;
  int pageCount_ = 1;
  bool multiPage_ = false;
  HWND framedWindow_ = nullptr;
  std::array<int32_t, 4> scrollX_{}, scrollY_{};
  int32_t displayWidth_ = 0, displayHeight_ = 0;
};

// The edge-preserving enlargement of 32-bit pixels (w x h, w words a row)
// by f: pixels whose luminance differs little from their neighbour's are
// repeated, others blended towards it. The result is ceil(w f) x ceil(h f).
bool EnlargePixels32(const uint8_t* pixels, int32_t w, int32_t h, double f, Bytes& out, int32_t& outW,
                     int32_t& outH);

}  // namespace zv::analyser
