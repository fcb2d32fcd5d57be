// Surfaces, palettes and devices of the printer-driver side of the graphics
// interface. Handles are numbers that are never reused, checked on every call.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/gdi/ddi_internal.h"
#include "platform/gdi/repeat.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZV_ERASE_AVX2 1
#endif

namespace zv::gdi {

namespace {

struct DdiSurface {
  SURFOBJ so{};
  std::vector<BYTE> bits;  // owned pixels (empty: the caller's, or a device surface)
  FLONG hooks = 0;
  bool banding = false;
};

struct DdiPalette {
  ULONG mode = 0;
  std::vector<ULONG> colors;
  FLONG masks[3] = {};
};

struct SurfaceTable {
  uintptr_t next = 1;
  std::map<uintptr_t, std::unique_ptr<DdiSurface>> surfaces;
  std::map<uintptr_t, std::unique_ptr<DdiPalette>> palettes;
  std::map<uintptr_t, std::unique_ptr<DdiDevice>> devices;
  ULONG uniq = 1;
};

SurfaceTable& Surfaces() {
  static SurfaceTable t;
  return t;
}

// Handle numbers are multiples of 16 plus a kind tag, so a handle of one kind
// never finds an object of another.
constexpr uintptr_t kSurfaceTag = 1, kPaletteTag = 2, kDeviceTag = 3;
uintptr_t NewId(uintptr_t tag) { return (Surfaces().next++ << 4) | tag; }

template <class M>
auto Find(M& map, const void* h) -> typename M::mapped_type::pointer {
  auto it = map.find(reinterpret_cast<uintptr_t>(h));
  return it == map.end() ? nullptr : it->second.get();
}

DdiSurface* FindSurface(HSURF h) { return Find(Surfaces().surfaces, h); }

HSURF AddSurface(std::unique_ptr<DdiSurface> s) {
  uintptr_t id = NewId(kSurfaceTag);
  s->so.hsurf = reinterpret_cast<HSURF>(id);
  s->so.iUniq = Surfaces().uniq++;
  Surfaces().surfaces.emplace(id, std::move(s));
  return reinterpret_cast<HSURF>(id);
}

}  // namespace

std::mutex& DdiLock() {
  static std::mutex m;
  return m;
}

HDEV NewDevice() {
  uintptr_t id = NewId(kDeviceTag);
  Surfaces().devices.emplace(id, std::make_unique<DdiDevice>());
  return reinterpret_cast<HDEV>(id);
}
DdiDevice* FindDevice(HDEV h) { return Find(Surfaces().devices, h); }
void RemoveDevice(HDEV h) { Surfaces().devices.erase(reinterpret_cast<uintptr_t>(h)); }

SURFOBJ* FindSurfaceObject(HSURF h) {
  DdiSurface* s = FindSurface(h);
  return s ? &s->so : nullptr;
}

}  // namespace zv::gdi

using namespace zv::gdi;

HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  if (sizl.cx <= 0 || sizl.cy <= 0 || zv::BitmapFormatBits(iFormatCompat) == 0)
    return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  std::lock_guard<std::mutex> g(DdiLock());
  auto s = std::make_unique<DdiSurface>();
  s->so.dhsurf = dhsurf;
  s->so.sizlBitmap = sizl;
  s->so.iBitmapFormat = iFormatCompat;
  s->so.iType = STYPE_DEVICE;
  return AddSurface(std::move(s));
}

HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  int bpp = zv::BitmapFormatBits(iFormat);
  if (sizl.cx <= 0 || sizl.cy <= 0 || bpp == 0 || lWidth < 0) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  if (uint64_t(sizl.cx) * uint64_t(sizl.cy) > kMaxSurfacePixels) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  uint64_t minRow = (uint64_t(sizl.cx) * bpp + 7) / 8;
  uint64_t row = lWidth ? uint64_t(lWidth) : (minRow + 3) & ~uint64_t(3);
  if (row < minRow) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  uint64_t size = row * uint64_t(sizl.cy);
  if (size > 0x7FFFFFFFu) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  auto s = std::make_unique<DdiSurface>();
  BYTE* bits = static_cast<BYTE*>(pvBits);
  if (!bits) {
    try {
      s->bits.assign(size_t(size), 0);
    } catch (const std::bad_alloc&) {
      return SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    }
    bits = s->bits.data();
  }
  SURFOBJ& so = s->so;
  so.sizlBitmap = sizl;
  so.cjBits = ULONG(size);
  so.pvBits = bits;
  if (fl & BMF_TOPDOWN) {
    so.pvScan0 = bits;
    so.lDelta = LONG(row);
  } else {
    so.pvScan0 = bits + size - row;
    so.lDelta = -LONG(row);
  }
  so.iBitmapFormat = iFormat;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = USHORT(fl & BMF_TOPDOWN);
  std::lock_guard<std::mutex> g(DdiLock());
  return reinterpret_cast<HBITMAP>(AddSurface(std::move(s)));
}

BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  std::lock_guard<std::mutex> g(DdiLock());
  DdiSurface* s = FindSurface(hsurf);
  DdiDevice* d = FindDevice(hdev);
  if (!s || !d) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  s->so.hdev = hdev;
  s->so.dhpdev = d->dhpdev;
  s->hooks = flHooks;
  return TRUE;
}

BOOL EngMarkBandingSurface(HSURF hsurf) {
  std::lock_guard<std::mutex> g(DdiLock());
  DdiSurface* s = FindSurface(hsurf);
  if (!s) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  s->banding = true;
  return TRUE;
}

BOOL EngDeleteSurface(HSURF hsurf) {
  std::lock_guard<std::mutex> g(DdiLock());
  if (!Surfaces().surfaces.erase(reinterpret_cast<uintptr_t>(hsurf))) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  return TRUE;
}

SURFOBJ* EngLockSurface(HSURF hsurf) {
  std::lock_guard<std::mutex> g(DdiLock());
  DdiSurface* s = FindSurface(hsurf);
  if (!s) return SetLastError(ERROR_INVALID_HANDLE), nullptr;
  return &s->so;
}

void EngUnlockSurface(SURFOBJ* /*pso*/) {}

namespace {

// Pixels x0 .. x1 - 1 of a row of a 1- or 4-bit surface set to `c`: the
// partial bytes at both ends bit by bit, the whole bytes between at once.
void EraseSubByteRow(BYTE* row, LONG x0, LONG x1, int bpp, ULONG c) {
  const int perByte = 8 / bpp;
  const BYTE mask = BYTE((1u << bpp) - 1);
  const BYTE value = BYTE(c & mask);
  auto put = [&](LONG x) {
    const int shift = 8 - bpp * (int(x % perByte) + 1);
    row[x / perByte] = BYTE((row[x / perByte] & ~(mask << shift)) | (value << shift));
  };
  LONG x = x0;
  for (; x < x1 && x % perByte; ++x) put(x);
  const LONG whole = (x1 - x) / perByte;
  if (whole > 0) {
    BYTE fill = 0;
    for (int i = 0; i < perByte; ++i) fill = BYTE(fill << bpp | value);
    std::memset(row + x / perByte, fill, size_t(whole));
    x += whole * perByte;
  }
  for (; x < x1; ++x) put(x);
}

// n bytes at `at` set to v. The library's fill takes a string store above
// a few KB (and the compiler one for a fill of a constant size), counted a
// byte or a word an instruction by an instruction profile and no faster
// here for a band's megabyte: a fill is 32-byte stores, four a step, where
// the processor has AVX2 (chosen at run time), else the library's fill in
// pieces of 2 KB, each of them vector stores.
void FillPieces(BYTE* at, BYTE v, size_t n) {
  constexpr size_t kPiece = 2048;
  while (n > 0) {
    const size_t k = std::min(n, kPiece);
    std::memset(at, v, k);
    at += k, n -= k;
  }
}

#if defined(ZV_ERASE_AVX2)
[[gnu::target("avx2")]] void FillAvx2(BYTE* at, BYTE v, size_t n) {
  const __m256i x = _mm256_set1_epi8(char(v));
  for (; n >= 128; at += 128, n -= 128) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), x);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 32), x);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 64), x);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 96), x);
  }
  for (; n >= 32; at += 32, n -= 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), x);
  std::memset(at, v, n);
}
#endif

void FillBytes(BYTE* at, BYTE v, size_t n) {
#if defined(ZV_ERASE_AVX2)
  static const auto fill = __builtin_cpu_supports("avx2") ? &FillAvx2 : &FillPieces;
#else
  static const auto fill = &FillPieces;
#endif
  fill(at, v, n);
}

}  // namespace

BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
  std::lock_guard<std::mutex> g(DdiLock());
  if (!pso || !prcl || !FindSurface(pso->hsurf) || FindSurfaceObject(pso->hsurf) != pso)
    return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  if (pso->iType != STYPE_BITMAP) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  int bpp = zv::BitmapFormatBits(pso->iBitmapFormat);
  LONG x0 = std::max<LONG>(0, prcl->left), y0 = std::max<LONG>(0, prcl->top);
  LONG x1 = std::min<LONG>(pso->sizlBitmap.cx, prcl->right), y1 = std::min<LONG>(pso->sizlBitmap.cy, prcl->bottom);
  if (x0 >= x1 || y0 >= y1) return TRUE;
  auto rowAt = [&](LONG y) { return static_cast<BYTE*>(pso->pvScan0) + ptrdiff_t(y) * pso->lDelta; };
  if (bpp < 8) {
    for (LONG y = y0; y < y1; ++y) EraseSubByteRow(rowAt(y), x0, x1, bpp, iColor);
    return TRUE;
  }
  // Whole bytes. Rows that follow one another in memory with nothing
  // between them (the span is the whole row and the row's stride) are one
  // block: it is filled at once, whatever the number of rows.
  const size_t bytes = size_t(bpp / 8);
  const size_t span = size_t(x1 - x0) * bytes;
  const bool contiguous = x0 == 0 && x1 == pso->sizlBitmap.cx &&
                          size_t(pso->lDelta < 0 ? -ptrdiff_t(pso->lDelta) : ptrdiff_t(pso->lDelta)) == span;
  const size_t rows = size_t(y1 - y0);
  // The block's lowest address: the first row top-down, the last bottom-up.
  BYTE* lowest = rowAt(pso->lDelta < 0 ? y1 - 1 : y0);
  const BYTE pixel[4] = {BYTE(iColor), BYTE(iColor >> 8), BYTE(iColor >> 16), BYTE(iColor >> 24)};
  // A pixel whose bytes are all one value (white, black, any grey level) is
  // a fill of that byte.
  const bool oneByte = std::all_of(pixel, pixel + bytes, [&](BYTE v) { return v == pixel[0]; });
  if (oneByte) {
    if (contiguous) {
      FillBytes(lowest, pixel[0], span * rows);
    } else {
      for (LONG y = y0; y < y1; ++y) FillBytes(rowAt(y) + size_t(x0) * bytes, pixel[0], span);
    }
    return TRUE;
  }
  // Else the first row's span is written once, a pixel and then doubling
  // copies of what is written (over the whole block when the rows are
  // contiguous: a row's length is a whole number of pixels), and copied to
  // the other rows.
  BYTE* first = contiguous ? lowest : rowAt(y0) + size_t(x0) * bytes;
  const size_t length = contiguous ? span * rows : span;
  std::memcpy(first, pixel, bytes);
  RepeatStart(first, bytes, length);
  if (contiguous) return TRUE;
  for (LONG y = y0 + 1; y < y1; ++y) std::memcpy(rowAt(y) + size_t(x0) * bytes, first, span);
  return TRUE;
}

HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen, FLONG flBlue) {
  if (iMode != PAL_INDEXED && iMode != PAL_BITFIELDS && iMode != PAL_RGB && iMode != PAL_BGR)
    return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  if (iMode == PAL_INDEXED && (cColors == 0 || cColors > 65536)) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  auto p = std::make_unique<DdiPalette>();
  p->mode = iMode;
  if (iMode == PAL_INDEXED) {
    p->colors.assign(cColors, 0);
    if (pulColors) std::memcpy(p->colors.data(), pulColors, cColors * sizeof(ULONG));
  }
  p->masks[0] = flRed;
  p->masks[1] = flGreen;
  p->masks[2] = flBlue;
  std::lock_guard<std::mutex> g(DdiLock());
  uintptr_t id = NewId(kPaletteTag);
  Surfaces().palettes.emplace(id, std::move(p));
  return reinterpret_cast<HPALETTE>(id);
}

BOOL EngDeletePalette(HPALETTE hpal) {
  std::lock_guard<std::mutex> g(DdiLock());
  if (!Surfaces().palettes.erase(reinterpret_cast<uintptr_t>(hpal))) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  return TRUE;
}

namespace zv {
bool SurfaceState(HSURF surface, FLONG* hooks, bool* banding) {
  std::lock_guard<std::mutex> g(gdi::DdiLock());
  gdi::DdiSurface* s = gdi::FindSurface(surface);
  if (!s) return false;
  if (hooks) *hooks = s->hooks;
  if (banding) *banding = s->banding;
  return true;
}
int LiveDdiObjects() {
  std::lock_guard<std::mutex> g(gdi::DdiLock());
  return int(gdi::Surfaces().surfaces.size() + gdi::Surfaces().palettes.size());
}
}  // namespace zv
