// Drawing scripts: parsing and drawing.
#include "tools/drawscript/drawscript.h"

#include <charconv>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/base/error_text.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/brushorg.h"
#include "platform/gdi/dcdevmode.h"
#include "platform/gdi/figures.h"
#include "platform/gdi/regionops.h"
#include "tools/drawscript/image_commands.h"
#include "platform/gdi/picturefile.h"
#include "tools/drawscript/pictures.h"
#include "tools/drawscript/text_commands.h"

namespace zv::drawscript {

namespace {

// The number must fill the whole word: 12x fails, and so do an empty word and +5, since from_chars
// takes no plus sign. The limit of a million leaves room for later arithmetic; times 16 it still
// fits a LONG.
bool Int(const std::string& s, long* v) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto r = std::from_chars(b, e, *v);
  return r.ec == std::errc() && r.ptr == e && *v >= -1000000 && *v <= 1000000;
}

// Used for the transform's numbers. strtof stops at the first character it can't use, so the end
// is compared with the word's end. Infinity and NaN fail the size comparison, while an exponent
// such as 1e3 passes here, though Coord refuses it.
bool Real(const std::string& s, float* v) {
  char* end = nullptr;
  *v = std::strtof(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size() && std::abs(*v) < 1e6f;
}

// A coordinate or width: a whole or decimal number (digits, a point, a sign).
bool Coord(const std::string& s, double* v) {
  // The character set keeps out forms strtod would accept: exponents, hexadecimal, inf and nan. A
  // word such as +-5 gets past this line, but strtod then consumes nothing and the end test below
  // refuses it.
  if (s.empty() || s.size() > 24 || s.find_first_not_of("+-.0123456789") != std::string::npos) return false;
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(*v) && std::abs(*v) <= 1000000;
}

// Goes by the spelling, not the value: 2.0 counts as a fraction, and one such coordinate makes Run
// draw the whole document in sixteenths.
bool Fractional(const std::string& s) { return s.find('.') != std::string::npos; }

// Reads the two colour forms and leaves the target untouched when the word is neither. Parse also
// calls this to tell a colour from a comment, so a new form starting with # would change which
// words begin a comment.
bool Color(const std::string& s, COLORREF* c) {
  // sys:N, a system colour (GetSysColor's index N, 0-30).
  if (s.rfind("sys:", 0) == 0) {
    int n = -1;
    auto r = std::from_chars(s.data() + 4, s.data() + s.size(), n);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || n < 0 || n > 30) return false;
    *c = GetSysColor(n);
    return true;
  }
  if (s.size() != 7 || s[0] != '#') return false;
  // The six digits are read as one number and split again, because a COLORREF holds red in its
  // lowest byte. For #FF8000 the value is 0xFF8000, giving red 255, green 128 and blue 0. A bad
  // digit stops from_chars early, which the pointer test catches.
  unsigned v = 0;
  auto r = std::from_chars(s.data() + 1, s.data() + 7, v, 16);
  if (r.ec != std::errc() || r.ptr != s.data() + 7) return false;
  *c = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  return true;
}

// Check looks names up with count, and MakeBrush then uses at, which throws on an unknown name.
// Drawing therefore relies on Check having accepted the command; the pen styles and clip modes
// work the same way.
const std::map<std::string, int>& Hatches() {
  static const std::map<std::string, int> m{{"horizontal", HS_HORIZONTAL}, {"vertical", HS_VERTICAL},
                                            {"fdiagonal", HS_FDIAGONAL},   {"bdiagonal", HS_BDIAGONAL},
                                            {"cross", HS_CROSS},           {"diagcross", HS_DIAGCROSS}};
  return m;
}

const std::map<std::string, int>& PenStyles() {
  static const std::map<std::string, int> m{{"solid", PS_SOLID},     {"dash", PS_DASH},
                                            {"dot", PS_DOT},         {"dashdot", PS_DASHDOT},
                                            {"dashdotdot", PS_DASHDOTDOT}, {"null", PS_NULL},
                                            {"alternate", PS_ALTERNATE},   {"user", PS_USERSTYLE}};
  return m;
}

// A coordinate in logical units: the script's number times `unit`.
LONG Scaled(const std::string& s, double unit) {
  // The result of Coord is not tested, as Check has already accepted the word. With a unit of 16,
  // 10.5 becomes 168, and 0.03 becomes 0 because 0.48 rounds down: a sixteenth is the finest step.
  double v = 0;
  Coord(s, &v);
  return LONG(std::lround(v * unit));
}

// Takes X Y pairs from the given argument on, so a caller can skip leading words: polypolygon
// starts at 1, behind its counts. A last word without a partner would be dropped, but Check
// demands whole pairs.
std::vector<POINT> Points(const std::vector<std::string>& a, size_t from, double unit) {
  std::vector<POINT> out;
  for (size_t i = from; i + 1 < a.size(); i += 2) out.push_back(POINT{Scaled(a[i], unit), Scaled(a[i + 1], unit)});
  return out;
}

// The papers a script names (DEVMODE paper codes).
const std::map<std::string, int>& Papers() {
  static const std::map<std::string, int> m{{"letter", 1}, {"legal", 5}, {"executive", 7}, {"a3", 8},
                                            {"a4", 9},     {"a5", 11},   {"b5", 13},        {"b4", 12}};
  return m;
}

const std::map<std::string, int>& ClipModes() {
  static const std::map<std::string, int> m{
      {"and", RGN_AND}, {"or", RGN_OR}, {"xor", RGN_XOR}, {"diff", RGN_DIFF}, {"copy", RGN_COPY}};
  return m;
}

// The point counts of a polypolygon or region: empty when malformed.
std::vector<INT> Counts(const std::string& list, long least) {
  // One bad entry empties the whole result, so a caller needs to test only for empty: 3,4 gives
  // two counts, while 3,x and 3,,4 give none. The least count is 2 for a polypolygon and 3 for a
  // clip region.
  std::vector<INT> out;
  std::stringstream ss(list);
  std::string n;
  while (std::getline(ss, n, ',')) {
    long v;
    if (!Int(n, &v) || v < least) return {};
    out.push_back(INT(v));
  }
  return out;
}

// The check of one command's arguments: empty when they are right.
std::string Check(const Command& c) {
  // Nothing parsed here is kept. Run and its helpers parse the same words again, mostly without
  // testing the result, so what this function lets through must be something they can read. A new
  // command needs its rule here as well as its branch in Run.
  const auto& a = c.args;
  auto ints = [&](size_t from, size_t n) {
    for (size_t i = from; i < from + n; ++i) {
      long v;
      if (i >= a.size() || !Int(a[i], &v)) return false;
    }
    return true;
  };
  auto coords = [&](size_t from, size_t n) {
    for (size_t i = from; i < from + n; ++i) {
      double v;
      if (i >= a.size() || !Coord(a[i], &v)) return false;
    }
    return true;
  };
  // Wants at least the minimum number of points and no half pair. For a clip polygon, which starts
  // at argument 2 with a minimum of 3 points, that means 8 arguments, then 10, 12 and so on.
  auto pointList = [&](size_t from, size_t minimum) {
    return a.size() >= from + 2 * minimum && (a.size() - from) % 2 == 0 && coords(from, a.size() - from);
  };
  COLORREF col;
  const std::string& op = c.op;
  if (op == "page" || op == "endpage" || op == "beginpath" || op == "endpath" || op == "closefigure" ||
      op == "strokepath" || op == "fillpath" || op == "strokeandfillpath")
    return a.empty() ? "" : "takes no arguments";
  if (op == "moveto" || op == "lineto") return a.size() == 2 && coords(0, 2) ? "" : "wants X Y";
  if (op == "rectangle" || op == "ellipse") return a.size() == 4 && coords(0, 4) ? "" : "wants L T R B";
  if (op == "polylineto") return pointList(0, 1) ? "" : "wants at least one point (X Y pairs)";
  // The curve starts at the current position, so the script gives just the two control points and
  // the end point of each segment.
  if (op == "bezierto")
    return pointList(0, 3) && (a.size() / 2) % 3 == 0 ? "" : "wants 3n points (X Y pairs)";
  if (op == "paper") {
    long code;
    // A numeric code ends at 32767 because Run stores it in a SHORT field of the DEVMODE.
    if (a.empty() || a.size() > 2 || (!Papers().count(a[0]) && (!Int(a[0], &code) || code < 1 || code > 32767)) ||
        (a.size() == 2 && a[1] != "portrait" && a[1] != "landscape"))
      return "wants a paper (letter legal executive a3 a4 a5 b4 b5, or a paper code) and portrait or landscape";
    return "";
  }
  if (op == "brushorigin") return a.size() == 2 && ints(0, 2) ? "" : "wants X Y (device pixels)";
  if (op == "miterlimit") {
    double v;
    return a.size() == 1 && Coord(a[0], &v) && v >= 1 ? "" : "wants a limit of at least 1";
  }
  if (op == "polyline" || op == "polygon") return pointList(0, 2) ? "" : "wants at least two points (X Y pairs)";
  // Here the starting point is given too, so 4, 7 or 10 points are right. With 8 arguments, 8 / 2
  // - 1 is 3, which divides by 3; with 10 it is 4 and the command is refused.
  if (op == "bezier")
    return pointList(0, 4) && (a.size() / 2 - 1) % 3 == 0 ? "" : "wants 1 + 3n points (X Y pairs)";
  if (op == "polypolygon") {
    if (a.empty()) return "wants N1,N2,... and the points";
    size_t total = 0;
    std::stringstream ss(a[0]);
    std::string n;
    int count = 0;
    while (std::getline(ss, n, ',')) {
      long v;
      if (!Int(n, &v) || v < 2) return "counts must be numbers of at least 2";
      total += size_t(v);
      ++count;
    }
    // The counts take one argument and each point two: 3,4 asks for 7 points, so 15 arguments in
    // all. PolyPolygon trusts the counts when it walks the points, so a mismatch must not get past
    // this test.
    if (!count || a.size() != 1 + 2 * total || !coords(1, a.size() - 1)) return "the points do not match the counts";
    return "";
  }
  if (op == "picture") {
    // The sizes are compared first, so a[0] is read only when it exists. The longer form adds the
    // source rectangle; everything after the kind must be a whole number.
    if ((a.size() != 8 && a.size() != 12) || (a[0] != "photo" && a[0] != "scan") || !ints(1, a.size() - 1))
      return "wants photo|scan DEPTH W H X Y DW DH [SX SY SW SH]";
    long depth = 0, w = 0, h = 0;
    Int(a[1], &depth), Int(a[2], &w), Int(a[3], &h);
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
      return "depth 1, 4, 8, 16, 24 or 32";
    if (w < 1 || h < 1 || w > 4096 || h > 4096) return "picture size 1-4096";
    return "";
  }
  if (op == "rop2") {
    long v;
    return a.size() == 1 && Int(a[0], &v) && v >= 1 && v <= 16 ? "" : "wants a mix 1-16";
  }
  if (op == "fillmode") return a.size() == 1 && (a[0] == "alternate" || a[0] == "winding") ? "" : "alternate or winding";
  if (op == "bkcolor" || op == "textcolor") return a.size() == 1 && Color(a[0], &col) ? "" : "wants #RRGGBB";
  if (op == "pen") {
    double w;
    if (a.size() < 3 || !PenStyles().count(a[0]) || !Coord(a[1], &w) || w < 0 || !Color(a[2], &col))
      return "wants STYLE WIDTH #RRGGBB";
    for (size_t i = 3; i < a.size(); ++i) {
      const std::string& o = a[i];
      if (o == "geometric" || o == "cap=round" || o == "cap=square" || o == "cap=flat" || o == "join=round" ||
          o == "join=bevel" || o == "join=miter")
        continue;
      // The list follows the equals sign, as in dashes=4,2. An empty list leaves the count at 0
      // and is refused; 16 entries are the most ExtCreatePen takes for a user style.
      if (o.rfind("dashes=", 0) == 0) {
        std::stringstream ss(o.substr(7));
        std::string d;
        int n = 0;
        while (std::getline(ss, d, ',')) {
          double v;
          if (!Coord(d, &v) || v < 0) return "bad dash length '" + d + "'";
          ++n;
        }
        if (n == 0 || n > 16) return "1 to 16 dashes";
        continue;
      }
      return "unknown pen option '" + o + "'";
    }
    return "";
  }
  if (op == "brush") {
    if (a.empty()) return "wants solid, hatch, pattern or null";
    if (a[0] == "null") return a.size() == 1 ? "" : "null takes nothing more";
    if (a[0] == "solid") return a.size() == 2 && Color(a[1], &col) ? "" : "solid wants #RRGGBB";
    if (a[0] == "hatch")
      return a.size() == 3 && Hatches().count(a[1]) && Color(a[2], &col) ? "" : "hatch wants STYLE #RRGGBB";
    if (a[0] == "pattern") {
      long w, h;
      // The sides are limited before they are multiplied, so the product is at most 4096. The
      // colours follow the three leading words: a 2 by 2 pattern has 7 arguments.
      if (a.size() < 3 || !Int(a[1], &w) || !Int(a[2], &h) || w < 1 || h < 1 || w > 64 || h > 64)
        return "pattern wants W H (1-64) and W x H colours";
      if (a.size() != 3 + size_t(w * h)) return "pattern wants W x H colours";
      for (size_t i = 3; i < a.size(); ++i)
        if (!Color(a[i], &col)) return "bad colour '" + a[i] + "'";
      return "";
    }
    return "unknown brush '" + a[0] + "'";
  }
  if (op == "clip") {
    if (a.size() == 1 && a[0] == "none") return "";
    if (!a.empty() && a[0] == "rect") return a.size() == 5 && ints(1, 4) ? "" : "clip rect wants L T R B";
    if (a.size() >= 2 && a[0] == "polygon" && (a[1] == "alternate" || a[1] == "winding"))
      return pointList(2, 3) ? "" : "clip polygon wants at least three points";
    if (!a.empty() && a[0] == "path")
      return a.size() == 2 && ClipModes().count(a[1]) ? "" : "clip path wants and, or, xor, diff or copy";
    if (!a.empty() && a[0] == "region") {
      if (a.size() < 4 || !ClipModes().count(a[1]) || (a[2] != "alternate" && a[2] != "winding"))
        return "clip region wants MODE alternate|winding N1,N2,... and the points";
      // Counts gives an empty result for a malformed list, which the test below reports together
      // with a wrong number of points. Two triangles, 3,3, need 4 + 12 = 16 arguments.
      const std::vector<INT> counts = Counts(a[3], 3);
      size_t total = 0;
      for (INT n : counts) total += size_t(n);
      if (counts.empty() || a.size() != 4 + 2 * total || !coords(4, a.size() - 4))
        return "clip region: the points do not match the counts (each ring at least 3)";
      return "";
    }
    return "wants none, rect L T R B, polygon MODE points, path MODE or region MODE FILL counts points";
  }
  if (op == "transform") {
    if (a.size() == 1 && a[0] == "none") return "";
    float f;
    if (a.size() != 6) return "wants M11 M12 M21 M22 DX DY or none";
    for (auto& x : a)
      if (!Real(x, &f)) return "bad number '" + x + "'";
    return "";
  }
  // Text and image commands bring their own checks and their own drawing, RunText and RunImage.
  // They are asked after the names above, so a name handled there doesn't reach them.
  if (IsTextOp(op)) return CheckText(c);
  if (IsImageOp(op)) return CheckImage(c);
  if (op == "include") {
    // One plain name: no folder, nothing that leaves the script's folder.
    if (a.size() != 1 || a[0] == "." || a[0] == ".." || a[0].find_first_of("/\\:") != std::string::npos)
      return "wants the name of a script in the same folder";
    return "";
  }
  return "unknown drawing call '" + op + "'";
}

// In fractional units (`unit` > 1) a pen's width and a geometric pen's
// dashes are in those units; a width of 0 or 1 stays the one-pixel pen.
HPEN MakePen(const std::vector<std::string>& a, double unit) {
  // In sixteenths a width of 1.5 becomes 24 and 2 becomes 32, while 0 and 1 are kept as given.
  double given = 0;
  Coord(a[1], &given);
  const long width = given == 0 || given == 1 ? long(given) : long(std::lround(given * unit));
  COLORREF col = 0;
  Color(a[2], &col);
  DWORD style = DWORD(PenStyles().at(a[0]));
  bool geometric = false;
  // Settled before the options are read in order, because the dash lengths depend on it and the
  // word geometric may come after the dashes in the script.
  for (size_t i = 3; i < a.size(); ++i) geometric |= a[i] == "geometric";
  std::vector<DWORD> dashes;
  for (size_t i = 3; i < a.size(); ++i) {
    const std::string& o = a[i];
    // Round caps and joins have no line here: their flags are 0, so they are what a pen gets when
    // nothing else is set.
    if (o == "cap=square") style |= PS_ENDCAP_SQUARE;
    if (o == "cap=flat") style |= PS_ENDCAP_FLAT;
    if (o == "join=bevel") style |= PS_JOIN_BEVEL;
    if (o == "join=miter") style |= PS_JOIN_MITER;
    if (o.rfind("dashes=", 0) == 0) {
      std::stringstream ss(o.substr(7));
      std::string d;
      while (std::getline(ss, d, ',')) {
        double v = 0;
        Coord(d, &v);
        dashes.push_back(DWORD(std::lround(v * (geometric ? unit : 1))));
      }
    }
  }
  const int kind = int(style & PS_STYLE_MASK);
  // CreatePen knows neither the alternate and user styles nor caps and joins, so it gets the plain
  // pens alone. The rest go to ExtCreatePen.
  if (!geometric && kind != PS_ALTERNATE && kind != PS_USERSTYLE && (style & ~PS_STYLE_MASK) == 0)
    return CreatePen(kind, int(width), col);
  LOGBRUSH lb{BS_SOLID, col, 0};
  if (geometric) style |= PS_GEOMETRIC;
  // ExtCreatePen demands a width of 1 for a cosmetic pen, and a count of 0 with a null array
  // unless the style is the user style. Dashes given with another style are therefore left out.
  return ExtCreatePen(style, geometric ? DWORD(width) : 1, &lb, kind == PS_USERSTYLE ? DWORD(dashes.size()) : 0,
                      kind == PS_USERSTYLE ? dashes.data() : nullptr);
}

// Run selects the result and later deletes it with the script's other objects. That holds for the
// stock null brush too, as deleting a stock object does no harm. A null result means that the
// brush could not be made.
HBRUSH MakeBrush(const std::vector<std::string>& a) {
  COLORREF col = 0;
  if (a[0] == "null") return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  if (a[0] == "solid") {
    Color(a[1], &col);
    return CreateSolidBrush(col);
  }
  if (a[0] == "hatch") {
    Color(a[2], &col);
    return CreateHatchBrush(Hatches().at(a[1]), col);
  }
  long w = 0, h = 0;
  Int(a[1], &w);
  Int(a[2], &h);
  std::vector<uint32_t> px;
  for (size_t i = 3; i < a.size(); ++i) {
    Color(a[i], &col);
    // 32-bit rows: blue, green, red, 0.
    px.push_back((GetRValue(col) << 16) | (GetGValue(col) << 8) | GetBValue(col));
  }
  HBITMAP bm = CreateBitmap(int(w), int(h), 1, 32, px.data());
  if (!bm) return nullptr;
  HBRUSH b = CreatePatternBrush(bm);
  // The pattern brush doesn't need the bitmap once it is made, so the bitmap is freed here whether
  // or not the brush was created.
  DeleteObject(bm);
  return b;
}

// picture KIND DEPTH W H X Y DW DH [SX SY SW SH]: the picture through StretchDIBits.
BOOL DrawPicture(HDC dc, const std::vector<std::string>& a) {
  // Each number keeps the index of its argument, so v[1] is the depth and v[4] the target X; v[0],
  // the kind, stays 0. In the short form v[8] to v[11] are 0 and are not used.
  long v[12] = {};
  for (size_t i = 1; i < a.size() && i < 12; ++i) Int(a[i], &v[i]);
  std::vector<uint8_t> info, bits;
  if (!MakePicture(a[0], int(v[1]), int(v[2]), int(v[3]), &info, &bits)) return FALSE;
  const bool part = a.size() == 12;
  const int sx = part ? int(v[8]) : 0, sw = part ? int(v[10]) : int(v[2]), sh = part ? int(v[11]) : int(v[3]);
  // The script counts source rows from the top. For a bottom-up picture 100 rows high, 20 rows
  // from row 10 on start at 100 - 10 - 20 = 70.
  int sy = part ? int(v[9]) : 0;
  // A bottom-up bitmap counts its source rows from the bottom.
  if (reinterpret_cast<const BITMAPINFOHEADER*>(info.data())->biHeight > 0) sy = int(v[3]) - sy - sh;
  // The return value is a number of scan lines, not a BOOL, so success means more than zero.
  return StretchDIBits(dc, int(v[4]), int(v[5]), int(v[6]), int(v[7]), sx, sy, sw, sh, bits.data(),
                       reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, SRCCOPY) > 0;
}

}  // namespace

// Works line by line: split into words, cut the comment, check the arguments, then check the
// command against the page state. It stops at the first error, with the earlier commands still in
// the script, so the result is of use only after true. Includes are recorded but not opened here.
bool Parse(std::string_view text, Script* out, std::string* error) {
  *out = Script{};
  std::string all(text);
  std::stringstream in(all);
  std::string line;
  int number = 0;
  bool inPage = false, includes = false;
  while (std::getline(in, line)) {
    ++number;
    // getline removes the line feed alone; without this, the last word of each line in a CR LF
    // file would end in a carriage return and fail its check.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Command c;
    c.line = number;
    // The words and the columns they start at (1 the first character).
    std::vector<size_t> columns;
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
      at = line.find_first_not_of(" \t\v\f", at);
      if (at == std::string::npos) break;
      // At the last word the search finds nothing and gives npos, the largest value, so the
      // smaller of the two is the line's length.
      const size_t end = std::min(line.find_first_of(" \t\v\f", at), line.size());
      words.push_back(line.substr(at, end - at));
      columns.push_back(at + 1);
      at = end;
    }
    // A word starting with '#' that is no colour starts a comment.
    auto comment = [](const std::string& w) {
      COLORREF col;
      return !w.empty() && w[0] == '#' && !Color(w, &col);
    };
    if (words.empty() || comment(words[0])) continue;
    c.op = words[0];
    // A comment can follow the arguments: lineto 5 6 #end has two of them, while the colour in
    // bkcolor #FF0000 stays. A colour with a wrong number of digits is taken for a comment too,
    // and Check then reports the argument as missing.
    for (size_t i = 1; i < words.size() && !comment(words[i]); ++i) c.args.push_back(words[i]);
    std::string why = Check(c);
    if (why.empty()) {
      if (c.op == "page") {
        if (inPage) why = "a page is already open";
        inPage = true;
        ++out->pages;
      } else if (c.op == "endpage") {
        if (!inPage) why = "no page is open";
        inPage = false;
      } else if (c.op == "include") {
        if (inPage) why = "inside a page";
        // Noted so that a script made only of includes isn't refused below for having no page.
        // ParseFileAt counts again once the included pages are added.
        includes = true;
      } else if (c.op == "paper") {
        if (inPage) why = "inside a page (the paper changes between pages)";
      } else if (!inPage && c.op != "pen" && c.op != "brush") {
        why = "drawing outside a page";
      }
    }
    if (!why.empty()) {
      // The column of the argument the message quotes, else of the command.
      size_t column = columns[0];
      // Argument i is word i + 1, hence the shifted index. For the line brush blob the message
      // quotes blob, which is argument 0, and columns[1] gives 7.
      for (size_t i = 0; i < c.args.size(); ++i)
        if (why.find("'" + c.args[i] + "'") != std::string::npos) {
          column = columns[i + 1];
          break;
        }
      *error = "line " + std::to_string(number) + ": " + c.op + ": " + why + " (column " + std::to_string(column) + ")";
      return false;
    }
    out->commands.push_back(std::move(c));
  }
  if (inPage) {
    *error = "line " + std::to_string(number) + ": the last page is not ended (endpage)";
    return false;
  }
  if (out->pages == 0 && !includes) {
    *error = "the script has no page";
    return false;
  }
  return true;
}

namespace {

// What one script with its includes may cost: far more than any document
// needs, far less than runs a machine out of memory.
constexpr uintmax_t kLargestScriptFile = 4u << 20;
// This limit and the next are tested when an include is merged in, on the sum of both sides.
constexpr int kMostPages = 10000;
constexpr size_t kMostCommands = 2000000;

// Parses one file and puts the commands of each included script where its include stood, calling
// itself for them. The result is one flat list without include commands, which is what Run needs.
// Depth 0 is the script the caller named.
bool ParseFileAt(const std::filesystem::path& file, int depth, Script* out, std::string* error) {
  const std::string name = file.filename().string();
  std::error_code ec;
  // Asked first because opening a folder as a file can succeed on some systems and fail only on
  // reading. The error code form doesn't throw when the path is missing; the open below then
  // reports it.
  if (std::filesystem::is_directory(file, ec)) {
    *error = file.string() + ": a folder, not a script";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = file.string() + ": cannot be read";
    return false;
  }
  // Read in pieces up to the limit: a device or a pipe has no size.
  std::string text;
  char piece[65536];
  // The last piece is usually short: read then reports failure, but gcount still holds its bytes,
  // so the count decides. The loop ends once the text passes the limit, at most one piece beyond
  // it, and the size test below refuses it.
  while (text.size() <= kLargestScriptFile && in.read(piece, sizeof piece).gcount() > 0)
    text.append(piece, size_t(in.gcount()));
  if (in.bad()) {
    *error = file.string() + ": cannot be read";
    return false;
  }
  if (text.size() > kLargestScriptFile) {
    *error = file.string() + ": larger than " + std::to_string(kLargestScriptFile >> 20) + " MiB, more than a script can be";
    return false;
  }
  Script own;
  if (!Parse(text, &own, error)) {
    *error = file.string() + ": " + *error;
    return false;
  }
  *out = Script{};
  // The file's own pages are counted up front, so the limit tested at each include already covers
  // pages that come after it.
  out->pages = own.pages;
  for (Command& c : own.commands) {
    // Commands of the main script keep an empty source. Those of an included one carry its file
    // name, which is left alone as they move up through outer scripts, so an error names the file
    // the line is really in.
    if (depth > 0) c.source = name;
    if (c.op != "include") {
      out->commands.push_back(std::move(c));
      continue;
    }
    // The main script has depth 0, so a chain of four includes works and a fifth is refused. This
    // is also what ends a script that includes itself.
    if (depth >= 4) {
      *error = file.string() + ": line " + std::to_string(c.line) + ": include: nested too deep";
      return false;
    }
    Script sub;
    if (!ParseFileAt(file.parent_path() / c.args[0], depth + 1, &sub, error)) return false;
    // Includes fan out: the pages and commands they add are bounded as they come.
    if (out->pages + sub.pages > kMostPages || out->commands.size() + sub.commands.size() > kMostCommands) {
      *error = file.string() + ": line " + std::to_string(c.line) + ": include: the script with its includes has more than " +
               std::to_string(kMostPages) + " pages or " + std::to_string(kMostCommands) + " commands";
      return false;
    }
    out->pages += sub.pages;
    for (Command& s : sub.commands) out->commands.push_back(std::move(s));
  }
  if (out->pages == 0) {
    *error = file.string() + ": the script has no page";
    return false;
  }
  return true;
}

}  // namespace

// Gives Run a script ready to draw: includes resolved and the folder set. One folder is enough for
// the picture files of included scripts too, because an include may name only a script beside the
// one that includes it.
bool ParseFile(const std::filesystem::path& file, Script* out, std::string* error) {
  if (!ParseFileAt(file, 0, out, error)) return false;
  out->folder = file.parent_path();
  // Picture files are read now, so a missing or damaged one is named with
  // its line before anything is printed.
  // Each file once, however many lines name it.
  std::set<std::string> read;
  for (const Command& c : out->commands) {
    if (!IsImageOp(c.op)) continue;
    for (const std::string& name : ImageFiles(c)) {
      // insert reports false for a name already in the set, and the file is then not read again.
      if (!read.insert(name).second) continue;
      // The picture read here is dropped after the test; only success or the reason for failure is
      // used.
      DibImage img;
      std::string why;
      if (!ReadImageFile(out->folder / name, &img, &why)) {
        *error = (out->folder / (c.source.empty() ? file.filename().string() : c.source)).string() + ": line " +
                 std::to_string(c.line) + ": " + c.op + ": '" + name + "': " + why;
        return false;
      }
    }
  }
  return true;
}

namespace {

// Whether the command gives a coordinate, width or dash with a fraction.
bool UsesFractions(const Command& c) {
  static const char* const kGeometry[] = {"moveto", "lineto",  "polyline", "polygon",    "polypolygon",
                                          "rectangle", "ellipse", "bezier", "bezierto", "polylineto"};
  const auto& a = c.args;
  auto any = [&](size_t from) {
    for (size_t i = from; i < a.size(); ++i) {
      double v;
      // A point alone isn't enough: a file name such as a.png contains one too, so the word must
      // also read as a number.
      if (Fractional(a[i]) && Coord(a[i], &v)) return true;
    }
    return false;
  };
  for (const char* op : kGeometry)
    if (c.op == op) return any(0);
  if (c.op == "pen") {
    for (size_t i = 3; i < a.size(); ++i)
      if (a[i].rfind("dashes=", 0) == 0 && Fractional(a[i])) return true;
    return a.size() > 1 && Fractional(a[1]);
  }
  // The leading words are skipped, two for imagemask and one for the other image commands. Text
  // and transform commands fall through to false, so a fraction in them doesn't change the unit.
  if (IsImageOp(c.op)) return any(c.op == "imagemask" ? 2 : 1);
  return false;
}

}  // namespace

// Draws the script as one print job that is either finished or aborted: the first failing command
// ends the loop, the DC gets its own objects back, and the job is dropped. The script must have
// passed Parse, and one with includes must come from ParseFile.
bool Run(HDC dc, const Script& script, const std::u16string& docName, std::string* error) {
  // A script with fractions draws in sixteenths: every coordinate times 16,
  // under a world transform that divides by 16 (the script's own transform
  // applied after it), so a point lands between device pixels as the
  // interface maps it.
  double unit = 1;
  for (const Command& c : script.commands)
    if (UsesFractions(c)) {
      unit = 16;
      break;
    }
  float user[6] = {1, 0, 0, 1, 0, 0};
  bool userSet = false;
  auto applyTransform = [&](bool scaled) -> BOOL {
    const double k = scaled ? 1.0 / unit : 1.0;
    if (!userSet && k == 1.0) return SetGraphicsMode(dc, GM_COMPATIBLE) != 0;
    // The offsets are not divided, since they are added after the multiplication. With M11 2 and
    // DX 10, the coordinate 10.5 is passed as 168, and 168 * 2 / 16 + 10 gives 31, the same as
    // 10.5 * 2 + 10.
    XFORM xf{float(user[0] * k), float(user[1] * k), float(user[2] * k), float(user[3] * k), user[4], user[5]};
    return SetGraphicsMode(dc, GM_ADVANCED) != 0 && SetWorldTransform(dc, &xf);
  };
  DOCINFOW di{sizeof(DOCINFOW), docName.c_str(), nullptr, nullptr, 0};
  if (StartDocW(dc, &di) <= 0) {
    *error = "StartDoc failed: " + zv::ErrorText(GetLastError());
    return false;
  }
  // Holds the pens and brushes made below, and is handed to RunText as well. They stay alive until
  // the loop has ended, since one may be selected in the DC at any moment before that.
  std::vector<HGDIOBJ> made;
  HGDIOBJ firstPen = nullptr, firstBrush = nullptr, firstFont = nullptr;
  bool ok = unit == 1 || applyTransform(true);
  if (!ok) *error = "SetWorldTransform failed: " + zv::ErrorText(GetLastError());
  for (const Command& c : script.commands) {
    // Tested at the top so that a failed first transform skips the whole script, yet still reaches
    // the clean-up and AbortDoc.
    if (!ok) break;
    const auto& a = c.args;
    auto pts = [&](size_t from) { return Points(a, from, unit); };
    auto at = [&](size_t i) { return int(Scaled(a[i], unit)); };
    std::string why;
    BOOL r = TRUE;
    if (c.op == "page") {
      r = StartPage(dc) > 0;
    } else if (c.op == "endpage") {
      r = EndPage(dc) > 0;
    } else if (c.op == "pen" || c.op == "brush") {
      HGDIOBJ h = c.op == "pen" ? static_cast<HGDIOBJ>(MakePen(a, unit)) : static_cast<HGDIOBJ>(MakeBrush(a));
      r = h != nullptr;
      if (h) {
        HGDIOBJ old = SelectObject(dc, h);
        // Only the first selection returns the DC's original pen; later ones return pens of the
        // script, which will be deleted. So the first is remembered and put back at the end.
        if (c.op == "pen" && !firstPen) firstPen = old;
        if (c.op == "brush" && !firstBrush) firstBrush = old;
        made.push_back(h);
      }
    } else if (c.op == "paper") {
      // ResetDC with the DC's DEVMODE changed, as an application changes
      // the paper of the pages that follow.
      std::vector<BYTE> dm;
      r = zv::PrinterDcDevmode(dc, &dm) ? TRUE : FALSE;
      // The driver's structure may be shorter than DEVMODEW. dmPaperSize is the last field written
      // below, with dmFields and dmOrientation before it, so a block that reaches its end has room
      // for them.
      if (r && dm.size() < offsetof(DEVMODEW, dmPaperSize) + sizeof(SHORT)) {
        why = "the printer DC has no DEVMODE to change";
        r = FALSE;
      }
      if (r) {
        auto* d = reinterpret_cast<DEVMODEW*>(dm.data());
        long code = 0;
        if (Papers().count(a[0]))
          code = Papers().at(a[0]);
        else
          Int(a[0], &code);
        d->dmPaperSize = SHORT(code);
        d->dmFields |= 0x2;  // DM_PAPERSIZE
        // A paper code stands instead of a length and width of its own.
        d->dmFields &= ~DWORD(0x4 | 0x8);
        if (a.size() == 2) {
          d->dmOrientation = SHORT(a[1] == "landscape" ? 2 : 1);
          d->dmFields |= 0x1;  // DM_ORIENTATION
        }
        r = ResetDCW(dc, d) != nullptr;
      }
    } else if (c.op == "picture") {
      // Built-in pictures keep whole device units.
      r = (unit == 1 || applyTransform(false)) && DrawPicture(dc, a) && (unit == 1 || applyTransform(true));
    } else if (IsImageOp(c.op)) {
      // Image commands get the unit itself, unlike built-in pictures and text, which are drawn
      // with the division by 16 taken off for the time of the call.
      r = RunImage(dc, c, script.folder, unit, &why);
    } else if (c.op == "rop2") {
      long v = 0;
      Int(a[0], &v);
      r = SetROP2(dc, int(v)) != 0;
    } else if (c.op == "fillmode") {
      r = SetPolyFillMode(dc, a[0] == "winding" ? WINDING : ALTERNATE) != 0;
    } else if (c.op == "brushorigin") {
      long v[2] = {};
      Int(a[0], &v[0]);
      Int(a[1], &v[1]);
      r = SetBrushOrgEx(dc, int(v[0]), int(v[1]), nullptr);
    } else if (c.op == "miterlimit") {
      // The limit is a ratio of lengths, so it isn't multiplied by the unit.
      double v = 10;
      Coord(a[0], &v);
      r = SetMiterLimit(dc, FLOAT(v), nullptr);
    } else if (c.op == "bkcolor" || c.op == "textcolor") {
      COLORREF col = 0;
      Color(a[0], &col);
      r = (c.op == "bkcolor" ? SetBkColor(dc, col) : SetTextColor(dc, col)) != CLR_INVALID;
    } else if (c.op == "moveto") {
      r = MoveToEx(dc, at(0), at(1), nullptr);
    } else if (c.op == "lineto") {
      r = LineTo(dc, at(0), at(1));
    } else if (c.op == "rectangle") {
      r = Rectangle(dc, at(0), at(1), at(2), at(3));
    } else if (c.op == "ellipse") {
      r = Ellipse(dc, at(0), at(1), at(2), at(3));
    } else if (c.op == "polyline" || c.op == "polygon" || c.op == "bezier") {
      auto p = pts(0);
      r = c.op == "polyline"  ? Polyline(dc, p.data(), int(p.size()))
          : c.op == "polygon" ? Polygon(dc, p.data(), int(p.size()))
                              : PolyBezier(dc, p.data(), DWORD(p.size()));
    } else if (c.op == "polylineto" || c.op == "bezierto") {
      auto p = pts(0);
      r = c.op == "polylineto" ? PolylineTo(dc, p.data(), DWORD(p.size())) : PolyBezierTo(dc, p.data(), DWORD(p.size()));
    } else if (c.op == "polypolygon") {
      std::vector<INT> counts = Counts(a[0], 2);
      auto p = pts(1);
      r = PolyPolygon(dc, p.data(), counts.data(), int(counts.size()));
    } else if (c.op == "beginpath") {
      r = BeginPath(dc);
    } else if (c.op == "endpath") {
      r = EndPath(dc);
    } else if (c.op == "closefigure") {
      r = CloseFigure(dc);
    } else if (c.op == "strokepath") {
      r = StrokePath(dc);
    } else if (c.op == "fillpath") {
      r = FillPath(dc);
    } else if (c.op == "strokeandfillpath") {
      r = StrokeAndFillPath(dc);
    } else if (c.op == "clip") {
      // Regions are in device pixels: their points are whole pixels.
      if (a[0] == "none") {
        // A null region removes the clipping altogether.
        r = SelectClipRgn(dc, nullptr) != RGN_ERROR;
      } else if (a[0] == "rect") {
        long v[4] = {};
        for (int i = 0; i < 4; ++i) Int(a[size_t(1 + i)], &v[i]);
        // Narrows the clipping already in force, whereas the polygon form below replaces it.
        r = IntersectClipRect(dc, int(v[0]), int(v[1]), int(v[2]), int(v[3])) != RGN_ERROR;
      } else if (a[0] == "path") {
        r = SelectClipPath(dc, ClipModes().at(a[1]));
      } else if (a[0] == "region") {
        std::vector<INT> counts = Counts(a[3], 3);
        auto p = Points(a, 4, 1);
        HRGN rgn = CreatePolyPolygonRgn(p.data(), counts.data(), int(counts.size()), a[2] == "winding" ? WINDING : ALTERNATE);
        r = rgn && ExtSelectClipRgn(dc, rgn, ClipModes().at(a[1])) != RGN_ERROR;
        // The DC works with a copy of the region, so the handle is freed here after success and
        // failure alike.
        if (rgn) DeleteObject(rgn);
      } else {
        auto p = Points(a, 2, 1);
        HRGN rgn = CreatePolygonRgn(p.data(), int(p.size()), a[1] == "winding" ? WINDING : ALTERNATE);
        r = rgn && SelectClipRgn(dc, rgn) != RGN_ERROR;
        if (rgn) DeleteObject(rgn);
      }
    } else if (IsTextOp(c.op)) {
      // Text keeps whole logical units (the script's transform alone).
      r = (unit == 1 || applyTransform(false)) && RunText(dc, c, &made, &firstFont) &&
          (unit == 1 || applyTransform(true));
    } else if (c.op == "include") {
      SetLastError(ERROR_INVALID_PARAMETER);  // only ParseFile resolves includes
      r = FALSE;
    } else if (c.op == "transform") {
      // Going back to none also resets the matrix, because in sixteenths applyTransform still
      // multiplies it by 1/16 and would otherwise keep the old rotation or scale.
      userSet = a[0] != "none";
      if (userSet) {
        for (int i = 0; i < 6; ++i) Real(a[size_t(i)], &user[i]);
      } else {
        const float id[6] = {1, 0, 0, 1, 0, 0};
        std::copy(id, id + 6, user);
      }
      r = applyTransform(unit > 1);
    }
    // A reason given by the command itself goes before the system's last error. The message is
    // built here, before the clean-up calls below can change that error.
    if (!r) {
      *error = (c.source.empty() ? "" : c.source + ": ") + "line " + std::to_string(c.line) + ": " + c.op +
               (why.empty() ? " failed: " + zv::ErrorText(GetLastError()) : ": " + why);
      ok = false;
    }
  }
  // The originals go back first because GDI doesn't delete a pen, brush or font properly while it
  // is selected. One that is still null was not replaced by the script.
  if (firstPen) SelectObject(dc, firstPen);
  if (firstBrush) SelectObject(dc, firstBrush);
  if (firstFont) SelectObject(dc, firstFont);
  for (HGDIOBJ h : made) DeleteObject(h);
  if (!ok) {
    // Ends the job without printing the rest, so EndDoc must not follow; the error text was set
    // where the failure occurred.
    AbortDoc(dc);
    return false;
  }
  if (EndDoc(dc) <= 0) {
    *error = "EndDoc failed: " + zv::ErrorText(GetLastError());
    return false;
  }
  return true;
}

}  // namespace zv::drawscript
