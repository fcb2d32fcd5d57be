// The image and band coders on rows of a 600 dpi page, side by side with
// public coders doing the same work on the same bytes. Prints, per input and
// coder, MB/s of raw input for coding (and for our decoders, decoding) and
// the coded size as a share of the raw size.
//
// Byte rows (methods 1/6, and 9/10 on 2- and 4-byte pixels made from them):
// a grey photograph, a flat business graphic and an indexed screenshot,
// against zlib levels 1 and 6, libdeflate levels 1 and 6 and lossless
// JPEG-LS (CharLS). One-bit bands: a text page, a halftoned photograph and
// line art, coded by the bit-run code (method 3 and rows with a stride), the
// band raster code and the plane code, against JBIG-KIT, CCITT Group 4
// (libtiff) and zlib level 1.
#include <charls/charls.h>
extern "C" {
#include <jbig.h>
}
#include <libdeflate.h>
#include <tiffio.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/timing.h"
#include "engine/coders/band_raster.h"
#include "engine/coders/bit_run.h"
#include "engine/coders/bit_run_decode.h"
#include "engine/coders/byte_rows.h"
#include "engine/coders/byte_rows_decode.h"
#include "engine/coders/image_coder.h"
#include "engine/coders/plane_code.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kWidth = 4960;  // A4 at 600 dpi
// The pictures are laid out for this height: the circles of LineArt are centred on row 128, its
// frame runs along rows 5 and 250, and the axis of Graphic lies three rows above the end.
constexpr int kRows = 256;
constexpr int kRuns = 3;

// Starts from a fixed value, so each run of the program codes the same photograph. Photo takes all
// its grain from this sequence, and another call of Noise before it would change the picture and
// its coded sizes.
uint32_t g_seed = 12345;
int Noise(int span) {
  // Unsigned arithmetic wraps modulo 2^32, which this kind of generator relies on.
  g_seed = g_seed * 1664525u + 1013904223u;
  // The low bits of such a generator repeat after short periods, so the lowest eight are dropped
  // before the remainder. The result lies in 0 to span - 1; span must be positive.
  return static_cast<int>((g_seed >> 8) % static_cast<uint32_t>(span));
}

// Limits the value before the cast, because converting a double outside 0 to 255 to a byte is
// undefined. Fractions are cut off, not rounded.
uint8_t Clamp(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// A grey photograph: soft shapes and shading with sensor grain.
Bytes Photo() {
  Bytes p(static_cast<size_t>(kWidth) * kRows);
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // The waves stay within 128 +/- 100, and the grain adds -3 to 3, so the bytes lie between 25
      // and 231.
      const double v = 128 + 60 * std::sin(x / 310.0) * std::cos(y / 90.0) + 40 * std::sin((x + 2 * y) / 57.0);
      p[static_cast<size_t>(y) * kWidth + x] = Clamp(v + Noise(7) - 3);
    }
  return p;
}

// A business graphic: white page, flat bars, axes and labels.
Bytes Graphic() {
  Bytes p(static_cast<size_t>(kWidth) * kRows, 0xFF);
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t& v = p[static_cast<size_t>(y) * kWidth + x];
      // Bars repeat every 500 pixels from x = 300 and are 380 wide. At x = 1000, bar is 1 and
      // inBar 200, so the pixel gets 60 + 35 = 95 below row 55. Left of 300 the division truncates
      // to bar 0 with a negative inBar, which is why x >= 300 is tested as well.
      const int bar = (x - 300) / 500, inBar = (x - 300) % 500;
      if (x >= 300 && inBar < 380 && y > 40 + bar * 15) v = static_cast<uint8_t>(60 + 35 * (bar % 5));
      // Comes after the bars, so the bottom axis runs across them.
      if (x == 280 || x == 281 || y == kRows - 3) v = 0;
      if (y > 10 && y < 30 && x > 600 && x < 2400 && (x / 3) % 7 < 2) v = 0x20;  // a title
    }
  return p;
}

// An indexed screenshot: 16 colours, windows, title bars, text.
Bytes Screenshot() {
  Bytes p(static_cast<size_t>(kWidth) * kRows, 7);
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t& v = p[static_cast<size_t>(y) * kWidth + x];
      const int win = x / 1240;
      if (y >= 20 + 10 * win && x % 1240 > 30 && x % 1240 < 1200) {
        // The first 30 rows of a window are its title bar in a colour of its own, 1 to 4; the rest
        // is colour 15.
        v = y < 50 + 10 * win ? static_cast<uint8_t>(1 + win) : 15;
        // Negative above row 60, so the test below also asks for y > 60. Text lines are 18 rows
        // apart, with ink in rows 3 to 12 of each.
        const int line = (y - 60) % 18;
        if (y > 60 && line > 2 && line < 13 && (x % 11 == 3 || x % 11 == 4 || (line == 8 && x % 11 < 9)) &&
            x % 1240 < 900)
          v = 0;
      }
    }
  return p;
}

// Pixels of n bytes made from a one-byte picture.
Bytes Widen(const Bytes& one, int n) {
  Bytes p(one.size() * n);
  // Byte 0 is the source value, bytes 1 and 2 are shifted copies that wrap modulo 256, and byte 3
  // is always 0. A source of 100 gives 100, 80, 57, 0. Equal source pixels give equal wide pixels,
  // so runs survive the widening.
  for (size_t i = 0; i < one.size(); ++i)
    for (int b = 0; b < n; ++b) p[i * n + b] = b == 3 ? 0 : static_cast<uint8_t>(one[i] - 23 * b + (b ? (one[i] >> 5) : 0));
  return p;
}

constexpr int kStride = kWidth / 8;  // 620 bytes, a whole number of words

// The leftmost pixel is the highest bit of its byte and a set bit is ink: x = 10, y = 2 sets 0x20
// in byte 1241. It can only add ink, so bands start zeroed, and x must stay below kWidth or the
// bit lands in the next row.
void SetBit(Bytes& b, int x, int y) { b[static_cast<size_t>(y) * kStride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); }

Bytes TextPage() {
  Bytes b(static_cast<size_t>(kStride) * kRows);
  for (int y = 0; y < kRows; ++y) {
    // Text lines are 70 rows apart and carry ink in rows 12 to 50 at most; the rows between stay
    // blank.
    const int line = y % 70;
    if (line < 12 || line > 50) continue;
    for (int x = 200; x < kWidth - 200; ++x) {
      // Glyph cells are 37 pixels wide, and each ninth cell is left empty as a space.
      const int word = (x / 37) % 9, col = x % 37;
      if (word == 8 || col > 30) continue;  // spaces between words and glyphs
      // Picks one of five glyph shapes from the cell and the text line. It uses y / 70 and not y,
      // so a glyph keeps its shape through all its rows.
      const int g = (x / 37 * 7 + y / 70) % 5;
      // Each glyph has upright stems three pixels wide; shapes 0 and 1 add a crossbar in rows 29
      // to 32, and shape 3 adds slanted strokes.
      const bool ink = (col % 10 < 3) || (g < 2 && line > 28 && line < 33) || (g == 3 && (col + line) % 12 < 3);
      if (ink) SetBit(b, x, y);
    }
  }
  return b;
}

// Ordered dithering: each pixel is compared with the threshold at its place in a repeating 8 x 8
// tile that holds 0 to 63 once each.
Bytes Halftoned(const Bytes& grey) {
  static const int bayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                  {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
                                  {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
                                  {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
  Bytes b(static_cast<size_t>(kStride) * kRows);
  // Dividing by 4 brings the grey to the range of the thresholds. A grey g inks 64 - g / 4 pixels
  // of a tile: 128 inks 32, 0 inks all 64, and 255 still inks one.
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (grey[static_cast<size_t>(y) * kWidth + x] / 4 <= bayer[y & 7][x & 7]) SetBit(b, x, y);
  return b;
}

Bytes LineArt() {
  Bytes b(static_cast<size_t>(kStride) * kRows);
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Circles are centred every 800 pixels on the middle row; their radius of under 104 keeps
      // them whole within the band.
      const int dx = x % 800 - 400, dy = y - 128;
      const int r2 = dx * dx + dy * dy;
      const bool circle = r2 > 100 * 100 && r2 < 104 * 104;
      // The lines move three pixels sideways per row. Where x < 3y the remainder is negative, and
      // without abs all those pixels would pass the test and turn into solid ink.
      const bool diagonal = std::abs((x - 3 * y) % 600) < 3;
      const bool frame = y == 5 || y == 250 || x == 40 || x == kWidth - 40;
      if (circle || diagonal || frame) SetBit(b, x, y);
    }
  return b;
}

// One line of a table. A decodeMBs of 0 means that decoding was not timed, and ratio is coded size
// over raw size.
struct Row {
  std::string coder, input;
  double encodeMBs, decodeMBs, ratio;
};
// Filled by Report and emptied by Print, so a table holds what was measured since the previous
// one.
std::vector<Row> g_rows;

// Both speeds count raw bytes, in units of 10^6, whatever the coded size. For example, 1,269,760
// bytes coded to 317,440 in 2 ms give 634.9 MB/s and a ratio of 0.25.
void Report(const std::string& coder, const std::string& input, size_t raw, size_t coded, double encodeMs,
            double decodeMs = 0) {
  const double mb = static_cast<double>(raw) / 1e6;
  g_rows.push_back({coder, input, mb / (encodeMs / 1e3), decodeMs > 0 ? mb / (decodeMs / 1e3) : 0,
                    static_cast<double>(coded) / static_cast<double>(raw)});
}

// --- Public coders --------------------------------------------------------

void Zlib(const std::string& input, const Bytes& raw, int level) {
  // The bound covers the worst case, so input that does not compress still fits.
  Bytes out(compressBound(raw.size()));
  uLongf n = 0;
  const double ms = zvbench::Best(
      [&] {
        // compress2 reads n as the room in out and overwrites it with the coded length, so the
        // full room has to be set again before each run.
        n = out.size();
        compress2(out.data(), &n, raw.data(), raw.size(), level);
      },
      kRuns);
  Report("zlib " + std::to_string(level), input, raw.size(), n, ms);
}

void Deflate(const std::string& input, const Bytes& raw, int level) {
  // The compressor is allocated once outside the timed call and serves all runs.
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  Bytes out(libdeflate_deflate_compress_bound(c, raw.size()));
  size_t n = 0;
  const double ms =
      zvbench::Best([&] { n = libdeflate_deflate_compress(c, raw.data(), raw.size(), out.data(), out.size()); }, kRuns);
  libdeflate_free_compressor(c);
  Report("libdeflate " + std::to_string(level), input, raw.size(), n, ms);
}

// width is in pixels and components is the bytes per pixel. The encoder returns a new buffer on
// each run, so its allocation is part of the time.
void JpegLs(const std::string& input, const Bytes& raw, int width, int components) {
  size_t n = 0;
  // Two-byte pixels go as one component of twice the width (CharLS
  // interleaves three or four components only).
  if (components == 2) width *= 2, components = 1;
  // Built after the change above: 2-byte pixels make a frame 9920 wide with one component, which
  // still covers all the raw bytes. Only the 4-byte pixels reach the sample-interleaved mode
  // below.
  const charls::frame_info frame{static_cast<uint32_t>(width), static_cast<uint32_t>(kRows), 8, components};
  const double ms = zvbench::Best(
      [&] {
        n = charls::jpegls_encoder::encode(raw, frame, components > 1 ? charls::interleave_mode::sample
                                                                      : charls::interleave_mode::none)
                .size();
      },
      kRuns);
  Report("JPEG-LS (CharLS)", input, raw.size(), n, ms);
}

void Jbig(const std::string& input, const Bytes& bits) {
  size_t n = 0;
  Bytes copy = bits;  // the encoder may work on its input
  const double ms = zvbench::Best(
      [&] {
        // The callback adds the length of each piece the encoder hands out and drops the bytes, so
        // the sum must restart with every run.
        n = 0;
        unsigned char* planes[1] = {copy.data()};
        jbg_enc_state s;
        jbg_enc_init(
            &s, kWidth, kRows, 1, planes, [](unsigned char*, size_t len, void* file) { *static_cast<size_t*>(file) += len; },
            &n);
        jbg_enc_out(&s);
        // Releases what jbg_enc_init set up, which happens anew in each run and so belongs to the
        // time.
        jbg_enc_free(&s);
      },
      kRuns);
  Report("JBIG-KIT", input, bits.size(), n, ms);
}

// A TIFF written into memory.
struct MemFile {
  Bytes data;
  toff_t pos = 0;
  static tsize_t Read(thandle_t, tdata_t, tsize_t) { return 0; }
  static tsize_t Write(thandle_t h, tdata_t buf, tsize_t size) {
    MemFile* m = static_cast<MemFile*>(h);
    // Grows the data only when the write passes its end. libtiff may seek back to fill in offsets,
    // and such writes must overwrite in place without changing the size.
    if (m->pos + size > m->data.size()) m->data.resize(m->pos + size);
    std::memcpy(m->data.data() + m->pos, buf, size);
    m->pos += size;
    return size;
  }
  static toff_t Seek(thandle_t h, toff_t off, int whence) {
    MemFile* m = static_cast<MemFile*>(h);
    // Moves the position without touching the data; after a seek past the end, the next write
    // fills the gap with zeros.
    m->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : m->data.size() + off;
    return m->pos;
  }
  // Nothing to release: the MemFile belongs to the caller, which reads its size after closing.
  static int Close(thandle_t) { return 0; }
  static toff_t Size(thandle_t h) { return static_cast<MemFile*>(h)->data.size(); }
};

void Group4(const std::string& input, const Bytes& bits) {
  size_t n = 0;
  // This setting holds for the whole process and is not restored.
  TIFFSetWarningHandler(nullptr);
  const double ms = zvbench::Best(
      [&] {
        // A new file for each run, so that n is the size of one TIFF and buffer growth is timed
        // alike in all runs.
        MemFile m;
        TIFF* t = TIFFClientOpen("band", "w", &m, MemFile::Read, MemFile::Write, MemFile::Seek, MemFile::Close,
                                 MemFile::Size, nullptr, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kRows);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // Zero bits are white, matching the bands, where SetBit marks ink.
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        // Puts the whole band into one strip, so the single write of strip 0 below covers it.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRows);
        TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t*>(bits.data()), static_cast<tmsize_t>(bits.size()));
        // Closing writes the directory of tags, so the size can be taken only afterwards.
        TIFFClose(t);
        n = m.data.size();  // the whole file: the strip and a few hundred bytes of tags
      },
      kRuns);
  Report("CCITT G4 (libtiff)", input, bits.size(), n, ms);
}

// --- Ours -----------------------------------------------------------------

void ByteRows(const std::string& input, const Bytes& px, const char* name) {
  // out leaves room for coded data larger than the input, and prev gives the encoder a buffer of
  // one row.
  Bytes out(px.size() * 2 + 64), prev(kWidth), back(px.size());
  int32_t n = 0;
  const double enc = zvbench::Best(
      [&] { n = zvstream::encodeByteRows(px.data(), kWidth, kRows, out.data(), static_cast<int32_t>(out.size()), prev.data()); },
      kRuns);
  // Decodes what the last encoding run left in out, so it has to follow the encoding.
  const double dec = zvbench::Best(
      [&] { zvstream::decodeByteRows(out.data(), static_cast<size_t>(n), kWidth, kRows, back.data()); }, kRuns);
  // A mismatch is printed, but the measurement is still reported and the program goes on.
  if (back != px) std::printf("!! %s does not round-trip on %s\n", name, input.c_str());
  Report(name, input, px.size(), static_cast<size_t>(n), enc, dec);
}

void BytePlanes(const std::string& input, const Bytes& px, int p, const char* name) {
  // Unlike in ByteRows, out is no larger than the raw pixels; a negative result takes the branch
  // below.
  Bytes out(px.size()), back(px.size());
  int32_t n = 0;
  const double enc = zvbench::Best([&] { n = zvstream::encodeBytePlanes(kWidth, kRows, px.data(), out.data(), p); }, kRuns);
  if (n < 0) {  // not smaller than raw: time it anyway, report the raw size
    // Leaves out the decoding time, so the table shows 100% and a dash.
    Report(name, input, px.size(), px.size(), enc);
    return;
  }
  const double dec = zvbench::Best(
      [&] { zvstream::decodeBytePlanes(out.data(), static_cast<size_t>(n), kWidth, kRows, p, back.data()); }, kRuns);
  if (back != px) std::printf("!! %s does not round-trip on %s\n", name, input.c_str());
  Report(name, input, px.size(), static_cast<size_t>(n), enc, dec);
}

void BitRun(const std::string& input, const Bytes& bits, int stride, const char* name) {
  // Rows with a stride 8 bytes longer than the width needs, for the caller's
  // stride form.
  Bytes rows = bits;
  if (stride != kStride) {
    // The 8 extra bytes per row are zero and count as raw input: 160,768 bytes against 158,720
    // without them. Speed and ratio are based on the larger size.
    rows.assign(static_cast<size_t>(stride) * kRows, 0);
    for (int y = 0; y < kRows; ++y) std::memcpy(&rows[static_cast<size_t>(y) * stride], &bits[static_cast<size_t>(y) * kStride], kStride);
  }
  uint8_t* coded = nullptr;
  // Stays the raw size if no coded buffer comes back; the table then shows 100% and no decoding
  // speed.
  size_t n = rows.size();
  const double enc = zvbench::Best(
      [&] {
        // Gives back the buffer of the previous run, so that just the last one is left for
        // decoding.
        zvstream::freeCodedBuffer(coded);
        coded = stride == kStride ? zvstream::encodeBitRunImage(kWidth, kRows, rows.data())
                                  : zvstream::codeBitRunRows(kWidth, kRows, stride, rows.data());
      },
      kRuns);
  double dec = 0;
  if (coded) {
    n = zvstream::codedLength(coded);
    // Starts zeroed like the padding in rows, so the comparison holds for the padding whether or
    // not the decoder writes it.
    Bytes back(rows.size());
    // The decoder gets the data from byte 4 on and the length less those 4 bytes, while the
    // reported size includes them.
    dec = zvbench::Best(
        [&] { zvstream::decodeBitRunRows(kWidth, kRows, stride, coded + 4, n - 4, back.data()); }, kRuns);
    if (back != rows) std::printf("!! %s does not round-trip on %s\n", name, input.c_str());
    zvstream::freeCodedBuffer(coded);
  }
  Report(name, input, rows.size(), n, enc, dec);
}

void BandRaster(const std::string& input, const Bytes& bits) {
  // Allocated once before timing and handed to the coder again in each run.
  auto table = std::make_unique<zvstream::BandRasterTable>();
  Bytes out(bits.size() * 2 + 64), back(bits.size());
  int32_t n = 0;
  const double enc = zvbench::Best(
      [&] { zvstream::codeBandRaster(bits.data(), kStride, kRows, out.data(), static_cast<int32_t>(out.size()), &n, table.get()); },
      kRuns);
  const double dec = zvbench::Best(
      [&] { zvstream::decodeBandRaster(out.data(), static_cast<size_t>(n), kStride, kRows, back.data()); }, kRuns);
  if (back != bits) std::printf("!! band raster code does not round-trip on %s\n", input.c_str());
  Report("band raster code", input, bits.size(), static_cast<size_t>(n), enc, dec);
}

void Plane(const std::string& input, const Bytes& bits) {
  Bytes out(bits.size() * 2 + 64), back(bits.size());
  int32_t n = 0;
  const double enc = zvbench::Best(
      [&] { zvstream::codePlane(bits.data(), kStride, kRows, out.data(), static_cast<int32_t>(out.size()), &n); }, kRuns);
  // The width is given in pixels here, whereas codePlane takes it in bytes.
  const double dec =
      zvbench::Best([&] { zvstream::decodePlane(out.data(), static_cast<size_t>(n), kWidth, kRows, back.data()); }, kRuns);
  if (back != bits) std::printf("!! plane code does not round-trip on %s\n", input.c_str());
  Report("plane code", input, bits.size(), static_cast<size_t>(n), enc, dec);
}

void Print(const char* title) {
  std::printf("\n%s\n", title);
  std::printf("%-30s %-26s %12s %12s %8s\n", "coder", "input", "code MB/s", "decode MB/s", "size");
  for (const Row& r : g_rows) {
    std::printf("%-30s %-26s %12.1f ", r.coder.c_str(), r.input.c_str(), r.encodeMBs);
    // Zero stands for a decoding that was not timed and is printed as a dash.
    if (r.decodeMBs > 0)
      std::printf("%12.1f", r.decodeMBs);
    else
      std::printf("%12s", "-");
    std::printf(" %7.1f%%\n", 100 * r.ratio);
  }
  // Without this the next table would repeat these rows.
  g_rows.clear();
}

}  // namespace

// Runs three groups of inputs, each closed by a Print that empties the collected rows. The order
// of the calls is the order of the lines in the tables.
int main() {
  std::printf("Rows of %d pixels (600 dpi), %d rows a piece; best of %d runs.\n", kWidth, kRows, kRuns);
  const Bytes photo = Photo(), graphic = Graphic(), screen = Screenshot();
  struct Input {
    const char* name;
    const Bytes* px;
  } inputs[] = {{"grey photograph", &photo}, {"business graphic", &graphic}, {"indexed screenshot", &screen}};
  for (const Input& in : inputs) {
    ByteRows(in.name, *in.px, "methods 1/6 (byte rows)");
    Zlib(in.name, *in.px, 1);
    Zlib(in.name, *in.px, 6);
    Deflate(in.name, *in.px, 1);
    Deflate(in.name, *in.px, 6);
    JpegLs(in.name, *in.px, kWidth, 1);
  }
  Print("One byte a pixel");
  for (const Input& in : inputs)
    for (int p : {2, 4}) {
      // Built once per input and pixel size, so all coders of the group get the same bytes.
      const Bytes wide = Widen(*in.px, p);
      const std::string name = std::string(in.name) + (p == 2 ? " x2" : " x4");
      BytePlanes(name, wide, p, p == 2 ? "method 10 (2 byte planes)" : "method 9 (4 byte planes)");
      Zlib(name, wide, 1);
      Zlib(name, wide, 6);
      Deflate(name, wide, 1);
      Deflate(name, wide, 6);
      JpegLs(name, wide, kWidth, p);
    }
  Print("Two and four bytes a pixel");
  // The halftone is made from the same photograph as the byte rows, so both groups show the same
  // picture.
  const Bytes text = TextPage(), halftone = Halftoned(photo), lines = LineArt();
  struct Band {
    const char* name;
    const Bytes* bits;
  } bands[] = {{"text page", &text}, {"halftoned photograph", &halftone}, {"line art", &lines}};
  for (const Band& b : bands) {
    // The same band goes through both forms of the bit-run code: first with packed rows, then with
    // 628 bytes per row.
    BitRun(b.name, *b.bits, kStride, "method 3 (bit-run)");
    BitRun(b.name, *b.bits, kStride + 8, "bit-run rows, longer stride");
    BandRaster(b.name, *b.bits);
    Plane(b.name, *b.bits);
    Jbig(b.name, *b.bits);
    Group4(b.name, *b.bits);
    Zlib(b.name, *b.bits, 1);
  }
  Print("One bit a pixel");
  return 0;
}
