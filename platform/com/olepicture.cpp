// The OLE picture loader over the graphics interface's decoders.
#include "platform/com/olepicture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/picturefile.h"
#include "platform/gdi/printblt.h"

namespace {

// pixels at perMetre pixels per metre in 0.01 mm; 96 dots per inch for a
// resolution of 0 or less.
LONG Himetric(int64_t pixels, int64_t perMetre) {
  // One inch is 2540 units, so 96 pixels without a stated resolution give 2540; the 48 rounds to
  // nearest.
  if (perMetre <= 0) return LONG((pixels * 2540 + 48) / 96);
  // Rounds to nearest: 100 pixels at 3780 per metre give 10001890 / 3780 = 2646. The lower clamp
  // below matters because Render divides by these sizes, and a tiny picture at a very high
  // resolution would otherwise round to 0.
  const int64_t v = (pixels * 100000 + perMetre / 2) / perMetre;
  return LONG(v < 1 ? 1 : v > INT32_MAX ? INT32_MAX : v);
}

// v * n / d rounded half away from zero, in 64 bits.
int64_t MulDiv64(int64_t v, int64_t n, int64_t d) {
  const int64_t p = v * n;
  // Integer division truncates toward zero, so a negative product needs the half subtracted: -5 *
  // 1 / 2 becomes -6 / 2 = -3, mirroring 5 * 1 / 2 = 3.
  return (p >= 0 ? p + d / 2 : p - d / 2) / d;
}

// What both decoders hand to PictureOfBytes. Width and height are positive even for a top-down
// bitmap; a resolution left at 0 makes Himetric assume 96 dots per inch.
struct Decoded {
  std::vector<BYTE> packed;  // header, table, rows (what BitmapFromDib reads)
  int64_t width = 0, height = 0, perMetreX = 0, perMetreY = 0;
};

bool StatedSizeFits(int64_t w, int64_t h) {
  // The signs are tested first, since the casts would turn negative sizes into huge unsigned ones.
  // The product is taken in 64 bits so that two large 32-bit sizes cannot wrap below the limit.
  return w > 0 && h > 0 && uint64_t(w) * uint64_t(h) <= kMaxOlePicturePixels;
}

// A bitmap file's header, table and rows as one packed DIB; a core header
// becomes an information header with four-byte entries.
bool DecodeBitmapFile(const BYTE* b, size_t size, Decoded* out) {
  // A 14-byte file header plus the smallest information header, 12 bytes. This also keeps size -
  // 14 below from wrapping.
  if (size < 14 + 12) return false;
  const uint32_t offBits = zv::le::get32(b, 10);
  const BYTE* info = b + 14;
  const uint32_t hdr = zv::le::get32(info, 0);
  // The sum is widened to 64 bits because a header size near 2^32 would wrap and pass.
  if (offBits > size || offBits < 14 + uint64_t(hdr) || hdr > size - 14) return false;
  if (hdr == 12) {
    const int64_t w = zv::le::get16(info, 4), h = zv::le::get16(info, 6);
    const int bits = zv::le::get16(info, 10);
    if (zv::le::get16(info, 8) != 1 || !StatedSizeFits(w, h)) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
    // An 8-bit core bitmap has 256 entries of 3 bytes, so its rows can start no earlier than 14 +
    // 12 + 768 = 794.
    const uint32_t entries = bits <= 8 ? 1u << bits : 0;
    if (14 + 12 + uint64_t(entries) * 3 > offBits) return false;
    // The zero fill supplies what a core header lacks: no compression, no resolution, a colour
    // count of 0 (the full table) and the fourth byte of each entry.
    out->packed.assign(40 + size_t(entries) * 4, 0);
    BYTE* p = out->packed.data();
    zv::le::put32(p, 0, 40);
    zv::le::put32(p, 4, uint32_t(w));
    zv::le::put32(p, 8, uint32_t(h));
    zv::le::put16(p, 12, 1);
    zv::le::put16(p, 14, uint16_t(bits));
    for (uint32_t i = 0; i < entries; ++i) std::memcpy(p + 40 + i * 4, info + 12 + i * 3, 3);
    out->packed.insert(out->packed.end(), b + offBits, b + size);
    out->width = w, out->height = h;
    return true;
  }
  if (hdr < 40 || size < 14 + 40) return false;
  const int64_t w = zv::le::geti32(info, 4), h = zv::le::geti32(info, 8);
  // A negative height marks top-down rows. The packed header keeps the sign, while the size check
  // and out->height use the magnitude.
  if (h == INT32_MIN || !StatedSizeFits(w, h < 0 ? -h : h)) return false;
  const int bits = zv::le::get16(info, 14);
  const uint32_t used = zv::le::get32(info, 32);
  // A table stating more entries than its bit count has keeps the first
  // ones (the picture still draws).
  uint64_t stated = used, kept = used;
  if (bits <= 8) {
    // A count of 0 means the full table. With 8 bits and 300 stated entries, stated is 300 and
    // kept is 256.
    stated = used ? used : uint64_t{1} << bits;
    kept = std::min<uint64_t>(stated, uint64_t{1} << bits);
  }
  // Checked with the stated count, because all those entries lie before the rows in the file. As
  // offBits is within the file, the copy below stays inside the buffer too.
  if (14 + uint64_t(hdr) + stated * 4 > offBits) return false;
  out->packed.assign(info, info + hdr + kept * 4);
  // The count must match the entries copied, or a reader would look for the rows too far on: 44 *
  // 4 = 176 bytes in the 300-entry case.
  if (kept != stated) zv::le::put32(out->packed.data(), 32, uint32_t(kept));
  out->packed.insert(out->packed.end(), b + offBits, b + size);
  out->width = w, out->height = h < 0 ? -h : h;
  out->perMetreX = zv::le::geti32(info, 24);
  out->perMetreY = zv::le::geti32(info, 28);
  return true;
}

// PNG, JPEG, GIF and icon files through the picture reader (which checks
// the stated size before it decodes).
bool DecodeOtherFile(const BYTE* b, size_t size, Decoded* out) {
  zv::DibImage image;
  std::string error;
  if (!zv::ReadImageBytes(std::string(reinterpret_cast<const char*>(b), size), &image, &error)) return false;
  // Applies this loader's own pixel limit to the decoded size, whatever the reader accepted.
  if (!StatedSizeFits(image.width, image.height)) return false;
  out->packed.assign(image.info.begin(), image.info.end());
  out->packed.insert(out->packed.end(), image.bits.begin(), image.bits.end());
  out->width = image.width, out->height = image.height;
  const BITMAPINFOHEADER* h = &image.Info()->bmiHeader;
  out->perMetreX = h->biXPelsPerMeter, out->perMetreY = h->biYPelsPerMeter;
  return true;
}

// Owns its bitmap from construction to the last Release. The HIMETRIC sizes are fixed at creation
// and must not be zero, as Render divides by them.
class BitmapPicture : public zv::ComObject<IPicture> {
 public:
  BitmapPicture(HBITMAP bitmap, int64_t w, int64_t h, LONG hmWidth, LONG hmHeight)
      : bitmap_(bitmap), width_(w), height_(h), hmWidth_(hmWidth), hmHeight_(hmHeight) {}
  // A handle obtained from get_Handle is borrowed and ends here with the picture.
  ~BitmapPicture() override { DeleteObject(bitmap_); }

  HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* handle) override {
    if (!handle) return E_POINTER;
    // The interface's handles are small numbers; one that would not fit the
    // 32-bit handle is not handed out cut.
    const uintptr_t value = reinterpret_cast<uintptr_t>(bitmap_);
    *handle = OLE_HANDLE(value);
    return value == uintptr_t(*handle) ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_Type(SHORT* type) override {
    if (!type) return E_POINTER;
    *type = PICTYPE_BITMAP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* width) override {
    if (!width) return E_POINTER;
    *width = hmWidth_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* height) override {
    if (!height) return E_POINTER;
    *height = hmHeight_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                                   OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc,
                                   LPCRECT) override {
    if (!hdc || cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0) return E_INVALIDARG;
    // Source columns from the left, rows from the top; HIMETRIC y runs up
    // from the bottom edge.
    const int64_t left = MulDiv64(xSrc, width_, hmWidth_);
    // Added in 64 bits, since two LONGs can overflow. Scaling each edge rather than the extent
    // lets adjoining source strips meet without a gap.
    const int64_t right = MulDiv64(int64_t{xSrc} + cxSrc, width_, hmWidth_);
    // For 100 rows and a height of 2646, ySrc = 2646 with cySrc = -2646 gives top 0 and bottom
    // 100, an upright copy. ySrc = 0 with cySrc = 2646 gives 100 and 0, a negative extent that
    // flips the picture.
    const int64_t top = height_ - MulDiv64(ySrc, height_, hmHeight_);
    const int64_t bottom = height_ - MulDiv64(int64_t{ySrc} + cySrc, height_, hmHeight_);
    auto inside = [](int64_t v, int64_t most) { return v >= 0 && v <= most; };
    // Edges may equal the full size because they lie between pixels. A nonzero extent can still
    // round to no pixels: 10 units of 2646 across 100 columns give 0.
    if (!inside(left, width_) || !inside(right, width_) || !inside(top, height_) || !inside(bottom, height_) ||
        left == right || top == bottom)
      return E_INVALIDARG;
    HDC from = CreateCompatibleDC(hdc);
    if (!from) return E_FAIL;
    HGDIOBJ old = SelectObject(from, bitmap_);
    const BOOL ok = old && StretchBlt(hdc, x, y, cx, cy, from, int(left), int(top), int(right - left),
                                      int(bottom - top), SRCCOPY);
    // The bitmap has to leave the DC before the DC goes, so that later calls can select it and the
    // destructor can delete it.
    if (old) SelectObject(from, old);
    DeleteDC(from);
    return ok ? S_OK : E_FAIL;
  }

 private:
  HBITMAP bitmap_;
  int64_t width_, height_;
  LONG hmWidth_, hmHeight_;
};

HRESULT PictureOfBytes(const BYTE* b, size_t size, REFIID riid, LPVOID* out) {
  Decoded d;
  const bool bmp = size >= 2 && b[0] == 'B' && b[1] == 'M';
  if (!(bmp ? DecodeBitmapFile(b, size, &d) : DecodeOtherFile(b, size, &d))) return CTL_E_INVALIDPICTURE;
  HBITMAP bitmap = zv::BitmapFromDib(d.packed.data(), d.packed.size());
  if (!bitmap) return CTL_E_INVALIDPICTURE;
  auto* picture = new (std::nothrow)
      BitmapPicture(bitmap, d.width, d.height, Himetric(d.width, d.perMetreX), Himetric(d.height, d.perMetreY));
  // No picture was built to take ownership, so the bitmap is still this function's to delete.
  if (!picture) {
    DeleteObject(bitmap);
    return E_OUTOFMEMORY;
  }
  const HRESULT hr = picture->QueryInterface(riid, out);
  // Drops the creator's reference. After a successful QueryInterface the caller holds the only
  // one; after a failed one this destroys the picture and its bitmap.
  picture->Release();
  return hr;
}

}  // namespace

HRESULT zv::ReadPictureFileBytes(const char16_t* path, std::vector<BYTE>* out) {
  out->clear();
  if (!path || !*path) return CTL_E_FILENOTFOUND;
  const std::filesystem::path host = zv::MapPath(std::u16string_view(path));
  if (host.empty()) return CTL_E_FILENOTFOUND;
  // Not following a link and not waiting on a pipe's writer.
  const int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // A link as the last path component fails the open with ELOOP and so reports an access error,
  // not a missing file.
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? CTL_E_FILENOTFOUND : CTL_E_PATHFILEACCESSERROR;
  struct stat st {};
  // Examines the open descriptor rather than the path, so the file checked is the file read.
  // Directories and pipes that opened are turned away here.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
            uint64_t(st.st_size) <= kMaxOlePictureFileBytes;
  if (ok) {
    out->resize(size_t(st.st_size));
    size_t done = 0;
    while (done < out->size()) {
      const ssize_t n = ::read(fd, out->data() + done, out->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    // A file that shrank after fstat ends the loop early and fails; bytes appended since then are
    // not read.
    ok = done == out->size();
  }
  ::close(fd);
  if (!ok) {
    out->clear();
    return CTL_E_PATHFILEACCESSERROR;
  }
  return S_OK;
}

HRESULT OleLoadPicturePath(LPOLESTR path, LPUNKNOWN, DWORD, OLE_COLOR, REFIID riid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!path) return E_POINTER;
  std::vector<BYTE> bytes;
  const HRESULT hr = zv::ReadPictureFileBytes(path, &bytes);
  if (FAILED(hr)) return hr;
  return PictureOfBytes(bytes.data(), bytes.size(), riid, out);
}

HRESULT OleLoadPicture(LPSTREAM stream, LONG size, BOOL, REFIID riid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!stream || size < 0) return E_POINTER;
  // Size 0 means read to the end of the stream. The one byte beyond the limit lets the check after
  // the loop tell an oversized stream from one exactly at the limit.
  const size_t want = size == 0 ? kMaxOlePictureFileBytes + 1 : size_t(size);
  if (want > kMaxOlePictureFileBytes + 1) return CTL_E_INVALIDPICTURE;
  std::vector<BYTE> bytes;
  BYTE piece[65536];
  while (bytes.size() < want) {
    ULONG got = 0;
    // A size of 100000 is asked for as 65536 and then 34464, never past the stated size, so data
    // following the picture stays in the stream.
    const ULONG ask = ULONG(std::min(sizeof piece, want - bytes.size()));
    const HRESULT hr = stream->Read(piece, ask, &got);
    if (FAILED(hr)) return hr;
    if (got == 0) break;
    bytes.insert(bytes.end(), piece, piece + got);
  }
  // A stream that ends before its stated size is refused instead of being decoded in part.
  if (bytes.size() > kMaxOlePictureFileBytes || (size != 0 && bytes.size() != size_t(size)))
    return CTL_E_INVALIDPICTURE;
  return PictureOfBytes(bytes.data(), bytes.size(), riid, out);
}
