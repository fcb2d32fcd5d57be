// The palette copy of 8-bit bands (it belongs to the next image placed) and
// the edge-list mode the image and mask calls set from the current path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/immd.h"
#include "engine/stream/band_code.h"
#include "engine/stream/image_placement.h"
#include "engine/stream/palette.h"
#include "engine/stream/stream_engine.h"

namespace {

using namespace zvstream;

// Accepts each block with 0 and drops it; these tests look at the engine's state, not at its
// output.
int32_t NullHost(uint16_t, uint16_t, void*, uint32_t, void*, int32_t*) { return 0; }

ImmdEngine* Make(uint32_t options) {
  ImmdInitInfo info{&NullHost, nullptr, 0, options, 600};
  ImmdPageGeometry g{159, 199, 64};
  return StreamInit(&info, &g);
}

// Opens a page, selects the space and sets an identity matrix, in that order, and returns the
// first nonzero status without taking the later steps.
ImmdStatus Page(ImmdEngine* e, uint16_t space) {
  if (ImmdStatus st = StreamNewPage(9, e)) return st;
  if (ImmdStatus st = StreamSelectSpace(space, e)) return st;
  const int32_t m[6] = {1, 0, 0, 1, 0, 0};
  return immd::IMMDSetMatrix(m, e);
}

// Rows are rounded up to whole bytes: w = 8 gives 1 byte, w = 9 gives 2. The pixels come from
// malloc, so they are released with std::free.
ImmdImageRecord OneBit(int32_t w, int32_t h) {
  const int32_t rb = (w + 7) / 8;
  auto* p = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rb) * h));
  std::memset(p, 0xA5, static_cast<size_t>(rb) * h);
  return ImmdImageRecord{p, w, h, rb, 1};
}

// The salt shifts every entry, so tables with different salts differ from entry 0 on. With salt 9,
// entry 255 is 255 * 0x010203 + 9 = 0x01010106.
std::vector<uint32_t> Table(uint32_t n, uint32_t salt) {
  std::vector<uint32_t> t(n);
  for (uint32_t i = 0; i < n; ++i) t[i] = i * 0x010203u + salt;
  return t;
}

TEST(PaletteCopy, BelongsToTheNextImagePlacedInSpaceOne) {
  ImmdEngine* e = Make(IMMD_OPT_SELECT_SPACE);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(Page(e, 1), 0);
  StreamState& s = *StateOf(e);
  // Taken before any table is set, so the later comparison shows that a table in space 1 leaves
  // the id alone.
  const int32_t paletteId = e->page->ctx.paletteId;
  const auto t16 = Table(16, 7), t256 = Table(256, 9);
  ASSERT_EQ(StreamSetImageTable(16, t16.data(), 0, e), 0);
  ASSERT_NE(s.paletteCopy, nullptr);
  EXPECT_EQ(s.paletteCount, 16);
  EXPECT_EQ(std::memcmp(s.paletteCopy, t16.data(), 64), 0);
  EXPECT_EQ(e->page->ctx.paletteId, paletteId) << "no shared table in space 1";
  // A second table replaces the copy (the first is freed: no leak).
  ASSERT_EQ(StreamSetImageTable(256, t256.data(), 0, e), 0);
  EXPECT_EQ(s.paletteCount, 256);
  EXPECT_EQ(s.paletteCopy[255], t256[255]);
  // The data holds 256 entries, so it is the count of 3 that is refused, not a short table.
  EXPECT_EQ(StreamSetImageTable(3, t256.data(), 0, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(s.paletteCount, 256) << "a refused table changes nothing";

  // An image refused before it is placed leaves the copy.
  ImmdImageRecord bad = OneBit(8, 8);
  // A row size of 0 gets the image refused, and the copy must survive for the next image that is
  // accepted.
  bad.rowBytes = 0;
  EXPECT_EQ(StreamPutImage(&bad, 0, 0, 8, 8, e), IMMD_BAD_ARGUMENT);
  EXPECT_NE(s.paletteCopy, nullptr);
  std::free(bad.data);

  // Placed images take it with them, drawn or not.
  struct Case {
    // Under the identity matrix an 8-wide image at x = -500 ends at -492, wholly left of the page,
    // yet it must use up the copy just as the drawn one does.
    int32_t x, y;
    const char* what;
  } cases[] = {{10, 10, "drawn"}, {-500, 10, "invisible"}};
  for (const Case& c : cases) {
    // Set again on each pass, because the image placed in the pass before took the copy with it.
    ASSERT_EQ(StreamSetImageTable(16, t16.data(), 0, e), 0);
    ImmdImageRecord img = OneBit(8, 8);
    EXPECT_EQ(StreamPutImage(&img, c.x, c.y, 8, 8, e), 0) << c.what;
    EXPECT_EQ(s.paletteCopy, nullptr) << c.what;
    EXPECT_EQ(s.paletteCount, 0) << c.what;
  }
  // A copy no image used goes with the page.
  ASSERT_EQ(StreamSetImageTable(16, t16.data(), 0, e), 0);
  ASSERT_EQ(StreamClosePage(e), 0);
  EXPECT_EQ(s.paletteCopy, nullptr);
  // The same engine opens another page, so s stays valid, and the copy is now dropped through
  // dispose instead of close.
  ASSERT_EQ(Page(e, 1), 0);
  ASSERT_EQ(StreamSetImageTable(16, t16.data(), 0, e), 0);
  ASSERT_EQ(StreamDisposePage(e), 0);
  EXPECT_EQ(s.paletteCopy, nullptr);
  StreamEnd(e);
}

TEST(PaletteCopy, SpaceZeroKeepsSharedTablesAndNoCopy) {
  ImmdEngine* e = Make(IMMD_OPT_SELECT_SPACE);
  ASSERT_EQ(Page(e, 0), 0);
  const auto t = Table(256, 1);
  ASSERT_EQ(StreamSetImageTable(256, t.data(), 0, e), 0);
  // In space 0 the table shows up as a non-negative id in the page context, while paletteCopy
  // stays null.
  const int32_t id = e->page->ctx.paletteId;
  EXPECT_GE(id, 0);
  EXPECT_EQ(StateOf(e)->paletteCopy, nullptr);
  ASSERT_EQ(StreamSetImageTable(256, t.data(), 0, e), 0);
  EXPECT_EQ(e->page->ctx.paletteId, id) << "the same table twice gives the same id";
  StreamEnd(e);
}

TEST(EdgeMode, SetFromTheCurrentPathByImagesAndMasks) {
  ImmdEngine* e = Make(0);
  ASSERT_EQ(Page(e, 0), 0);
  StreamState& s = *StateOf(e);
  // A path of many elements makes the general mode; a fresh path the simple.
  auto path = [&](int points) {
    // Starting a new path each time keeps elements of the previous case out of the count. The
    // points zigzag, x running 0, 3, ... 18 and back to 0 while y rises by 1.
    ASSERT_EQ(immd::IMMDNewPath(e), 0);
    ASSERT_EQ(immd::IMMDMoveTo(0, 0, e), 0);
    std::vector<int32_t> xy;
    for (int i = 0; i < points; ++i) {
      xy.push_back(i % 7 * 3);
      xy.push_back(i);
    }
    // With 0 points the path is just the move, and the empty vector's pointer is never passed on.
    if (points) {
      ASSERT_EQ(immd::IMMDLinesTo(xy.data(), static_cast<uint32_t>(points), e), 0);
    }
  };
  struct Case {
    int points;
    bool mask;
    int16_t mode;
  } cases[] = {{0, false, 1}, {80, false, 2}, {0, true, 1}, {80, true, 2}, {3, true, 1}};
  for (const Case& c : cases) {
    path(c.points);
    const int32_t elements = e->page->path->pool->allocations;
    // Ties each case to the limit of 40 elements: 80 points must reach it, 0 and 3 must stay
    // below. If path storage changes, this stops the test before the mode checks can mislead.
    ASSERT_EQ(elements >= 40, c.mode == 2) << "fixture: " << elements << " path elements";
    // 0 is neither expected mode, so a value left by the previous case cannot pass for a fresh
    // one.
    s.edgeMode[0] = s.edgeMode[1] = 0;
    ImmdImageRecord r = OneBit(8, 8);
    if (c.mask) {
      EXPECT_EQ(StreamPutImageMask(&r, 5, 5, 1, e), 0);
    } else {
      EXPECT_EQ(StreamPutImage(&r, 5, 5, 8, 8, e), 0);
    }
    EXPECT_EQ(s.edgeMode[0], c.mode) << c.points << (c.mask ? " mask" : " image");
    EXPECT_EQ(s.edgeMode[1], c.mode);
    std::free(r.data);
  }
  StreamEnd(e);
}

}  // namespace
