// Picture files drawn through StretchDIBits, BitBlt, StretchBlt and MaskBlt.
#include "tools/drawscript/image_commands.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/base/error_text.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/printblt.h"
#include "platform/gdi/picturefile.h"

namespace zv::drawscript {

namespace {

// The map is built on the first call and kept for the life of the program, so references and
// iterators into it stay valid. CheckImage and RunImage both reach it through RopOf, so a name
// that passes the check also resolves when drawing.
const std::map<std::string, DWORD>& RopNames() {
  static const std::map<std::string, DWORD> m{
      {"srccopy", SRCCOPY},     {"srcpaint", SRCPAINT},       {"srcand", SRCAND},       {"srcinvert", SRCINVERT},
      {"srcerase", SRCERASE},   {"notsrccopy", NOTSRCCOPY},   {"notsrcerase", NOTSRCERASE}, {"mergecopy", MERGECOPY},
      {"mergepaint", MERGEPAINT}, {"patcopy", PATCOPY},       {"patpaint", PATPAINT},   {"patinvert", PATINVERT},
      {"dstinvert", DSTINVERT}, {"blackness", BLACKNESS},     {"whiteness", 0x00FF0062}, {"dstcopy", 0x00AA0029}};
  return m;
}

// Tries the names first, in lower case only, then 0x followed by one to eight hexadecimal digits:
// the limit of ten characters keeps the value within 32 bits. *rop is left alone when the text is
// refused, which lets RunImage set a default beforehand.
bool RopOf(const std::string& s, DWORD* rop) {
  auto it = RopNames().find(s);
  if (it != RopNames().end()) return *rop = it->second, true;
  if (s.size() < 3 || s.size() > 10 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
  unsigned v = 0;
  auto r = std::from_chars(s.data() + 2, s.data() + s.size(), v, 16);
  // from_chars stops quietly at the first character that is no hexadecimal digit, so the end must
  // be compared too: 0x12G stops at G and is refused.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  *rop = DWORD(v);
  return true;
}

// A decimal number (digits, one point, a sign).
bool ImageNumber(const std::string& s, double* v) {
  // strtod alone would also take leading blanks, exponents, hexadecimal, inf and nan; the
  // character filter keeps these out before it runs.
  if (s.empty() || s.size() > 24 || s.find_first_not_of("+-.0123456789") != std::string::npos) return false;
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  // The end test refuses what the filter lets through but strtod does not read whole, such as
  // 1.2.3 or 1-2, and a lone sign, where nothing is read.
  return end == s.c_str() + s.size() && std::isfinite(*v) && std::abs(*v) <= 1000000;
}

// Unlike ImageNumber this takes no leading plus sign, since from_chars knows only the minus.
bool ImageWhole(const std::string& s, long* v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && *v >= -1000000 && *v <= 1000000;
}

// A path below the script's folder.
bool PlainPath(const std::string& p) {
  if (p.empty() || p[0] == '/' || p.find_first_of("\\:") != std::string::npos) return false;
  size_t at = 0;
  // The bound is <= so that a trailing slash is seen: in "a/b/" the last round starts at 4, the
  // length, finds an empty part and refuses the path. For "a/b" the position ends at 4, past the
  // length 3, and the loop stops.
  while (at <= p.size()) {
    const size_t end = std::min(p.find('/', at), p.size());
    const std::string part = p.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = end + 1;
  }
  return true;
}

// The arguments after the files: numbers, then rop=.
struct Parsed {
  std::vector<std::string> numbers;
  std::string rop;
};

// rop= may stand anywhere after the file names; of several the last counts, and an empty one is
// the same as none.
Parsed SplitArgs(const Command& c, size_t files) {
  Parsed p;
  for (size_t i = files; i < c.args.size(); ++i) {
    if (c.args[i].rfind("rop=", 0) == 0)
      p.rop = c.args[i].substr(4);
    else
      p.numbers.push_back(c.args[i]);
  }
  return p;
}

// The result of ImageNumber is ignored because CheckImage has already accepted the text. Halves
// round away from zero; with a unit of 16, 3.25 becomes 52.
int ImageScaled(const std::string& s, double unit) {
  double v = 0;
  ImageNumber(s, &v);
  return int(std::lround(v * unit));
}

int ImageWholeOf(const std::string& s) {
  long v = 0;
  ImageWhole(s, &v);
  return int(v);
}

// The picture as a DIB section selected into a memory DC.
struct Selected {
  HDC mem = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  // The order matters: GDI does not delete a bitmap while it is selected into a DC, so the old one
  // goes back first. Each handle is tested because Select may stop halfway.
  ~Selected() {
    if (old) SelectObject(mem, old);
    if (bitmap) DeleteObject(bitmap);
    if (mem) DeleteDC(mem);
  }
};

// On failure the handles made so far stay in *s, and its destructor frees them.
bool Select(HDC dc, const DibImage& img, Selected* s) {
  s->mem = CreateCompatibleDC(dc);
  if (!s->mem) return false;
  void* rows = nullptr;
  s->bitmap = CreateDIBSection(s->mem, img.Info(), DIB_RGB_COLORS, &rows, nullptr, 0);
  if (!s->bitmap || !rows) return false;
  // The section is made from the picture's own header, so row order and padding agree and the
  // pixels go over in one copy.
  std::memcpy(rows, img.bits.data(), img.bits.size());
  s->old = SelectObject(s->mem, s->bitmap);
  return s->old != nullptr && s->old != HGDI_ERROR;
}

// A 1-bit bitmap of the mask picture: 1 where it is white.
HBITMAP MaskBitmap(const DibImage& m) {
  // CreateBitmap wants rows padded to 16 bits, a DIB pads them to 32: a width of 33 gives 6 and 8
  // bytes.
  const size_t stride = ((size_t(m.width) + 15) / 16) * 2, dibStride = ((size_t(m.width) + 31) / 32) * 4;
  std::vector<uint8_t> rows(stride * size_t(m.height), 0);
  const auto* table = reinterpret_cast<const RGBQUAD*>(m.info.data() + sizeof(BITMAPINFOHEADER));
  const size_t entries = (m.info.size() - sizeof(BITMAPINFOHEADER)) / sizeof(RGBQUAD);
  for (int y = 0; y < m.height; ++y) {
    // The new rows run from the top, so a bottom-up picture is read backwards: of 10 rows, y = 0
    // takes stored row 9.
    const uint8_t* src = m.bits.data() + size_t(m.topDown ? y : m.height - 1 - y) * dibStride;
    for (int x = 0; x < m.width; ++x) {
      const unsigned index = (src[x / 8] >> (7 - x % 8)) & 1u;
      const RGBQUAD q = index < entries ? table[index] : RGBQUAD{0, 0, 0, 0};
      // White is judged by the colour table, not by the bit, so it does not matter which entry
      // holds it: a channel sum of 384 or more counts as white. An index beyond the table counts
      // as black.
      if (q.rgbRed + q.rgbGreen + q.rgbBlue >= 3 * 128) rows[size_t(y) * stride + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return CreateBitmap(m.width, m.height, 1, 1, rows.data());
}

}  // namespace

bool IsImageOp(const std::string& op) { return op == "image" || op == "imageblt" || op == "imagemask"; }

std::vector<std::string> ImageFiles(const Command& c) {
  std::vector<std::string> f;
  if (!c.args.empty()) f.push_back(c.args[0]);
  if (c.op == "imagemask" && c.args.size() > 1) f.push_back(c.args[1]);
  return f;
}

// RunImage relies on this check: it indexes the arguments and converts the numbers without testing
// them again.
std::string CheckImage(const Command& c) {
  const size_t files = c.op == "imagemask" ? 2 : 1;
  const char* usage = c.op == "image"      ? "wants FILE X Y DW DH [SX SY SW SH] [rop=R]"
                      : c.op == "imageblt" ? "wants FILE X Y [DW DH] [rop=R]"
                                           : "wants FILE MASK X Y [rop=F,B]";
  if (c.args.size() < files) return usage;
  for (size_t i = 0; i < files; ++i)
    if (!PlainPath(c.args[i])) return "'" + c.args[i] + "' is no path below the script's folder";
  const Parsed p = SplitArgs(c, files);
  const size_t n = p.numbers.size();
  if (c.op == "image" ? (n != 4 && n != 8) : c.op == "imageblt" ? (n != 2 && n != 4) : n != 2) return usage;
  for (size_t i = 0; i < n; ++i) {
    double v;
    long w;
    // The source rectangle counts bitmap pixels: whole numbers.
    if (c.op == "image" && i >= 4 ? !ImageWhole(p.numbers[i], &w) : !ImageNumber(p.numbers[i], &v))
      return "bad number '" + p.numbers[i] + "'";
  }
  // The file is not read here, so the rectangle cannot be compared with the picture's size, only
  // tested for being empty.
  if (c.op == "image" && n == 8 && (ImageWholeOf(p.numbers[6]) < 1 || ImageWholeOf(p.numbers[7]) < 1))
    return "the source rectangle is empty";
  DWORD r;
  if (!p.rop.empty()) {
    if (c.op == "imagemask") {
      // The split is at the first comma; a second one lands in the B part, which RopOf then
      // refuses.
      const size_t comma = p.rop.find(',');
      if (comma == std::string::npos || !RopOf(p.rop.substr(0, comma), &r) || !RopOf(p.rop.substr(comma + 1), &r))
        return "rop= wants two raster operations F,B";
    } else if (!RopOf(p.rop, &r)) {
      return "unknown raster operation '" + p.rop + "'";
    }
  }
  return "";
}

bool RunImage(HDC dc, const Command& c, const std::filesystem::path& folder, double unit, std::string* error) {
  const size_t files = c.op == "imagemask" ? 2 : 1;
  const Parsed p = SplitArgs(c, files);
  DibImage img;
  std::string why;
  if (!ReadImageFile(folder / c.args[0], &img, &why)) {
    *error = "'" + c.args[0] + "': " + why;
    return false;
  }
  auto failed = [&](const char* call) {
    *error = std::string(call) + " failed: " + zv::ErrorText(GetLastError());
    return false;
  };
  const int x = ImageScaled(p.numbers[0], unit), y = ImageScaled(p.numbers[1], unit);
  if (c.op == "image") {
    DWORD rop = SRCCOPY;
    if (!p.rop.empty()) RopOf(p.rop, &rop);
    const bool part = p.numbers.size() == 8;
    const int sx = part ? ImageWholeOf(p.numbers[4]) : 0, sw = part ? ImageWholeOf(p.numbers[6]) : img.width;
    const int sh = part ? ImageWholeOf(p.numbers[7]) : img.height;
    // With a height of 100, SY 10 and SH 20, a bottom-up picture gets 100 - 10 - 20 = 70.
    int sy = part ? ImageWholeOf(p.numbers[5]) : 0;
    // A bottom-up bitmap counts its source rows from the bottom.
    if (!img.topDown) sy = img.height - sy - sh;
    if (StretchDIBits(dc, x, y, ImageScaled(p.numbers[2], unit), ImageScaled(p.numbers[3], unit), sx, sy, sw, sh,
                      img.bits.data(), img.Info(), DIB_RGB_COLORS, rop) <= 0)
      return failed("StretchDIBits");
    return true;
  }
  // Must outlive the blits below, which read from its DC; every return from here on frees it.
  Selected src;
  if (!Select(dc, img, &src)) return failed("CreateDIBSection");
  if (c.op == "imageblt") {
    DWORD rop = SRCCOPY;
    if (!p.rop.empty()) RopOf(p.rop, &rop);
    if (p.numbers.size() == 2) {
      if (!BitBlt(dc, x, y, img.width, img.height, src.mem, 0, 0, rop)) return failed("BitBlt");
    } else if (!StretchBlt(dc, x, y, ImageScaled(p.numbers[2], unit), ImageScaled(p.numbers[3], unit), src.mem, 0, 0, img.width,
                           img.height, rop)) {
      return failed("StretchBlt");
    }
    return true;
  }
  DibImage maskImg;
  if (!ReadImageFile(folder / c.args[1], &maskImg, &why)) {
    *error = "'" + c.args[1] + "': " + why;
    return false;
  }
  // MaskBitmap reads one bit a pixel, so another depth would be misread. A larger mask is used
  // from its top left corner.
  if (maskImg.depth != 1 || maskImg.width < img.width || maskImg.height < img.height) {
    *error = "'" + c.args[1] + "': the mask is no 1-bit picture as large as '" + c.args[0] + "'";
    return false;
  }
  DWORD fore = SRCCOPY, back = 0x00AA0029;
  if (!p.rop.empty()) {
    const size_t comma = p.rop.find(',');
    RopOf(p.rop.substr(0, comma), &fore);
    RopOf(p.rop.substr(comma + 1), &back);
  }
  HBITMAP mask = MaskBitmap(maskImg);
  if (!mask) return failed("CreateBitmap");
  const BOOL ok = MaskBlt(dc, x, y, img.width, img.height, src.mem, 0, 0, mask, 0, 0, MakeRop4(fore, back));
  // Selected does not own the mask, so it is deleted here whether or not the call succeeded.
  DeleteObject(mask);
  return ok ? true : failed("MaskBlt");
}

}  // namespace zv::drawscript
