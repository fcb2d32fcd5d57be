// Realised fonts: fontconfig chooses the file, FreeType reads it.
#include "platform/gdi/fontface.h"
#include "platform/gdi/measure.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#include <sanitizer/lsan_interface.h>
#define ZV_FONTFACE_LSAN 1
#endif
#endif

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace zv::gdi {

namespace {

// The realisations kept for later calls: at most kMaxFonts, the one used
// longest ago dropped first (a font handed out stays valid while its holders
// keep it; realising it again gives a new font object).
class FontCache {
 public:
  static constexpr size_t kMaxFonts = 256;
  std::shared_ptr<RealizedFont> Find(const std::string& key) {
    auto it = fonts_.find(key);
    if (it == fonts_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second.use);
    return it->second.font;
  }
  void Put(const std::string& key, std::shared_ptr<RealizedFont> font) {
    if (auto it = fonts_.find(key); it != fonts_.end()) {
      order_.splice(order_.begin(), order_, it->second.use);
      it->second.font = std::move(font);
      return;
    }
    order_.push_front(key);
    fonts_.emplace(key, Entry{std::move(font), order_.begin()});
    while (fonts_.size() > kMaxFonts) {
      fonts_.erase(order_.back());
      order_.pop_back();
    }
  }
  size_t Size() const { return fonts_.size(); }

 private:
  struct Entry {
    std::shared_ptr<RealizedFont> font;
    std::list<std::string>::iterator use;
  };
  std::map<std::string, Entry> fonts_;
  std::list<std::string> order_;  // most recently used first
};

// The libraries and the realisations, made once and kept for the process
// (fonts handed to modules stay valid whatever the order of exit).
struct Library {
  FT_Library ft = nullptr;
  std::mutex lock;
  FontCache fonts;
  ULONG nextUniq = 0;
  // fontconfig's answers (file, face index) by the request they answer: the
  // family asked for, the weight and the slant, which is all the pattern
  // holds (a family realised at several sizes or angles is matched once).
  // Emptied when a font file is added, which can change an answer.
  std::map<std::string, std::pair<std::string, int>> matches;
  Library() {
    if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
    {
#ifdef ZV_FONTFACE_LSAN
      // Reading the system's configuration leaves a block of fontconfig's
      // own unreferenced, once a process; the leak checker of the sanitizer
      // build is not to count it against the caller.
      __lsan::ScopedDisabler once;
#endif
      FcInit();
    }
    // fontconfig's configuration (with the fonts added for this process)
    // goes at exit; the realised fonts hold nothing of it.
    std::atexit([] { FcFini(); });
  }
};
Library& Lib() {
  static Library* l = new Library;
  return *l;
}

std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf16(const char* s) {
  std::u16string out;
  if (!s) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    char32_t c = *p++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= (0x3F >> more);
    for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3F);
    if (c >= 0x10000) {
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

// Japanese system faces that fontconfig does not know by name, in the forms
// printer data and dialogs give them (full-width Latin letters, half-width
// katakana, ASCII), and the installed families that stand for them.
struct FaceAlias {
  const char16_t* name;
  const char* family;
};
constexpr FaceAlias kFaceAliases[] = {
    {u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", "IPAGothic"},                // full-width
    {u"MS \uFF7A\uFF9E\uFF7C\uFF6F\uFF78", "IPAGothic"},                      // half-width
    {u"MS Gothic", "IPAGothic"},
    {u"\uFF2D\uFF33 \u660E\u671D", "IPAMincho"},
    {u"MS \u660E\u671D", "IPAMincho"},
    {u"MS Mincho", "IPAMincho"},
    {u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF", "IPAPGothic"},
    {u"MS P\uFF7A\uFF9E\uFF7C\uFF6F\uFF78", "IPAPGothic"},
    {u"MS PGothic", "IPAPGothic"},
    {u"\uFF2D\uFF33 \uFF30\u660E\u671D", "IPAPMincho"},
    {u"MS P\u660E\u671D", "IPAPMincho"},
    {u"MS PMincho", "IPAPMincho"},
};

// The family fontconfig is asked for: an alias's family, else the name.
std::string FamilyFor(const std::u16string& name) {
  for (const FaceAlias& a : kFaceAliases)
    if (name == a.name) return a.family;
  return Utf8(name);
}

}  // namespace

struct RealizedFont::Face {
  FT_Face face = nullptr;
  FT_Matrix matrix{0x10000, 0, 0, 0x10000};
  FT_Pos embolden = 0;  // 26.6, 0: none
  // An "@" face: the glyphs that lie turned, their matrix and their shift
  // (26.6) into the line's cell.
  std::unordered_set<FT_UInt> turned;
  FT_Matrix turnedMatrix{0x10000, 0, 0, 0x10000};
  FT_Vector turnedDelta{0, 0};
  // Advances along the baseline (26.6) already worked out: a glyph's advance
  // depends on this face's size and stretch alone, and text measures and
  // draws every character through it (loading the glyph, hinted, each time
  // cost a tenth of drawing a page of repeated text). Read and written
  // under the library's lock.
  std::unordered_map<FT_UInt, LONG> advances;
  // The advance of a turned glyph of an "@" face (28.4, the cell height; 0
  // in other faces).
  FIX turnedAdvance = 0;
  // Glyph images already rendered: a glyph's 1-bit image depends on this
  // face's size, transform and simulations alone, and text draws every
  // character through one (FreeType rendering it again for every line of a
  // page of repeated text). Read and written under the library's lock;
  // bounded (ImageCacheBudget).
  std::unordered_map<FT_UInt, std::shared_ptr<const zv::ddi::GlyphImage>> images;
  size_t imageBytes = 0;
  ~Face() {
    DropImages();
    if (face) FT_Done_Face(face);
  }
  void DropImages();
  // The glyph's image, rendered once and kept (the caller holds the lock);
  // null when it cannot be rendered.
  std::shared_ptr<const zv::ddi::GlyphImage> Image(ULONG glyph);
  // Loads a glyph transformed and emboldened (the caller holds the lock).
  bool Load(ULONG glyph) {
    const bool turn = turned.count(FT_UInt(glyph)) != 0;
    FT_Set_Transform(face, turn ? &turnedMatrix : &matrix, turn ? &turnedDelta : nullptr);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return false;
    FT_GlyphSlot s = face->glyph;
    if (s->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    if (embolden) {
      FT_Outline_EmboldenXY(&s->outline, embolden, embolden);
      s->advance.x += embolden;  // the advance grows with the stroke along the baseline
    }
    return true;
  }
};

namespace {

// The bytes of glyph images all faces keep at most, and one face keeps at
// most (a face past its share drops what it keeps and starts again; a face
// finding the whole budget taken renders without keeping).
constexpr size_t kImageBytesAll = size_t{64} << 20;
constexpr size_t kImageBytesFace = size_t{8} << 20;
std::atomic<size_t> gImageBytes{0};

size_t ImageBytes(const zv::ddi::GlyphImage& img) { return sizeof img + img.rows.size(); }

}  // namespace

void RealizedFont::Face::DropImages() {
  gImageBytes.fetch_sub(imageBytes);
  imageBytes = 0;
  images.clear();
}

std::shared_ptr<const zv::ddi::GlyphImage> RealizedFont::Face::Image(ULONG glyph) {
  if (auto known = images.find(FT_UInt(glyph)); known != images.end()) return known->second;
  if (!Load(glyph)) return nullptr;
  FT_GlyphSlot s = face->glyph;
  auto out = std::make_shared<zv::ddi::GlyphImage>();
  if (!RenderLoadedGlyph(s, out.get(), embolden == 0)) return nullptr;
  out->advance = turnedAdvance && turned.count(FT_UInt(glyph)) ? turnedAdvance : FIX(s->advance.x / 4);
  const size_t bytes = ImageBytes(*out);
  if (imageBytes + bytes > kImageBytesFace) DropImages();
  if (bytes <= kImageBytesFace && gImageBytes.load() + bytes <= kImageBytesAll) {
    gImageBytes.fetch_add(bytes);
    imageBytes += bytes;
    images.emplace(FT_UInt(glyph), out);
  }
  return out;
}

size_t GlyphImageBytesKept() { return gImageBytes.load(); }

namespace {

// The pixel box of a 1-bit image of an outline whose control box is `cbox`
// (26.6), as the glyph slot's own rendering sets it: the box's sides
// rounded so that a pixel whose centre lies inside is covered (the left and
// bottom sides from half a pixel up, the right and top ones from just past
// half), and a side collapsed to no pixels widened by one towards the side
// the rounding left more of. Left, bottom, right, top in pixels; false when
// a side lies beyond 16 bits.
bool MonoBox(const FT_BBox& cbox, FT_Pos box[4]) {
  FT_Pos lo[2] = {cbox.xMin >> 6, cbox.yMin >> 6}, hi[2] = {cbox.xMax >> 6, cbox.yMax >> 6};
  const FT_Pos loRest[2] = {cbox.xMin & 63, cbox.yMin & 63}, hiRest[2] = {cbox.xMax & 63, cbox.yMax & 63};
  for (int i = 0; i < 2; ++i) {
    lo[i] += (loRest[i] + 31) >> 6;
    hi[i] += (hiRest[i] + 32) >> 6;
    if (lo[i] == hi[i]) {
      if (((loRest[i] + 31) & 63) - 31 + ((hiRest[i] + 32) & 63) - 32 < 0)
        --lo[i];
      else
        ++hi[i];
    }
  }
  box[0] = lo[0], box[1] = lo[1], box[2] = hi[0], box[3] = hi[1];
  return lo[0] >= -0x8000 && hi[0] <= 0x7FFF && lo[1] >= -0x8000 && hi[1] <= 0x7FFF;
}

}  // namespace

// The outline drawn straight into the image's rows (bytes of eight pixels,
// the first at bit 7): the slot's own rendering would allocate a bitmap of
// its own for every glyph, free the one before, and leave its rows to be
// copied over. The outline is moved so that the box's bottom left is the
// origin, drawn, and moved back. An outline as loaded for the one-bit
// target has its box set in the slot already (FreeType's load works it out
// the same way when it does not render); a slot without one (a bitmap box
// of no pixels) and a changed outline have it worked out here.
bool RenderLoadedGlyph(FT_GlyphSlotRec_* slot, zv::ddi::GlyphImage* out, bool asLoaded) {
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Outline& outline = slot->outline;
  FT_Pos box[4];
  if (asLoaded && slot->bitmap.width != 0 && slot->bitmap.rows != 0) {
    box[0] = slot->bitmap_left, box[3] = slot->bitmap_top;
    box[2] = box[0] + FT_Pos(slot->bitmap.width), box[1] = box[3] - FT_Pos(slot->bitmap.rows);
    if (box[0] < -0x8000 || box[2] > 0x7FFF || box[1] < -0x8000 || box[3] > 0x7FFF) return false;
  } else {
    FT_BBox cbox;
    FT_Outline_Get_CBox(&outline, &cbox);
    if (!MonoBox(cbox, box)) return false;
  }
  const unsigned width = unsigned(box[2] - box[0]), rows = unsigned(box[3] - box[1]);
  const size_t stride = (size_t(width) + 7) / 8;
  out->width = LONG(width);
  out->height = LONG(rows);
  out->origin = {LONG(box[0]), LONG(-box[3])};
  out->rows.assign(stride * rows, 0);
  FT_Bitmap target{};
  target.rows = rows;
  target.width = width;
  target.pitch = int(stride);
  target.buffer = out->rows.data();
  target.num_grays = 2;
  target.pixel_mode = FT_PIXEL_MODE_MONO;
  const FT_Pos dx = -box[0] * 64, dy = -box[1] * 64;
  if (dx || dy) FT_Outline_Translate(&outline, dx, dy);
  const FT_Error error = FT_Outline_Get_Bitmap(slot->library, &outline, &target);
  if (dx || dy) FT_Outline_Translate(&outline, -dx, -dy);
  return error == 0;
}

std::shared_ptr<const zv::ddi::GlyphImage> RealizedFont::GlyphImageOf(ULONG glyph) const {
  std::lock_guard<std::mutex> g(Lib().lock);
  return face && face->face ? face->Image(glyph) : nullptr;
}

namespace {

class FaceSource : public zv::ddi::GlyphSource {
 public:
  explicit FaceSource(std::shared_ptr<RealizedFont::Face> f) : face_(std::move(f)) {}
  bool Image(HGLYPH hg, zv::ddi::GlyphImage* out) override {
    std::lock_guard<std::mutex> g(Lib().lock);
    const auto img = face_->Image(hg);
    if (!img) return false;
    *out = *img;
    return true;
  }
  bool Outline(HGLYPH hg, zv::ddi::Path* out) override {
    std::lock_guard<std::mutex> g(Lib().lock);
    if (!face_->Load(hg)) return false;
    struct Walk {
      zv::ddi::Path* path;
      POINTFIX cur{0, 0};
      bool open = false;
    } w{out};
    FT_Outline_Funcs f{};
    f.move_to = [](const FT_Vector* to, void* u) {
      auto* w = static_cast<Walk*>(u);
      if (w->open) w->path->Close();
      w->cur = POINTFIX{FIX(to->x >> 2), FIX(-(to->y >> 2))};
      w->path->MoveTo(w->cur);
      w->open = true;
      return 0;
    };
    f.line_to = [](const FT_Vector* to, void* u) {
      auto* w = static_cast<Walk*>(u);
      w->cur = POINTFIX{FIX(to->x >> 2), FIX(-(to->y >> 2))};
      w->path->LineTo(w->cur);
      return 0;
    };
    f.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
      auto* w = static_cast<Walk*>(u);
      const POINTFIX q{FIX(c->x >> 2), FIX(-(c->y >> 2))}, e{FIX(to->x >> 2), FIX(-(to->y >> 2))};
      const POINTFIX c1{FIX(w->cur.x + 2 * (q.x - w->cur.x) / 3), FIX(w->cur.y + 2 * (q.y - w->cur.y) / 3)};
      const POINTFIX c2{FIX(e.x + 2 * (q.x - e.x) / 3), FIX(e.y + 2 * (q.y - e.y) / 3)};
      w->path->BezierTo(c1, c2, e);
      w->cur = e;
      return 0;
    };
    f.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
      auto* w = static_cast<Walk*>(u);
      const POINTFIX e{FIX(to->x >> 2), FIX(-(to->y >> 2))};
      w->path->BezierTo({FIX(c1->x >> 2), FIX(-(c1->y >> 2))}, {FIX(c2->x >> 2), FIX(-(c2->y >> 2))}, e);
      w->cur = e;
      return 0;
    };
    if (FT_Outline_Decompose(&face_->face->glyph->outline, &f, &w) != 0) return false;
    if (w.open) out->Close();
    return true;
  }

 private:
  std::shared_ptr<RealizedFont::Face> face_;
};

// Characters that an "@" face sets turned: the full-width ones (Hangul
// jamo, CJK symbols and punctuation, kana, ideographs, Yi, Hangul
// syllables, compatibility ideographs, vertical and full-width forms).
bool FullWidth(FT_ULong c) {
  static constexpr FT_ULong kRanges[][2] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD}};
  for (const auto& r : kRanges)
    if (c >= r[0] && c <= r[1]) return true;
  return false;
}

// A 2 x 2 matrix: x' = a x + b y, y' = c x + d y.
struct M2 {
  double a, b, c, d;
  M2 operator*(const M2& o) const {
    return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d};
  }
  // The same map with y pointing the other way.
  M2 Flipped() const { return {a, -b, -c, d}; }
};

}  // namespace

ULONG RealizedFont::GlyphIndex(char32_t c) const {
  std::lock_guard<std::mutex> g(Lib().lock);
  return face && face->face ? FT_Get_Char_Index(face->face, c) : 0;
}

bool RealizedFont::Turned(ULONG glyph) const {
  std::lock_guard<std::mutex> g(Lib().lock);
  return face && face->turned.count(FT_UInt(glyph)) != 0;
}

LONG RealizedFont::Advance(ULONG glyph) const {
  std::lock_guard<std::mutex> g(Lib().lock);
  if (!face || !face->face) return 0;
  if (face->turned.count(FT_UInt(glyph))) return (ascentPixels + descentPixels) * 64;
  if (auto known = face->advances.find(FT_UInt(glyph)); known != face->advances.end()) return known->second;
  // The advance along the baseline: loaded without the rotation.
  FT_Matrix keep = face->matrix;
  face->matrix = FT_Matrix{FT_Fixed(scaleX * 0x10000), 0, 0, 0x10000};
  const bool ok = face->Load(glyph);
  face->matrix = keep;
  const LONG advance = ok ? LONG(face->face->glyph->advance.x) : 0;
  face->advances.emplace(FT_UInt(glyph), advance);
  return advance;
}

size_t RealizedFontsKept() {
  Library& l = Lib();
  std::lock_guard<std::mutex> g(l.lock);
  return l.fonts.Size();
}

bool AddPrivateFontFile(const std::string& path) {
  Library& l = Lib();
  std::lock_guard<std::mutex> g(l.lock);
  l.matches.clear();  // the new file may answer a request better
  return FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
}

std::vector<FontFamily> ListFontFamilies() {
  Library& l = Lib();
  std::lock_guard<std::mutex> g(l.lock);
  std::vector<FontFamily> out;
  std::map<std::u16string, size_t> seen;
  // The configuration's own font sets (the system's and the fonts added for
  // this process): nothing is allocated that could be left behind.
  for (FcSetName which : {FcSetSystem, FcSetApplication}) {
    FcFontSet* set = FcConfigGetFonts(nullptr, which);
    for (int i = 0; set != nullptr && i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || family == nullptr) continue;
      FcBool scalable = FcFalse;
      FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
      const std::u16string name = Utf16(reinterpret_cast<const char*>(family));
      auto [it, added] = seen.emplace(name, out.size());
      if (added)
        out.push_back(FontFamily{name, scalable == FcTrue});
      else if (scalable == FcTrue)
        out[it->second].scalable = true;
    }
  }
  return out;
}

namespace {

// The realisation of face `index` of a font file (the caller holds the lock).
std::shared_ptr<RealizedFont> RealizeFromFile(Library& l, const std::string& path, int index, const LOGFONTW& lf,
                                              int dpiY, bool vertical, const float* world);

}  // namespace

std::shared_ptr<RealizedFont> RealizeFontFile(const std::string& path, int index, const LOGFONTW& lf, int dpiY) {
  Library& l = Lib();
  std::lock_guard<std::mutex> g(l.lock);
  if (!l.ft || path.empty()) return nullptr;
  static const float identity[4] = {1, 0, 0, 1};
  return RealizeFromFile(l, path, index, lf, dpiY, lf.lfFaceName[0] == u'@', identity);
}

std::shared_ptr<RealizedFont> RealizeFont(const LOGFONTW& lf, int dpiY, const float* world) {
  Library& l = Lib();
  const float identity[4] = {1, 0, 0, 1};
  if (!world) world = identity;
  std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
  key.append(reinterpret_cast<const char*>(&dpiY), sizeof dpiY);
  key.append(reinterpret_cast<const char*>(world), 4 * sizeof(float));
  {
    std::lock_guard<std::mutex> g(l.lock);
    if (auto found = l.fonts.Find(key)) return found;
  }
  std::lock_guard<std::mutex> g(l.lock);
  if (!l.ft) return nullptr;
  size_t n = 0;
  while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
  std::u16string name(lf.lfFaceName, n);
  const bool vertical = !name.empty() && name[0] == u'@';
  if (vertical) name.erase(0, 1);
  name = zv::InstalledFaceName(name);
  // fontconfig: the file for the family, weight and slant.
  const std::string family = name.empty() ? std::string() : FamilyFor(name);
  const int weight = lf.lfWeight > 0 ? int(std::min<LONG>(lf.lfWeight, 1000)) : 400;
  const bool italic = lf.lfItalic != 0;
  std::string request = family;
  request += '\0';
  request += std::to_string(weight);
  request += italic ? 'i' : 'r';
  auto known = l.matches.find(request);
  if (known == l.matches.end()) {
    FcPattern* pat = FcPatternCreate();
    if (!pat) return nullptr;
    if (!name.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    FcPatternDestroy(pat);
    if (!match) return nullptr;
    FcChar8* file = nullptr;
    int matchIndex = 0;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetInteger(match, FC_INDEX, 0, &matchIndex);
    std::string matchPath = file ? reinterpret_cast<const char*>(file) : "";
    FcPatternDestroy(match);
    known = l.matches.emplace(std::move(request), std::make_pair(std::move(matchPath), matchIndex)).first;
  }
  const std::string path = known->second.first;
  const int index = known->second.second;
  if (path.empty()) return nullptr;
  std::shared_ptr<RealizedFont> rf = RealizeFromFile(l, path, index, lf, dpiY, vertical, world);
  if (rf) l.fonts.Put(key, rf);
  return rf;
}

namespace {

std::shared_ptr<RealizedFont> RealizeFromFile(Library& l, const std::string& path, int index, const LOGFONTW& lf,
                                              int dpiY, bool vertical, const float* world) {
  auto face = std::make_shared<RealizedFont::Face>();
  if (FT_New_Face(l.ft, path.c_str(), index, &face->face) != 0) {
    face->face = nullptr;
    return nullptr;
  }
  FT_Face f = face->face;
  if (!FT_IS_SCALABLE(f) || f->units_per_EM == 0) return nullptr;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  const TT_Header* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(f, FT_SFNT_HEAD));
  const int upem = f->units_per_EM;
  const int winAscent = os2 ? os2->usWinAscent : f->ascender;
  const int winDescent = os2 ? os2->usWinDescent : -f->descender;
  const int avgWidth = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : f->max_advance_width / 2;

  auto rf = std::make_shared<RealizedFont>();
  // The em: a negative height is the em, a positive one the cell; 0 is 12 points.
  LONG em = lf.lfHeight < 0   ? -lf.lfHeight
            : lf.lfHeight > 0 ? LONG(std::lround(double(lf.lfHeight) * upem / std::max(1, winAscent + winDescent)))
                              : LONG(dpiY * 12 / 72);
  em = std::clamp<LONG>(em, 1, 16384);
  // The escapement turns the baseline (y down: along (cos, -sin)); the world
  // transform maps logical units to the device. The font is drawn at the em
  // the device sees along the glyphs' height; toDevice keeps the rest.
  const double angle = double(lf.lfEscapement % 3600) * M_PI / 1800.0;
  const double c = std::cos(angle), s = std::sin(angle);
  const M2 worldTurn = M2{world[0], world[2], world[1], world[3]} * M2{c, s, -s, c};
  const double logicalEm = em;
  const double up = std::hypot(worldTurn.b, worldTurn.d);
  if (!std::isfinite(up) || up <= 0) return nullptr;
  em = std::clamp<LONG>(LONG(std::lround(std::min(logicalEm * up, 16384.0))), 1, 16384);
  const double own = double(em) / logicalEm;
  const M2 toDevice{worldTurn.a / own, worldTurn.b / own, worldTurn.c / own, worldTurn.d / own};
  rf->ownPerLogical = own;
  std::copy_n(&toDevice.a, 4, rf->toDevice);
  rf->emPixels = em;
  rf->ascentPixels = LONG(std::lround(double(winAscent) * em / upem));
  rf->descentPixels = LONG(std::lround(double(winDescent) * em / upem));
  rf->scaleX =
      lf.lfWidth > 0 ? std::clamp(double(lf.lfWidth) * upem / (double(avgWidth) * logicalEm), 0.01, 100.0) : 1.0;
  rf->fixedPitch = FT_IS_FIXED_WIDTH(f);
  rf->averageCharWidth = LONG(std::lround(double(avgWidth) * logicalEm / upem * rf->scaleX));
  rf->file = path;
  rf->underlinePosition = LONG(std::lround(-double(f->underline_position) * em / upem));
  rf->underlineThickness = std::max<LONG>(1, LONG(std::lround(double(f->underline_thickness) * em / upem)));
  rf->strikeoutPosition = os2 ? LONG(std::lround(double(os2->yStrikeoutPosition) * em / upem)) : rf->ascentPixels / 3;
  rf->strikeoutThickness = std::max<LONG>(1, os2 ? LONG(std::lround(double(os2->yStrikeoutSize) * em / upem))
                                                 : rf->underlineThickness);
  // Simulations for a style the face lacks.
  const bool wantBold = lf.lfWeight >= 600, wantItalic = lf.lfItalic != 0;
  // The face's own style decides (fontconfig's answer carries the weight and
  // slant asked for when its rules would embolden or slant the face).
  const bool faceBold = (f->style_flags & FT_STYLE_FLAG_BOLD) || (os2 && os2->usWeightClass >= 600);
  const bool faceItalic = (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  const bool simBold = wantBold && !faceBold;
  const bool simItalic = wantItalic && !faceItalic;
  FT_Set_Pixel_Sizes(f, 0, FT_UInt(em));
  const double shear = simItalic ? 0.2 : 0.0;
  auto fx = [](double v) { return FT_Fixed(std::lround(std::clamp(v, -32000.0, 32000.0) * 65536.0)); };
  auto ftMatrix = [&](const M2& m) { return FT_Matrix{fx(m.a), fx(m.b), fx(m.c), fx(m.d)}; };
  // FreeType's y points up: the device map flipped, after the face's own
  // shape (the stretch and the slant).
  const M2 deviceUp = toDevice.Flipped(), shape{rf->scaleX, shear, 0, 1};
  face->matrix = ftMatrix(deviceUp * shape);
  face->embolden = simBold ? FT_Pos(std::max<LONG>(64, em * 64 / 24)) : 0;
  // An "@" face: full-width glyphs turned a quarter counter-clockwise, the
  // glyph's top towards the line's start, its cell moved from (0, -descent
  // .. ascent) up to (0 .. cell height, -descent .. ascent) along the line.
  rf->vertical = vertical;
  if (vertical) {
    FT_UInt index = 0;
    for (FT_ULong ch = FT_Get_First_Char(f, &index); index != 0; ch = FT_Get_Next_Char(f, ch, &index))
      if (FullWidth(ch)) face->turned.insert(index);
    face->turnedMatrix = ftMatrix(deviceUp * M2{0, -1, 1, 0} * shape);
    const double ax = rf->ascentPixels, ay = -double(rf->descentPixels);
    face->turnedDelta = FT_Vector{FT_Pos(std::lround((deviceUp.a * ax + deviceUp.b * ay) * 64)),
                                  FT_Pos(std::lround((deviceUp.c * ax + deviceUp.d * ay) * 64))};
  }
  rf->face = face;

  // The face description.
  IFIMETRICS m{};
  m.jWinCharSet = (lf.lfCharSet == 128 || lf.lfCharSet == 129 || lf.lfCharSet == 134 || lf.lfCharSet == 136)
                      ? lf.lfCharSet
                      : 0;
  m.jWinPitchAndFamily = rf->fixedPitch ? FIXED_PITCH : VARIABLE_PITCH;
  m.usWinWeight = USHORT(os2 ? os2->usWeightClass : (f->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400);
  m.fsSelection = USHORT(((f->style_flags & FT_STYLE_FLAG_ITALIC) ? FM_SEL_ITALIC : 0) |
                         ((f->style_flags & FT_STYLE_FLAG_BOLD) ? FM_SEL_BOLD : 0));
  m.fwdUnitsPerEm = FWORD(std::min(upem, 32767));
  m.fwdLowestPPEm = FWORD(head ? head->Lowest_Rec_PPEM : 8);
  m.fwdWinAscender = FWORD(winAscent);
  m.fwdWinDescender = FWORD(winDescent);
  m.fwdMacAscender = FWORD(f->ascender);
  m.fwdMacDescender = FWORD(f->descender);
  m.fwdTypoAscender = FWORD(f->ascender);
  m.fwdTypoDescender = FWORD(f->descender);
  m.fwdAveCharWidth = FWORD(avgWidth);
  m.fwdMaxCharInc = FWORD(f->max_advance_width);
  m.fwdUnderscoreSize = FWORD(f->underline_thickness);
  m.fwdUnderscorePosition = FWORD(f->underline_position);
  m.fwdStrikeoutSize = FWORD(os2 ? os2->yStrikeoutSize : f->underline_thickness);
  m.fwdStrikeoutPosition = FWORD(os2 ? os2->yStrikeoutPosition : winAscent / 3);
  m.chFirstChar = 32;
  m.chLastChar = 255;
  m.chDefaultChar = 31;
  m.chBreakChar = 32;
  m.wcFirstChar = 32;
  m.wcLastChar = 0xFFFF;
  m.wcDefaultChar = 0x25A1;
  m.wcBreakChar = 32;
  m.ptlBaseline = {1, 0};
  m.ptlAspect = {1, 1};
  m.ptlCaret = {0, 1};
  std::memcpy(m.achVendId, "Unkn", 4);
  std::u16string family = Utf16(f->family_name);
  if (vertical) family.insert(family.begin(), u'@');
  auto ifi = zv::ddi::BuildIfiMetrics(m, family);

  // Notional (design units, y down) to device.
  const double k = double(em) / upem;
  XFORML x{float(k * rf->scaleX * toDevice.a), float(k * rf->scaleX * toDevice.c), float(k * toDevice.b),
           float(k * toDevice.d), 0, 0};
  face->turnedAdvance = vertical ? FIX((rf->ascentPixels + rf->descentPixels) * 16) : 0;
  rf->font = std::make_shared<zv::ddi::Font>(std::make_shared<FaceSource>(face), std::move(ifi), x);
  rf->font->iUniq = ++l.nextUniq == 0 ? ++l.nextUniq : l.nextUniq;
  rf->font->flFontType = TRUETYPE_FONTTYPE | (simBold ? FO_SIM_BOLD : 0) | (simItalic ? FO_SIM_ITALIC : 0);
  rf->font->iFace = 0;
  rf->font->sizLogResPpi = SIZE{dpiY, dpiY};
  rf->font->ulStyleSize = ULONG(em);
  return rf;
}

}  // namespace

}  // namespace zv::gdi
