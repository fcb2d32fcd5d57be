// Pictures from BMP and icon files (read here), PNG files (libpng), JPEG
// files (libjpeg-turbo) and GIF files (giflib) as device-independent
// bitmaps.
#include "platform/gdi/picturefile.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace zv {

namespace {

constexpr int kMostSide = 16384;
constexpr uint64_t kMostPixels = uint64_t(1) << 26;
constexpr uintmax_t kLargestFile = 256u << 20;

size_t Stride(int width, int depth) { return ((size_t(width) * size_t(depth) + 31) / 32) * 4; }

uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// A DIB of the size and depth, rows zeroed, with `colours` table entries.
void Start(DibImage* out, int w, int h, int depth, bool topDown, const std::vector<RGBQUAD>& colours) {
  out->width = w;
  out->height = h;
  out->depth = depth;
  out->topDown = topDown;
  out->info.assign(sizeof(BITMAPINFOHEADER) + colours.size() * sizeof(RGBQUAD), 0);
  BITMAPINFOHEADER hdr{};
  hdr.biSize = sizeof(BITMAPINFOHEADER);
  hdr.biWidth = w;
  hdr.biHeight = topDown ? -h : h;
  hdr.biPlanes = 1;
  hdr.biBitCount = WORD(depth);
  hdr.biCompression = BI_RGB;
  hdr.biSizeImage = DWORD(Stride(w, depth) * size_t(h));
  hdr.biClrUsed = DWORD(colours.size());
  std::memcpy(out->info.data(), &hdr, sizeof hdr);
  if (!colours.empty()) std::memcpy(out->info.data() + sizeof hdr, colours.data(), colours.size() * sizeof(RGBQUAD));
  out->bits.assign(Stride(w, depth) * size_t(h), 0);
}

// The resolution the file states, in pixels per metre (0: none).
void SetResolution(DibImage* out, int64_t perMetreX, int64_t perMetreY) {
  auto held = [](int64_t v) { return LONG(v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : v); };
  auto* hdr = reinterpret_cast<BITMAPINFOHEADER*>(out->info.data());
  hdr->biXPelsPerMeter = held(perMetreX);
  hdr->biYPelsPerMeter = held(perMetreY);
}

bool SizeFits(uint64_t w, uint64_t h, std::string* error, const char* kind) {
  if (w < 1 || h < 1 || w > kMostSide || h > kMostSide || w * h > kMostPixels) {
    *error = std::string(kind) + ": a picture of " + std::to_string(w) + " x " + std::to_string(h) +
             " pixels (at most " + std::to_string(kMostSide) + " a side and " + std::to_string(kMostPixels) +
             " pixels)";
    return false;
  }
  return true;
}

std::vector<RGBQUAD> Greys(int levels) {
  std::vector<RGBQUAD> t;
  for (int i = 0; i < levels; ++i) {
    const BYTE v = BYTE(i * 255 / (levels - 1));
    t.push_back(RGBQUAD{v, v, v, 0});
  }
  return t;
}

bool ReadBmp(const std::string& b, DibImage* out, std::string* error) {
  if (b.size() < 14 + 40) return *error = "BMP: the file ends inside its headers", false;
  const uint32_t offBits = Le32(b, 10), hdrSize = Le32(b, 14);
  if (hdrSize < 40 || hdrSize > 256 || 14 + uint64_t(hdrSize) > b.size())
    return *error = "BMP: a header of " + std::to_string(hdrSize) + " bytes (40 to 256 are read)", false;
  const int32_t w = int32_t(Le32(b, 18)), h = int32_t(Le32(b, 22));
  const uint16_t planes = Le16(b, 26), depth = Le16(b, 28);
  const uint32_t compression = Le32(b, 30), used = Le32(b, 46);
  if (planes != 1) return *error = "BMP: " + std::to_string(planes) + " planes", false;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24)
    return *error = "BMP: " + std::to_string(depth) + " bits a pixel (1, 4, 8 or 24 are read)", false;
  if (compression != 0) return *error = "BMP: compressed (only uncompressed files are read)", false;
  if (h == INT32_MIN) return *error = "BMP: a bad height", false;
  const bool topDown = h < 0;
  const int64_t height = topDown ? -int64_t(h) : h;
  if (!SizeFits(uint64_t(std::max(0, w)), uint64_t(height), error, "BMP")) return false;
  const uint32_t most = depth <= 8 ? 1u << depth : 0;
  const uint32_t colours = depth <= 8 ? (used ? used : most) : 0;
  if (colours > most) return *error = "BMP: a colour table of " + std::to_string(colours) + " entries", false;
  const uint64_t tableAt = 14 + uint64_t(hdrSize);
  if (tableAt + uint64_t(colours) * 4 > b.size()) return *error = "BMP: the file ends inside its colour table", false;
  std::vector<RGBQUAD> table(colours);
  for (uint32_t i = 0; i < colours; ++i) {
    const size_t at = size_t(tableAt + i * 4);
    table[i] = RGBQUAD{BYTE(b[at]), BYTE(b[at + 1]), BYTE(b[at + 2]), 0};
  }
  if (offBits < tableAt + uint64_t(colours) * 4 || uint64_t(offBits) + Stride(w, depth) * uint64_t(height) > b.size())
    return *error = "BMP: the pixel rows do not fit in the file", false;
  Start(out, w, int(height), depth, topDown, table);
  SetResolution(out, int32_t(Le32(b, 38)), int32_t(Le32(b, 42)));
  std::memcpy(out->bits.data(), b.data() + offBits, out->bits.size());
  return true;
}

struct PngRead {
  std::string error;
  const std::string* bytes = nullptr;
  size_t at = 0;
};

void PngError(png_structp p, png_const_charp message) {
  static_cast<PngRead*>(png_get_error_ptr(p))->error = message;
  png_longjmp(p, 1);
}
void PngWarning(png_structp, png_const_charp) {}
void PngData(png_structp p, png_bytep data, png_size_t n) {
  auto* r = static_cast<PngRead*>(png_get_io_ptr(p));
  if (r->bytes->size() - r->at < n) png_error(p, "the file ends early");
  std::memcpy(data, r->bytes->data() + r->at, n);
  r->at += n;
}

bool ReadPng(const std::string& b, DibImage* out, std::string* error) {
  PngRead state;
  state.bytes = &b;
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngWarning);
  if (!p) return *error = "PNG: out of memory", false;
  png_infop info = png_create_info_struct(p);
  // Every object with a destructor is made before the jump point: a jump
  // back from the library skips the destructors of those made after it.
  std::vector<png_bytep> rows;
  std::vector<uint8_t> pixels;
  std::vector<RGBQUAD> table;
  if (!info || setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, info ? &info : nullptr, nullptr);
    *error = "PNG: " + (state.error.empty() ? std::string("out of memory") : state.error);
    return false;
  }
  png_set_read_fn(p, &state, PngData);
  png_set_user_limits(p, kMostSide, kMostSide);
  // The library reads the text, profile and other variable chunks into a
  // cleared buffer of their stated length before it reads them, so a few
  // bytes stating gigabytes would take gigabytes. Nothing here uses those
  // chunks: they are passed over as unknown ones are, read in small pieces
  // and dropped.
  static const png_byte kPassedOver[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0pCAL\0sCAL\0eXIf";
  png_set_keep_unknown_chunks(p, PNG_HANDLE_CHUNK_NEVER, kPassedOver, int(sizeof kPassedOver / 5));
  png_read_info(p, info);
  const png_uint_32 w = png_get_image_width(p, info), h = png_get_image_height(p, info);
  if (!SizeFits(w, h, error, "PNG")) {
    png_destroy_read_struct(&p, &info, nullptr);
    return false;
  }
  // Deflate packs at most 1032 bytes into one: a picture that the file
  // cannot hold is refused before its rows are made.
  const uint64_t rawRow = (uint64_t(w) * png_get_channels(p, info) * png_get_bit_depth(p, info) + 7) / 8 + 1;
  if (rawRow * h > uint64_t(b.size()) * 1032 + 65536) {
    png_destroy_read_struct(&p, &info, nullptr);
    *error = "PNG: a picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels in a file of " +
             std::to_string(b.size()) + " bytes";
    return false;
  }
  const int type = png_get_color_type(p, info), bits = png_get_bit_depth(p, info);
  int depth = 24;
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int n = 0;
    png_get_PLTE(p, info, &palette, &n);
    for (int i = 0; i < n; ++i) table.push_back(RGBQUAD{palette[i].blue, palette[i].green, palette[i].red, 0});
    depth = bits == 1 ? 1 : bits <= 4 ? 4 : 8;
    if (bits == 2) png_set_packing(p);  // one index a byte, packed again below
  } else if (type == PNG_COLOR_TYPE_GRAY) {
    depth = bits == 1 ? 1 : bits <= 4 ? 4 : 8;
    table = Greys(bits == 1 ? 2 : bits <= 4 ? (1 << bits) : 256);
    if (bits == 16) png_set_strip_16(p);
    if (bits == 2) png_set_packing(p);
  } else {
    // Colour, grey with alpha: 8-bit blue-green-red over white.
    if (bits == 16) png_set_strip_16(p);
    if (type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(p);
    png_set_bgr(p);
  }
  // A palette or grey file's transparency is dropped (the picture stays indexed).
  const bool alpha = type == PNG_COLOR_TYPE_RGB_ALPHA || type == PNG_COLOR_TYPE_GRAY_ALPHA;
  png_set_interlace_handling(p);
  png_read_update_info(p, info);
  const size_t rowBytes = png_get_rowbytes(p, info);
  pixels.resize(rowBytes * h);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + size_t(y) * rowBytes;
  png_read_image(p, rows.data());
  png_read_end(p, nullptr);
  png_uint_32 perMetreX = 0, perMetreY = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  if (!png_get_pHYs(p, info, &perMetreX, &perMetreY, &unit) || unit != PNG_RESOLUTION_METER)
    perMetreX = perMetreY = 0;
  png_destroy_read_struct(&p, &info, nullptr);

  Start(out, int(w), int(h), depth, true, table);
  SetResolution(out, perMetreX, perMetreY);
  const size_t stride = Stride(int(w), depth);
  for (png_uint_32 y = 0; y < h; ++y) {
    const uint8_t* src = rows[y];
    uint8_t* dst = out->bits.data() + size_t(y) * stride;
    if (depth == 24) {
      for (png_uint_32 x = 0; x < w; ++x) {
        if (alpha) {
          const unsigned a = src[x * 4 + 3];
          for (int k = 0; k < 3; ++k) dst[x * 3 + k] = uint8_t((src[x * 4 + k] * a + 255 * (255 - a) + 127) / 255);
        } else {
          std::memcpy(dst + x * 3, src + x * 3, 3);
        }
      }
    } else if (bits == 2) {
      for (png_uint_32 x = 0; x < w; ++x) dst[x / 2] |= uint8_t((src[x] & 0x0F) << ((x & 1) ? 0 : 4));
    } else {
      std::memcpy(dst, src, std::min(stride, rowBytes));
    }
  }
  return true;
}

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegExit(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegError*>(c->err);
  (*c->err->format_message)(c, e->message);
  longjmp(e->jump, 1);
}
// The library mends a file that ends early or has damaged data with grey
// rows, warning (level -1): such a file is refused at the first warning
// rather than printed mended (and a damaged file is not decoded to its
// end). Trace messages are dropped.
void JpegWarning(j_common_ptr c, int level) {
  if (level >= 0) return;
  auto* e = reinterpret_cast<JpegError*>(c->err);
  std::snprintf(e->message, sizeof e->message, "the file ends early or its data are damaged");
  longjmp(e->jump, 1);
}

bool ReadJpeg(const std::string& b, DibImage* out, std::string* error) {
  jpeg_decompress_struct d{};
  JpegError e{};
  d.err = jpeg_std_error(&e.mgr);
  e.mgr.error_exit = JpegExit;
  e.mgr.emit_message = JpegWarning;
  if (setjmp(e.jump)) {
    jpeg_destroy_decompress(&d);
    *error = std::string("JPEG: ") + e.message;
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(b.data()), static_cast<unsigned long>(b.size()));
  jpeg_read_header(&d, TRUE);
  if (d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&d);
    return *error = "JPEG: a CMYK picture (grey and colour pictures are read)", false;
  }
  if (!SizeFits(d.image_width, d.image_height, error, "JPEG")) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  // Even a plain picture takes a byte for some hundred pixels: a header
  // that promises far more than its file can hold is refused before decoding.
  if (uint64_t(d.image_width) * d.image_height > uint64_t(b.size()) * 1024 + 65536) {
    *error = "JPEG: a picture of " + std::to_string(d.image_width) + " x " + std::to_string(d.image_height) +
             " pixels in a file of " + std::to_string(b.size()) + " bytes";
    jpeg_destroy_decompress(&d);
    return false;
  }
  const bool grey = d.num_components == 1;
  d.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  const int w = int(d.output_width), h = int(d.output_height), depth = grey ? 8 : 24;
  Start(out, w, h, depth, true, grey ? Greys(256) : std::vector<RGBQUAD>{});
  // The JFIF density: per inch (1) or per centimetre (2); 0 states only the
  // aspect ratio.
  if (d.saw_JFIF_marker && (d.density_unit == 1 || d.density_unit == 2)) {
    const int64_t scale = d.density_unit == 1 ? 10000 : 100;
    const int64_t per = d.density_unit == 1 ? 254 : 1;
    SetResolution(out, (d.X_density * scale + per / 2) / per, (d.Y_density * scale + per / 2) / per);
  }
  const size_t stride = Stride(w, depth);
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = out->bits.data() + size_t(d.output_scanline) * stride;
    jpeg_read_scanlines(&d, &r, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}


// An icon file: the image nearest the system's icon size (32 x 32), then
// the deepest, as a picture loader shows an icon. An image stored as a PNG
// is read as one; a DIB image (1, 4, 8, 24 or 32 bits, its height doubled
// for the AND mask) becomes a 24-bit DIB, bottom-up as stored, with the
// mask's transparent pixels (and a 32-bit image's alpha, where it has any)
// laid over white.
bool ReadIcon(const std::string& b, DibImage* out, std::string* error) {
  const size_t count = Le16(b, 4);
  if (count == 0 || b.size() < 6 + 16 * count) return *error = "icon: the file ends inside its directory", false;
  size_t best = 0;
  int64_t bestDiff = 0;
  int bestDepth = -1;
  for (size_t i = 0; i < count; ++i) {
    const size_t e = 6 + 16 * i;
    const int w = uint8_t(b[e]) ? uint8_t(b[e]) : 256, h = uint8_t(b[e + 1]) ? uint8_t(b[e + 1]) : 256;
    const int64_t diff = std::abs(w - 32) + std::abs(h - 32);
    const int depth = Le16(b, e + 6);
    if (bestDepth < 0 || diff < bestDiff || (diff == bestDiff && depth > bestDepth)) best = e, bestDiff = diff, bestDepth = depth;
  }
  const uint32_t size = Le32(b, best + 8), at = Le32(b, best + 12);
  if (at > b.size() || size > b.size() - at) return *error = "icon: its image lies past the end of the file", false;
  const std::string img = b.substr(at, size);
  if (img.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(img.data()), 0, 8) == 0)
    return ReadPng(img, out, error);
  if (img.size() < 40) return *error = "icon: the image ends inside its header", false;
  const uint32_t hdr = Le32(img, 0);
  const int32_t w = int32_t(Le32(img, 4)), h2 = int32_t(Le32(img, 8));
  const uint16_t depth = Le16(img, 14);
  const uint32_t compression = Le32(img, 16), used = Le32(img, 32);
  if (hdr < 40 || hdr > img.size()) return *error = "icon: an image header of " + std::to_string(hdr) + " bytes", false;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32)
    return *error = "icon: " + std::to_string(depth) + " bits a pixel (1, 4, 8, 24 or 32 are read)", false;
  if (compression != 0) return *error = "icon: a compressed image", false;
  if (w <= 0 || h2 <= 0 || h2 % 2) return *error = "icon: an image of a bad size", false;
  const int h = h2 / 2;
  if (!SizeFits(uint64_t(w), uint64_t(h), error, "icon")) return false;
  const uint64_t most = depth <= 8 ? 1u << depth : 0;
  const uint64_t colours = depth <= 8 ? (used ? used : most) : 0;
  if (colours > most) return *error = "icon: a colour table of " + std::to_string(colours) + " entries", false;
  const uint64_t xorStride = Stride(w, depth), andStride = Stride(w, 1);
  const uint64_t bitsAt = hdr + colours * 4, andAt = bitsAt + xorStride * uint64_t(h);
  if (andAt + andStride * uint64_t(h) > img.size()) return *error = "icon: the image's rows do not fit in the file", false;
  const auto* p = reinterpret_cast<const uint8_t*>(img.data());
  bool anyAlpha = false;
  if (depth == 32)
    for (uint64_t i = 3; i < xorStride * uint64_t(h) && !anyAlpha; i += 4) anyAlpha = p[bitsAt + i] != 0;
  Start(out, w, h, 24, false, {});
  const size_t stride = Stride(w, 24);
  for (int r = 0; r < h; ++r) {
    const uint8_t* src = p + bitsAt + uint64_t(r) * xorStride;
    const uint8_t* mask = p + andAt + uint64_t(r) * andStride;
    uint8_t* dst = out->bits.data() + size_t(r) * stride;
    for (int x = 0; x < w; ++x) {
      uint8_t c[3];
      unsigned alpha = 255;
      if (depth >= 24) {
        std::memcpy(c, src + size_t(x) * (depth / 8), 3);
        if (anyAlpha) alpha = src[size_t(x) * 4 + 3];
      } else {
        const unsigned i = depth == 8   ? src[x]
                           : depth == 4 ? (src[x / 2] >> ((x & 1) ? 0 : 4)) & 15u
                                        : (src[x / 8] >> (7 - x % 8)) & 1u;
        const uint8_t* q = i < colours ? p + hdr + size_t(i) * 4 : p + hdr;
        std::memcpy(c, q, 3);
      }
      if (!anyAlpha && ((mask[x / 8] >> (7 - x % 8)) & 1u)) alpha = 0;
      for (int k = 0; k < 3; ++k) dst[x * 3 + k] = uint8_t((c[k] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
  }
  return true;
}

// A GIF file's bytes handed to giflib piece by piece.
struct GifSource {
  const std::string* bytes;
  size_t at = 0;
};
int GifRead(GifFileType* f, GifByteType* to, int n) {
  auto* src = static_cast<GifSource*>(f->UserData);
  if (n <= 0) return 0;
  const size_t take = std::min(size_t(n), src->bytes->size() - src->at);
  std::memcpy(to, src->bytes->data() + src->at, take);
  src->at += take;
  return int(take);
}

struct GifCloser {
  GifFileType* f;
  ~GifCloser() {
    int e = 0;
    if (f) DGifCloseFile(f, &e);
  }
};

// The first image of a GIF file on its logical screen (the image's own size
// when the screen does not hold it): an 8-bit DIB with the image's colour
// map (local, else global) and, where the image does not cover the screen,
// the screen's background entry; the transparent entry of the image's
// graphic control becomes white (the picture laid over white, as PNG alpha).
bool ReadGif(const std::string& b, DibImage* out, std::string* error) {
  GifSource src{&b};
  int code = 0;
  GifCloser gif{DGifOpen(&src, GifRead, &code)};
  auto fail = [&](const char* what) {
    const int e = gif.f ? gif.f->Error : code;
    const char* why = GifErrorString(e);
    *error = std::string("GIF: ") + what + (why ? std::string(": ") + why : std::string());
    return false;
  };
  if (!gif.f) return fail("the header cannot be read");
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.f, &type) == GIF_ERROR) return fail("cut short or damaged");
    if (type == TERMINATE_RECORD_TYPE) return *error = "GIF: a file without an image", false;
    if (type == EXTENSION_RECORD_TYPE) {
      int kind = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.f, &kind, &block) == GIF_ERROR) return fail("a damaged extension");
      GraphicsControlBlock gcb{};
      if (kind == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 &&
          DGifExtensionToGCB(size_t(block[0]), block + 1, &gcb) == GIF_OK)
        transparent = gcb.TransparentColor;
      while (block) {
        if (DGifGetExtensionNext(gif.f, &block) == GIF_ERROR) return fail("a damaged extension");
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.f) == GIF_ERROR)
      return fail("a damaged image descriptor");
    break;
  }
  const GifImageDesc& d = gif.f->Image;
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif.f->SColorMap;
  if (!map || map->ColorCount < 1 || map->ColorCount > 256 || !map->Colors)
    return *error = "GIF: an image without a colour map", false;
  if (!SizeFits(uint64_t(d.Width), uint64_t(d.Height), error, "GIF")) return false;
  // A header that promises far more than its file can hold (the code of a
  // picture of one colour still takes a byte for some thousand pixels).
  if (uint64_t(d.Width) * uint64_t(d.Height) > uint64_t(b.size()) * 4096 + 65536)
    return *error = "GIF: a picture of " + std::to_string(d.Width) + " x " + std::to_string(d.Height) +
                    " pixels in a file of " + std::to_string(b.size()) + " bytes", false;
  const bool onScreen = d.Left >= 0 && d.Top >= 0 && uint64_t(d.Left) + uint64_t(d.Width) <= uint64_t(gif.f->SWidth) &&
                        uint64_t(d.Top) + uint64_t(d.Height) <= uint64_t(gif.f->SHeight) &&
                        SizeFits(uint64_t(gif.f->SWidth), uint64_t(gif.f->SHeight), error, "GIF");
  error->clear();
  const int w = onScreen ? gif.f->SWidth : d.Width, h = onScreen ? gif.f->SHeight : d.Height;
  const int left = onScreen ? d.Left : 0, top = onScreen ? d.Top : 0;
  std::vector<RGBQUAD> table(size_t(map->ColorCount));
  for (int i = 0; i < map->ColorCount; ++i)
    table[size_t(i)] = RGBQUAD{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0};
  if (transparent >= 0 && transparent < map->ColorCount) table[size_t(transparent)] = RGBQUAD{255, 255, 255, 0};
  Start(out, w, h, 8, true, table);
  const size_t stride = Stride(w, 8);
  // Outside the image: the background entry (held to the table).
  const uint8_t background = uint8_t(std::min(gif.f->SBackGroundColor, map->ColorCount - 1));
  if (w != d.Width || h != d.Height)
    for (int y = 0; y < h; ++y) std::memset(out->bits.data() + size_t(y) * stride, background, size_t(w));
  // Interlaced rows come in four passes: every 8th row from 0, every 8th
  // from 4, every 4th from 2, every 2nd from 1.
  static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  const int passes = d.Interlace ? 4 : 1;
  for (int p = 0; p < passes; ++p)
    for (int y = d.Interlace ? kStart[p] : 0; y < d.Height; y += d.Interlace ? kStep[p] : 1) {
      uint8_t* row = out->bits.data() + size_t(top + y) * stride + size_t(left);
      if (DGifGetLine(gif.f, row, d.Width) == GIF_ERROR) {
        *out = DibImage{};
        return fail("cut short or damaged");
      }
    }
  // Indices past the colour map point at no colour: they become entry 0.
  for (int y = 0; y < d.Height; ++y) {
    uint8_t* row = out->bits.data() + size_t(top + y) * stride + size_t(left);
    for (int x = 0; x < d.Width; ++x)
      if (row[x] >= map->ColorCount) row[x] = 0;
  }
  return true;
}

}  // namespace

bool ReadImageBytes(const std::string& b, DibImage* out, std::string* error) {
  *out = DibImage{};
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return ReadBmp(b, out, error);
  if (b.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(b.data()), 0, 8) == 0) return ReadPng(b, out, error);
  if (b.size() >= 3 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8 && uint8_t(b[2]) == 0xFF) return ReadJpeg(b, out, error);
  if (b.size() >= 6 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0)) return ReadGif(b, out, error);
  if (b.size() >= 6 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0) return ReadIcon(b, out, error);
  *error = "not a BMP, PNG, JPEG, GIF or icon file";
  return false;
}

bool ReadImageFile(const std::filesystem::path& file, DibImage* out, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) return *error = "a folder, not a picture", false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return *error = "cannot be read", false;
  std::string bytes;
  char piece[65536];
  while (bytes.size() <= kLargestFile && in.read(piece, sizeof piece).gcount() > 0)
    bytes.append(piece, size_t(in.gcount()));
  if (in.bad()) return *error = "cannot be read", false;
  if (bytes.size() > kLargestFile) return *error = "larger than 256 MiB", false;
  return ReadImageBytes(bytes, out, error);
}

}  // namespace zv
