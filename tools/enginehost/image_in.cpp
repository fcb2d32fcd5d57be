// Reading pictures for scripts.
#include "tools/enginehost/image_in.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifdef ZV_ENGINEHOST_PNG
#include <png.h>
#endif

namespace enginehost {

namespace {

// Reads picture files into RGBA pixels and packs such pixels into image records. ReadPicture loads
// the whole file and chooses the decoder by its first bytes, not its name: PNM goes to ReadPnm,
// and PNG to libpng where that is built in. Both decoders limit a picture to 64 Mi pixels before
// making room for it. MakeRecord is the second step, turning a Picture into rows of the requested
// format.
bool ReadPnm(const std::vector<uint8_t>& d, Picture* out, std::string* error) {
  size_t pos = 2;
  // Skips white space and # comments, then reads digits and leaves `pos` on the byte after the
  // last one. The header and the text samples of P2 and P3 share it.
  auto number = [&](long* v) {
    for (;;) {
      while (pos < d.size() && std::isspace(d[pos])) ++pos;
      if (pos < d.size() && d[pos] == '#') {
        while (pos < d.size() && d[pos] != '\n') ++pos;
        continue;
      }
      break;
    }
    if (pos >= d.size() || !std::isdigit(d[pos])) return false;
    *v = 0;
    while (pos < d.size() && std::isdigit(d[pos])) {
      *v = *v * 10 + (d[pos++] - '0');
      // Stopping inside the loop keeps a long run of digits from overflowing the value.
      if (*v > 1000000) return false;
    }
    return true;
  };
  const char kind = static_cast<char>(d[1]);
  long w, h, maxval = 1;
  if (!number(&w) || !number(&h) || w <= 0 || h <= 0 || w * h > 64L * 1024 * 1024) {
    *error = "bad PNM size";
    return false;
  }
  const bool bitmap = kind == '1' || kind == '4';
  // P1 and P4 have no maximum in their header, so asking for one would consume sample data; maxval
  // stays 1 for them.
  if (!bitmap && (!number(&maxval) || maxval <= 0 || maxval > 65535)) {
    *error = "bad PNM maximum";
    return false;
  }
  const bool ascii = kind >= '1' && kind <= '3';
  // Exactly one byte is skipped, because a binary sample may itself have the value of a space or
  // newline.
  if (!ascii) ++pos;  // the one white-space byte before the samples
  const int channels = (kind == '3' || kind == '6') ? 3 : 1;
  const int sampleBytes = maxval > 255 ? 2 : 1;
  out->width = static_cast<int>(w);
  out->height = static_cast<int>(h);
  // Filling with 255 makes the picture opaque; the loops below write only the colour bytes.
  out->rgba.assign(static_cast<size_t>(w) * h * 4, 255);
  // P4 rows start on a whole byte, so a width of 10 takes 2 bytes a row.
  const size_t rowBits = static_cast<size_t>(w + 7) / 8;
  for (long y = 0; y < h; ++y)
    for (long x = 0; x < w; ++x) {
      uint8_t* px = &out->rgba[(static_cast<size_t>(y) * w + x) * 4];
      if (bitmap) {
        long v;
        // P1 digits may stand side by side without spaces, as in "0110", so one character is taken
        // per pixel instead of calling number().
        if (ascii) {
          while (pos < d.size() && (std::isspace(d[pos]))) ++pos;
          if (pos >= d.size()) return *error = "short PNM data", false;
          v = d[pos++] == '1';
        } else {
          const size_t at = pos + static_cast<size_t>(y) * rowBits + static_cast<size_t>(x / 8);
          if (at >= d.size()) return *error = "short PNM data", false;
          v = (d[at] >> (7 - x % 8)) & 1;
        }
        // In a PNM bitmap a set bit is black, the reverse of the grey formats.
        px[0] = px[1] = px[2] = v ? 0 : 255;
        continue;
      }
      for (int c = 0; c < channels; ++c) {
        long v;
        if (ascii) {
          if (!number(&v)) return *error = "short PNM data", false;
        } else {
          if (pos + sampleBytes > d.size()) return *error = "short PNM data", false;
          // Two-byte samples have the high byte first.
          v = sampleBytes == 2 ? (d[pos] << 8 | d[pos + 1]) : d[pos];
          pos += static_cast<size_t>(sampleBytes);
        }
        // Scales to 0..255 after clamping to the maximum: with maxval 15, a sample of 7 gives 7 *
        // 255 / 15 = 119.
        const uint8_t s = static_cast<uint8_t>(std::min(v, maxval) * 255 / maxval);
        if (channels == 1) {
          px[0] = px[1] = px[2] = s;
        } else {
          px[c] = s;
        }
      }
    }
  return true;
}

}  // namespace

bool ReadPicture(const std::string& path, Picture* out, std::string* error) {
  // Only a regular file: a device or a pipe named in a script could be read
  // for ever.
  std::error_code ec;
  // A path that does not exist passes this test and gets the "cannot open" message below.
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
    *error = "not a picture file: " + path;
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (d.size() >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6') return ReadPnm(d, out, error);
#ifdef ZV_ENGINEHOST_PNG
  if (d.size() >= 8 && png_sig_cmp(d.data(), 0, 8) == 0) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, d.data(), d.size())) {
      *error = std::string("bad PNG: ") + img.message;
      return false;
    }
    // Set after the header is read, since that step fills in the file's own format; libpng then
    // converts to RGBA while decoding.
    img.format = PNG_FORMAT_RGBA;
    if (static_cast<uint64_t>(img.width) * img.height > 64ull * 1024 * 1024) {
      // Leaving between the begin and finish calls means libpng's read state has to be released
      // here.
      png_image_free(&img);
      *error = "PNG too large";
      return false;
    }
    out->width = static_cast<int>(img.width);
    out->height = static_cast<int>(img.height);
    out->rgba.assign(PNG_IMAGE_SIZE(img), 0);
    if (!png_image_finish_read(&img, nullptr, out->rgba.data(), 0, nullptr)) {
      *error = std::string("bad PNG: ") + img.message;
      png_image_free(&img);
      return false;
    }
    return true;
  }
#endif
  *error = "not a PNG or PNM picture: " + path;
  return false;
}

// Packs the pixels row by row in the given format. The record written to *out holds a calloc'd
// block, which has to be released with free(). On failure *out is left untouched.
bool MakeRecord(const Picture& p, uint8_t format, ImmdImageRecord* out, std::string* error) {
  int64_t packed;
  const int64_t w = p.width;
  switch (format) {
    case 1: packed = (w + 7) / 8; break;
    case 4:
    case 104: packed = (w + 1) / 2; break;
    case 8:
    case 108:
    case 255: packed = w; break;
    case 24:
    case 124: packed = 4 * w; break;
    case 254: packed = 2 * w; break;
    default: *error = "unknown image format " + std::to_string(format); return false;
  }
  // Rows are padded to a multiple of 4 bytes: a width of 10 in format 1 packs into 2 bytes and
  // takes 4.
  const int64_t rowBytes = (packed + 3) / 4 * 4;
  // The zero fill matters: formats 1, 4 and 104 OR their bits into the row, and the padding bytes
  // are not written later.
  auto* data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(rowBytes) * p.height, 1));
  if (!data) {
    *error = "no memory for the picture";
    return false;
  }
  for (int y = 0; y < p.height; ++y) {
    uint8_t* row = data + static_cast<size_t>(y) * rowBytes;
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* s = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
      // The weights add up to 256, so the shift by 8 keeps white at 255.
      const uint8_t grey = static_cast<uint8_t>((s[0] * 77 + s[1] * 150 + s[2] * 29) >> 8);
      switch (format) {
        case 1:
          // Dark pixels set their bit, leftmost pixel in the highest one: x = 10 sets 0x20 in byte
          // 1.
          if (grey < 128) row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
          break;
        case 4:
        // Even columns fill the high half of the byte and odd ones the low half; a grey of 200
        // becomes 12.
        case 104: row[x / 2] = static_cast<uint8_t>(row[x / 2] | ((grey >> 4) << (x % 2 ? 0 : 4))); break;
        case 8:
        case 108:
        case 255: row[x] = grey; break;
        case 24:
        case 124:
          row[4 * x] = s[0];
          row[4 * x + 1] = s[1];
          row[4 * x + 2] = s[2];
          row[4 * x + 3] = format == 124 ? s[3] : 0;
          break;
        // Only format 254 gets here, because the first switch has refused unknown formats: grey,
        // then alpha.
        default:
          row[2 * x] = grey;
          row[2 * x + 1] = s[3];
          break;
      }
    }
  }
  *out = ImmdImageRecord{data, p.width, p.height, static_cast<int32_t>(rowBytes), format};
  return true;
}

}  // namespace enginehost
