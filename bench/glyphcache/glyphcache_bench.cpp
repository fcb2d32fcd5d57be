// Glyph lookups of text pages: the same sequence (running text in four
// DejaVu faces at 22 sizes, about 90 % repeats) through the document's
// glyph store (a miss renders the glyph as the store's caller gets it from
// the interface: the outline loaded for the 1-bit target and drawn by the
// interface's own glyph render into the image's rows) and through FreeType's
// small-bitmap cache (FTC_SBitCache, which loads and renders the glyph in
// its face's slot on a miss and copies the bitmap into a node of its own),
// both rendering in a size object per face and size. Before the first round
// every distinct glyph of both sides is compared, bits and box.
// The store keeps 2,000 glyphs (the reader's table of ids is that large, and
// the job head tells it so): the comparison gives FreeType's cache the room
// of 2,000 glyphs of this sequence in its own measure, bytes (its records of
// 16 glyphs and their bitmaps, worked out from the glyphs' bitmaps in an
// untimed pass). FreeType's cache at 8 MB, which keeps every glyph of the
// sequence, is timed too and printed apart: that compares a bounded store
// with an unbounded cache.
// FreeType is given an allocator that clears what it hands out: FreeType
// 2.12's cache manager leaves a field of its own record unset (valgrind: a
// jump on an uninitialised value inside FTC_SBitCache_Lookup, the value made
// by the allocation in FTC_Manager_New), and with whatever the heap left
// there the cache gives glyphs up at once and renders almost every lookup
// again, at any budget. Both sides use that one library.
// Prints lookups per second, hits, the renders of each side, and the median
// and range of alternated rounds' ratios. ZV_BENCH_GLYPHCACHE_SIDE=store or
// =cache runs that side once and nothing else (for profiles of one side).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_MODULE_H
#include FT_SIZES_H

#include <cstdlib>
#include <cstring>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bench/common/timing.h"
#include "platform/gdi/fontface.h"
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

// The cache's key of a face (0 to 3) at a size in pixels: one-bit bitmaps.
FTC_ImageTypeRec TypeOf(int face, int size) {
  FTC_ImageTypeRec type{};
  type.face_id = reinterpret_cast<FTC_FaceID>(uintptr_t(face + 1));
  type.width = type.height = FT_UInt(size);
  type.flags = FT_LOAD_TARGET_MONO | FT_LOAD_RENDER;
  return type;
}

// FreeType's memory from calloc (see above).
void* ClearedAlloc(FT_Memory, long size) { return std::calloc(1, static_cast<size_t>(size)); }
void ClearedFree(FT_Memory, void* block) { std::free(block); }
void* ClearedRealloc(FT_Memory, long cur, long size, void* block) {
  void* p = std::realloc(block, static_cast<size_t>(size));
  if (p && size > cur) std::memset(static_cast<char*>(p) + cur, 0, static_cast<size_t>(size - cur));
  return p;
}
FT_MemoryRec_ clearedMemory{nullptr, ClearedAlloc, ClearedFree, ClearedRealloc};

}  // namespace

int main() {
  FT_Library lib;
  if (FT_New_Library(&clearedMemory, &lib)) return 1;
  FT_Add_Default_Modules(lib);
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
  // A glyph as the interface renders it for the store's caller: the
  // face's transform set (none here: upright, unscaled), the outline loaded
  // hinted for the 1-bit target, and drawn into a new image's rows in the
  // box the load set (the interface's faces without a simulated bold).
  auto render = [&](FT_Face f, FT_UInt glyph, zv::ddi::GlyphImage* img) {
    FT_Set_Transform(f, nullptr, nullptr);
    return FT_Load_Glyph(f, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) == 0 &&
           zv::gdi::RenderLoadedGlyph(f->glyph, img, true);
  };
  // The glyph store, restarted at every run. A miss renders the glyph as the
  // cache's side does: in a size object of its face and size, made on the
  // size's first miss of the run and kept to its end (FreeType's cache keeps
  // its size objects the same way), so that neither side sets a face's size
  // again, and runs the font's size program again, for every glyph; a face's
  // size object is made its active one only when it is not that already
  // (each realised font of the interface has a face of its own at one size).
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
      } else if (f->size != sz) {
        FT_Activate_Size(sz);
      }
      zv::ddi::GlyphImage img;
      if (render(f, it.glyph, &img)) cache.Add(it.glyph, font);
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
  // FreeType's cache with a budget of budget bytes. With renders given, an
  // untimed pass: the glyphs it rendered (its face's glyph slot is marked
  // before each lookup; a lookup that loads a glyph overwrites the mark).
  auto ftcRun = [&](long* hits, FT_ULong budget, long* renders) {
    FTC_Manager manager;
    FTC_SBitCache sbits;
    FTC_Manager_New(lib, 4, 64, budget, Requester, nullptr, &manager);
    FTC_SBitCache_New(manager, &sbits);
    *hits = 0;
    if (renders) *renders = 0;
    for (const Item& it : seq) {
      FTC_ImageTypeRec type = TypeOf(it.face, it.size);
      FT_Face face = nullptr;
      if (renders && FTC_Manager_LookupFace(manager, type.face_id, &face) == 0) face->glyph->glyph_index = ~0u;
      // No node asked for: the bitmap is valid up to the next lookup, and
      // the cache may give its node up (a node handed out stays locked).
      FTC_SBit sbit;
      if (FTC_SBitCache_Lookup(sbits, &type, it.glyph, &sbit, nullptr) == 0 && sbit) ++*hits;
      if (face && face->glyph->glyph_index != ~0u) ++*renders;
    }
    FTC_Manager_Done(manager);
  };
  // The room of 2,000 glyphs in FreeType's measure: its cache weighs a
  // record of 16 glyphs (of one face and size, glyph ids 16 k to 16 k + 15)
  // as the record (a node head and 16 glyph entries) plus the bitmaps of the
  // glyphs it holds. The mean weight of a distinct glyph of the sequence,
  // its record's share included, times 2,000.
  std::set<std::tuple<int, int, FT_UInt>> distinct;
  for (const Item& it : seq) distinct.insert({it.face, it.size, it.glyph});
  FT_ULong budget = 0;
  {
    FTC_Manager manager;
    FTC_SBitCache sbits;
    FTC_Manager_New(lib, 4, 64, 64 << 20, Requester, nullptr, &manager);
    FTC_SBitCache_New(manager, &sbits);
    std::set<std::tuple<int, int, FT_UInt>> records;
    double bitmaps = 0;
    for (const auto& [face, size, glyph] : distinct) {
      FTC_ImageTypeRec type = TypeOf(face, size);
      FTC_SBit sbit;
      if (FTC_SBitCache_Lookup(sbits, &type, glyph, &sbit, nullptr) == 0 && sbit)
        bitmaps += double(sbit->pitch < 0 ? -sbit->pitch : sbit->pitch) * sbit->height;
      records.insert({face, size, glyph / 16});
    }
    FTC_Manager_Done(manager);
    const double recordBytes = 64.0 + 16.0 * sizeof(FTC_SBitRec);
    const double perGlyph = (bitmaps + recordBytes * double(records.size())) / double(distinct.size());
    budget = FT_ULong(perGlyph * zvrender::GlyphCache::kCapacity);
    std::printf("FreeType's room for %d glyphs: %lu bytes (%.0f bytes a glyph: bitmaps %.0f, its record's share %.0f)\n",
                zvrender::GlyphCache::kCapacity, static_cast<unsigned long>(budget), perGlyph,
                bitmaps / double(distinct.size()), recordBytes * double(records.size()) / double(distinct.size()));
  }
  constexpr FT_ULong kUsual = 8 << 20;  // FreeType's cache as programs commonly set it up
  long storeHits = 0, ftcHits = 0, usualHits = 0, onlyHits = 0, ftcRenders = 0, usualRenders = 0;
  if (const char* side = std::getenv("ZV_BENCH_GLYPHCACHE_SIDE")) {
    if (std::strcmp(side, "store") == 0)
      storeRun(&storeHits);
    else if (std::strcmp(side, "cache") == 0)
      ftcRun(&ftcHits, budget, nullptr);
    else
      return 2;
    std::printf("one run of the %s: %ld hits\n", side, std::strcmp(side, "store") == 0 ? storeHits : ftcHits);
    return 0;
  }
  // Both sides' bitmaps of every distinct glyph, bits and box (rows of the
  // image byte-aligned, the cache's rows as it pitches them).
  {
    FTC_Manager manager;
    FTC_SBitCache sbits;
    FTC_Manager_New(lib, 4, 64, 64 << 20, Requester, nullptr, &manager);
    FTC_SBitCache_New(manager, &sbits);
    std::vector<FT_Size> sizes(4 * kSizeCount, nullptr);
    long differ = 0;
    for (const auto& [face, size, glyph] : distinct) {
      FT_Face f = faces[size_t(face)];
      FT_Size& sz = sizes[size_t(face) * kSizeCount + SizeIndex(size)];
      if (!sz && FT_New_Size(f, &sz) == 0) {
        FT_Activate_Size(sz);
        FT_Set_Pixel_Sizes(f, FT_UInt(size), FT_UInt(size));
      }
      FT_Activate_Size(sz);
      zv::ddi::GlyphImage img;
      FTC_ImageTypeRec type = TypeOf(face, size);
      FTC_SBit sbit;
      if (!render(f, glyph, &img) || FTC_SBitCache_Lookup(sbits, &type, glyph, &sbit, nullptr) != 0 || !sbit ||
          img.width != sbit->width || img.height != sbit->height || img.origin.x != sbit->left ||
          img.origin.y != -sbit->top) {
        ++differ;
        continue;
      }
      const size_t stride = (size_t(img.width) + 7) / 8;
      for (LONG y = 0; y < img.height; ++y)
        if (std::memcmp(img.rows.data() + size_t(y) * stride, sbit->buffer + y * sbit->pitch, stride) != 0) {
          ++differ;
          break;
        }
    }
    for (FT_Size s : sizes)
      if (s) FT_Done_Size(s);
    FTC_Manager_Done(manager);
    if (differ) {
      std::printf("the sides' bitmaps differ in %ld of %zu glyphs: no ratio\n", differ, distinct.size());
      return 1;
    }
    std::printf("both sides' bitmaps of the %zu distinct glyphs the same (bits and box)\n", distinct.size());
  }
  ftcRun(&ftcHits, budget, &ftcRenders);
  ftcRun(&usualHits, kUsual, &usualRenders);
  const zvbench::RoundRatios r = zvbench::AlternateRatios([&] { storeRun(&storeHits); },
                                                          [&] { ftcRun(&ftcHits, budget, nullptr); }, 9);
  const zvbench::RoundRatios u = zvbench::AlternateRatios([&] { storeRun(&storeHits); },
                                                          [&] { ftcRun(&usualHits, kUsual, nullptr); }, 9);
  const double to = zvbench::Best([&] { storeOnly(&onlyHits); }, 5) / 1e3;
  const double n = double(seq.size());
  std::printf("glyph sequence: %zu lookups, %zu distinct glyphs\n", seq.size(), distinct.size());
  std::printf("GlyphCache (+ FreeType on a miss): %.0f lookups/s, %ld hits (%.1f %%), %zu renders\n",
              n / (r.ours / 1e3), storeHits, 100.0 * storeHits / n, seq.size() - size_t(storeHits));
  std::printf("FTC_SBitCache, room of %d glyphs: %.0f lookups/s, %ld renders\n", zvrender::GlyphCache::kCapacity,
              n / (r.theirs / 1e3), ftcRenders);
  std::printf("FTC_SBitCache, 8 MB:              %.0f lookups/s, %ld renders\n", n / (u.theirs / 1e3), usualRenders);
  std::printf("GlyphCache lists alone:            %.0f lookups/s\n", n / to);
  std::printf("ratio GlyphCache / FTC_SBitCache (same room): %.2f (%.2f-%.2f)\n", r.median, r.low, r.high);
  std::printf("ratio GlyphCache / FTC_SBitCache at 8 MB (every glyph kept): %.2f (%.2f-%.2f)\n", u.median, u.low,
              u.high);
  for (FT_Face f : faces) FT_Done_Face(f);
  FT_Done_Library(lib);
  return 0;
}
