// Text commands of drawing scripts.
#include "tools/drawscript/text_commands.h"

#include <charconv>

#include "platform/base/strings.h"
#include "platform/gdi/text.h"

namespace zv::drawscript {

namespace {

// Checks the text commands of a script and turns them into GDI calls. CheckText tests the
// arguments first; RunText and LayoutTextCommand then build their call through MakeTextCall, which
// indexes the arguments and ignores parse results, so it relies on that check having passed.
// MakeFont serves both checking and drawing, so the two accept the same fonts. Numbers go through
// one parser that takes a whole string within plus or minus 1,000,000.
bool ParseBoundedLong(const std::string& s, long* v) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto r = std::from_chars(b, e, *v);
  // The end pointer must reach the end of the string, so "12x" is refused, as is an empty string.
  return r.ec == std::errc() && r.ptr == e && *v >= -1000000 && *v <= 1000000;
}

// Tests n arguments starting at `from` and throws the values away; too few arguments count as a
// failure.
bool Ints(const std::vector<std::string>& a, size_t from, size_t n) {
  long v;
  for (size_t i = from; i < from + n; ++i)
    if (i >= a.size() || !ParseBoundedLong(a[i], &v)) return false;
  return true;
}

// Splits at commas, and one bad item empties the whole result, which callers read as a malformed
// list. For "5,5" it returns two values.
std::vector<long> List(const std::string& s) {
  std::vector<long> out;
  size_t at = 0;
  // The `<=` lets an empty last item be seen: after "1," the position equals the size, the empty
  // piece fails to parse and the list is refused.
  while (at <= s.size()) {
    const size_t comma = s.find(',', at);
    long v;
    if (!ParseBoundedLong(s.substr(at, comma == std::string::npos ? std::string::npos : comma - at), &v)) return {};
    out.push_back(v);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

// The result's size counts UTF-16 units and includes the joining spaces, so "a b" needs three
// advances in textdx.
std::u16string Words(const std::vector<std::string>& a, size_t from) {
  std::string s;
  for (size_t i = from; i < a.size(); ++i) s += (i > from ? " " : "") + a[i];
  return zv::ToU16(s);
}

// Each return uses the comma operator: the field is assigned first, then true is returned. A
// repeated option simply overwrites the earlier value, and an unknown one makes MakeFont fail.
bool FontOption(const std::string& o, LOGFONTW* lf) {
  long v;
  if (o == "bold") return lf->lfWeight = FW_BOLD, true;
  if (o == "italic") return lf->lfItalic = 1, true;
  if (o == "underline") return lf->lfUnderline = 1, true;
  if (o == "strikeout") return lf->lfStrikeOut = 1, true;
  // GDI counts escapement in tenths of a degree, so 0 to 3599 is one full turn. Orientation is set
  // to the same value so that the characters turn with their baseline.
  if (o.rfind("escapement=", 0) == 0 && ParseBoundedLong(o.substr(11), &v) && v >= 0 && v < 3600)
    return lf->lfEscapement = lf->lfOrientation = LONG(v), true;
  if (o.rfind("width=", 0) == 0 && ParseBoundedLong(o.substr(6), &v) && v >= 0) return lf->lfWidth = LONG(v), true;
  if (o.rfind("charset=", 0) == 0 && ParseBoundedLong(o.substr(8), &v) && v >= 0 && v <= 255)
    return lf->lfCharSet = BYTE(v), true;
  return false;
}

bool MakeFont(const std::vector<std::string>& a, LOGFONTW* lf) {
  *lf = LOGFONTW{};
  long h;
  if (a.size() < 2 || !ParseBoundedLong(a[1], &h)) return false;
  lf->lfHeight = LONG(h);
  lf->lfWeight = FW_NORMAL;
  std::u16string face = zv::ToU16(a[0]);
  for (auto& c : face)
    if (c == u'_') c = u' ';
  // LF_FACESIZE includes the terminating null. The structure was zeroed above, so a name that
  // passes this test stays terminated after the copy.
  if (face.size() >= LF_FACESIZE) return false;
  std::copy(face.begin(), face.end(), lf->lfFaceName);
  for (size_t i = 2; i < a.size(); ++i)
    if (!FontOption(a[i], lf)) return false;
  return true;
}

}  // namespace

bool IsTextOp(const std::string& op) {
  return op == "font" || op == "bkmode" || op == "textalign" || op == "text" || op == "textopaque" ||
         op == "textdx" || op == "textglyphs";
}

// Returns only the complaint itself, without command name or position. The minimum argument counts
// here are what make the direct indexing in MakeTextCall and RunText valid.
std::string CheckText(const Command& c) {
  const auto& a = c.args;
  const std::string& op = c.op;
  if (op == "font") {
    LOGFONTW lf;
    return MakeFont(a, &lf) ? "" : "wants FACE HEIGHT [bold] [italic] [underline] [strikeout] [escapement=N] ...";
  }
  if (op == "bkmode") return a.size() == 1 && (a[0] == "transparent" || a[0] == "opaque") ? "" : "transparent or opaque";
  if (op == "textalign")
    return a.size() == 1 && (a[0] == "top" || a[0] == "baseline" || a[0] == "bottom") ? "" : "top, baseline or bottom";
  if (op == "text") return a.size() >= 3 && Ints(a, 0, 2) ? "" : "wants X Y and the text";
  if (op == "textopaque") return a.size() >= 7 && Ints(a, 0, 6) ? "" : "wants X Y L T R B and the text";
  if (op == "textdx") {
    if (a.size() < 4 || !Ints(a, 0, 2)) return "wants X Y D1,D2,... and the text";
    // A malformed list arrives here empty, so it fails the count against any non-empty text and
    // gets the same message as a wrong number of advances.
    return List(a[2]).size() == Words(a, 3).size() ? "" : "one advance per character";
  }
  if (op == "textglyphs") return a.size() >= 3 && Ints(a, 0, a.size()) ? "" : "wants X Y and glyph indices";
  return "unknown drawing call '" + op + "'";
}

namespace {

// The ExtTextOutW arguments of a text command.
struct TextCall {
  int x = 0, y = 0;
  UINT options = 0;
  RECT rect{};
  std::u16string text;
  // Empty means the font's own spacing; callers then pass a null pointer instead of the array.
  std::vector<INT> dx;
};

// False means only that the command is not one of the four that place text. The arguments must
// already have passed CheckText, since they are indexed and converted without further tests.
bool MakeTextCall(const Command& c, TextCall* t) {
  const auto& a = c.args;
  if (c.op != "text" && c.op != "textopaque" && c.op != "textdx" && c.op != "textglyphs") return false;
  long x = 0, y = 0;
  ParseBoundedLong(a[0], &x);
  ParseBoundedLong(a[1], &y);
  t->x = int(x);
  t->y = int(y);
  if (c.op == "text") {
    t->text = Words(a, 2);
  } else if (c.op == "textopaque") {
    long r[4];
    for (int i = 0; i < 4; ++i) ParseBoundedLong(a[2 + size_t(i)], &r[i]);
    t->rect = RECT{LONG(r[0]), LONG(r[1]), LONG(r[2]), LONG(r[3])};
    t->options = ETO_OPAQUE;
    t->text = Words(a, 6);
  } else if (c.op == "textdx") {
    t->text = Words(a, 3);
    for (long v : List(a[2])) t->dx.push_back(INT(v));
  } else {
    for (size_t i = 2; i < a.size(); ++i) {
      long g = 0;
      ParseBoundedLong(a[i], &g);
      t->text.push_back(char16_t(g));
    }
    // With this option the units in `text` are glyph indices of the selected font, not characters.
    t->options = ETO_GLYPH_INDEX;
  }
  return true;
}

}  // namespace

// Uses the same TextCall as RunText, so the layout is computed from the arguments that drawing
// would use.
bool LayoutTextCommand(HDC dc, const Command& c, zv::TextLayout* out) {
  TextCall t;
  if (!MakeTextCall(c, &t)) return false;
  return zv::LayoutText(dc, t.x, t.y, t.options, t.text.c_str(), UINT(t.text.size()),
                        t.dx.empty() ? nullptr : t.dx.data(), out);
}

BOOL RunText(HDC dc, const Command& c, std::vector<HGDIOBJ>* made, HGDIOBJ* firstFont) {
  const auto& a = c.args;
  if (c.op == "font") {
    LOGFONTW lf;
    if (!MakeFont(a, &lf)) return FALSE;
    HFONT f = CreateFontIndirectW(&lf);
    if (!f) return FALSE;
    // The font is recorded before it is selected, so the caller can delete it later, once it is no
    // longer selected in the DC.
    made->push_back(f);
    HGDIOBJ old = SelectObject(dc, f);
    // Only the first font command stores the previous font, so *firstFont must start as null.
    // Later fonts replace fonts made here, which are not the one to restore.
    if (!*firstFont) *firstFont = old;
    return TRUE;
  }
  if (c.op == "bkmode") return SetBkMode(dc, a[0] == "opaque" ? OPAQUE : TRANSPARENT) != 0;
  // SetTextAlign returns the previous alignment, and zero is a valid one (TA_TOP), so failure is
  // told by GDI_ERROR, unlike SetBkMode above, where zero means failure.
  if (c.op == "textalign")
    return SetTextAlign(dc, a[0] == "baseline" ? TA_BASELINE : a[0] == "bottom" ? TA_BOTTOM : TA_TOP) != static_cast<UINT>(GDI_ERROR);
  TextCall t;
  if (!MakeTextCall(c, &t)) return FALSE;
  if (c.op == "text") return TextOutW(dc, t.x, t.y, t.text.c_str(), int(t.text.size()));
  return ExtTextOutW(dc, t.x, t.y, t.options, t.options & ETO_OPAQUE ? &t.rect : nullptr, t.text.c_str(),
                     UINT(t.text.size()), t.dx.empty() ? nullptr : t.dx.data());
}

}  // namespace zv::drawscript
