// Glyph lookups of text pages: the same sequence (running text in four
// DejaVu faces at 22 sizes, about 90 % repeats) through the document's
// glyph store (a miss renders the glyph with FreeType, as the store's caller
// gets it from the interface) and through FreeType's small-bitmap cache
// (FTC_SBitCache, which renders on a miss too), both rendering in a size
// object per face and size. Prints lookups per second, hits, and the median
// and range of alternated rounds' ratios.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_SIZES_H

#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bench/common/timing.h"
#include "render/zvrender/glyph_cache.h"

namespace {

const char* kFaces[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                        "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
constexpr int kSizes[] = {16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100};
constexpr uint32_t kSizeCount = sizeof kSizes / sizeof kSizes[0];

struct Item {
  int face;
  int size;
  FT_UInt glyph;
};

uint32_t SizeIndex(int size) {
  for (uint32_t i = 0; i < kSizeCount; ++i)
    if (kSizes[i] == size) return i;
  return 0;
}

FT_Error Requester(FTC_FaceID id, FT_Library lib, FT_Pointer, FT_Face* face) {
  return FT_New_Face(lib, kFaces[reinterpret_cast<uintptr_t>(id) - 1], 0, face);
}

}  // namespace

int main() {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return 1;
  // The sequence: words of a fixed vocabulary, runs of 40 words in one face
  // and size, chosen by a fixed generator.
  const char* words[] = {"the", "printer", "driver", "records", "pages", "of", "text", "and", "glyph", "bitmaps",
                         "which", "are", "kept", "by", "their", "ids", "Quick", "brown", "FOX", "jumps", "over",
                         "lazy", "dogs", "0123", "4567", "89,", "zebra;", "wax", "query", "vexed", "JUMBO", "kHz."};
  std::vector<FT_Face> faces(4);
  for (int f = 0; f < 4; ++f)
    if (FT_New_Face(lib, kFaces[f], 0, &faces[f])) {
      std::fprintf(stderr, "no font %s (fonts-dejavu-core)\n", kFaces[f]);
      return 1;
    }
  std::vector<Item> seq;
  uint32_t seed = 2024;
  auto rnd = [&](uint32_t m) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % m;
  };
  while (seq.size() < 60000) {
    const int face = int(rnd(4)), size = kSizes[rnd(kSizeCount)];
    for (int w = 0; w < 40; ++w)
      for (const char* c = words[rnd(32)]; *c; ++c)
        seq.push_back({face, size, FT_Get_Char_Index(faces[size_t(face)], FT_ULong(*c))});
  }
  // The glyph store, restarted at every run. A miss renders the glyph as the
  // cache's side does: in a size object of its face and size, made on the
  // size's first miss of the run and kept to its end (FreeType's cache keeps
  // its size objects the same way), so that neither side sets a face's size
  // again, and runs the font's size program again, for every glyph.
  auto storeRun = [&](long* hits) {
    zvrender::GlyphCache cache;
    std::vector<FT_Size> sizes(4 * kSizeCount, nullptr);
    *hits = 0;
    for (const Item& it : seq) {
      const uint32_t font = uint32_t(it.face * 1000 + it.size);
      if (cache.Lookup(it.glyph, font)) {
        ++*hits;
        continue;
      }
      FT_Face f = faces[size_t(it.face)];
      FT_Size& sz = sizes[size_t(it.face) * kSizeCount + SizeIndex(it.size)];
      if (!sz) {
        if (FT_New_Size(f, &sz)) continue;
        FT_Activate_Size(sz);
        FT_Set_Pixel_Sizes(f, FT_UInt(it.size), FT_UInt(it.size));
      } else {
        FT_Activate_Size(sz);
      }
      if (FT_Load_Glyph(f, it.glyph, FT_LOAD_TARGET_MONO | FT_LOAD_RENDER) == 0) cache.Add(it.glyph, font);
    }
    for (FT_Size s : sizes)
      if (s) FT_Done_Size(s);
  };
  // The store alone: what its lists cost without the rendering.
  auto storeOnly = [&](long* hits) {
    zvrender::GlyphCache cache;
    *hits = 0;
    for (const Item& it : seq) {
      const uint32_t font = uint32_t(it.face * 1000 + it.size);
      if (cache.Lookup(it.glyph, font))
        ++*hits;
      else
        cache.Add(it.glyph, font);
    }
  };
  auto ftcRun = [&](long* hits) {
    FTC_Manager manager;
    FTC_SBitCache sbits;
    FTC_Manager_New(lib, 4, 64, 8 << 20, Requester, nullptr, &manager);
    FTC_SBitCache_New(manager, &sbits);
    *hits = 0;
    for (const Item& it : seq) {
      FTC_ImageTypeRec type{};
      type.face_id = reinterpret_cast<FTC_FaceID>(uintptr_t(it.face + 1));
      type.width = type.height = FT_UInt(it.size);
      type.flags = FT_LOAD_TARGET_MONO | FT_LOAD_RENDER;
      FTC_SBit sbit;
      FTC_Node node = nullptr;
      if (FTC_SBitCache_Lookup(sbits, &type, it.glyph, &sbit, &node) == 0 && sbit) ++*hits;
    }
    FTC_Manager_Done(manager);
  };
  long storeHits = 0, ftcHits = 0, onlyHits = 0;
  const zvbench::RoundRatios r =
      zvbench::AlternateRatios([&] { storeRun(&storeHits); }, [&] { ftcRun(&ftcHits); }, 9);
  const double ts = r.ours / 1e3, tf = r.theirs / 1e3;
  const double to = zvbench::Best([&] { storeOnly(&onlyHits); }, 5) / 1e3;
  const double n = double(seq.size());
  std::printf("glyph sequence: %zu lookups\n", seq.size());
  std::printf("GlyphCache (+ FreeType on a miss): %.0f lookups/s, %ld hits (%.1f %%)\n", n / ts, storeHits,
              100.0 * storeHits / n);
  std::printf("FTC_SBitCache:                     %.0f lookups/s, %ld found\n", n / tf, ftcHits);
  std::printf("GlyphCache lists alone:            %.0f lookups/s\n", n / to);
  // FreeType's cache (8 MB) keeps every glyph of the run, so it renders each
  // distinct one once; the store keeps the 2,000 its ids number and renders
  // again what it gave up.
  std::set<std::tuple<int, int, FT_UInt>> distinct;
  for (const Item& it : seq) distinct.insert({it.face, it.size, it.glyph});
  std::printf("renders: GlyphCache %zu, FTC_SBitCache at least %zu (distinct glyphs)\n",
              seq.size() - size_t(storeHits), distinct.size());
  std::printf("ratio GlyphCache / FTC_SBitCache: %.2f (%.2f-%.2f)\n", r.median, r.low, r.high);
  for (FT_Face f : faces) FT_Done_Face(f);
  FT_Done_FreeType(lib);
  return 0;
}
