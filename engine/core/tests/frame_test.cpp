// Engine frame, page lifecycle, graphics state and matrix.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/immd.h"

using namespace immd;

namespace {

// Drives the engine through its public calls, then reads the internal page, state and matrix
// fields to see what they did. EngineFixture creates an engine and ends it in its destructor, so
// an ASSERT that leaves a test early still releases it; e is null when the geometry was refused.
// The tests keep the order the engine needs: open one page, change or push the state at page->top,
// then close or dispose of the page before opening the next. SetAllocationBudget makes allocations
// fail on purpose, and -1 lifts the limit again.
struct EngineFixture {
  ImmdInitInfo info{};
  ImmdPageGeometry geom{};
  ImmdEngine* e = nullptr;
  EngineFixture(int32_t lastX, int32_t lastY, int32_t bandHeight, uint32_t options = 0) {
    info.optionFlags = options;
    info.resolution = 600;
    geom = {lastX, lastY, bandHeight};
    e = IMMDInit(&info, &geom);
  }
  ~EngineFixture() {
    if (e) IMMDEnd(e);
  }
};

TEST(ImmdFrame, InitRefusesBadGeometryAndCountsBands) {
  // lastX and lastY are the last coordinates, not sizes, and a partial band counts as a whole one.
  // A lastY of 127 gives 128 rows and 2 bands of 64, 128 gives 129 rows and 3 bands, and 7015
  // gives 7016 rows and 110 bands.
  struct Case {
    int32_t lastX, lastY, band;
    bool ok;
    int32_t bands;
  } cases[] = {
      {100, 99, 64, true, 2},   {100, 127, 64, true, 2}, {100, 128, 64, true, 3},
      {100, 99, 1000, true, 1}, {100, 99, 0, false, 0},  {0, 99, 64, false, 0},
      {100, 0, 64, false, 0},   {-5, 99, 64, false, 0},  {4960, 7015, 64, true, 110},
  };
  for (const Case& c : cases) {
    EngineFixture f(c.lastX, c.lastY, c.band);
    ASSERT_EQ(f.e != nullptr, c.ok) << c.lastX << "x" << c.lastY << "/" << c.band;
    if (!f.e) continue;
    EXPECT_EQ(f.e->bandCount, c.bands);
    int32_t w = 0, h = 0;
    EXPECT_EQ(IMMDGetPageResource(&w, &h, f.e), 0);
    EXPECT_EQ(w, c.lastX + 1);
    EXPECT_EQ(h, c.lastY + 1);
  }
  ImmdInitInfo info{};
  EXPECT_EQ(IMMDInit(&info, nullptr), nullptr);
}

TEST(ImmdFrame, InitReleasesEverythingWhenMemoryRunsOut) {
  ImmdInitInfo info{};
  ImmdPageGeometry g{99, 99, 64};
  int succeeded = 0;
  // Raising the budget step by step moves the failure to a later allocation, so creation is broken
  // off at different stages until it succeeds.
  for (int budget = 0; budget < 20; ++budget) {
    ImmdEngine* e = CreateEngine(&info, &g, nullptr, budget);
    if (e) {
      ++succeeded;
      EXPECT_EQ(IMMDEnd(e), 0);
    }
  }
  EXPECT_GT(succeeded, 0);  // the sanitizer build reports any leak of the failed attempts
}

TEST(ImmdFrame, NoOpAndUnsupportedCalls) {
  EngineFixture f(99, 99, 64);
  // The answers must be the same with and without a page. The second pass leaves its page open for
  // the fixture to end.
  for (int withPage = 0; withPage < 2; ++withPage) {
    if (withPage) {
      ASSERT_EQ(IMMDNewPage(9, f.e), 0);
    }
    EXPECT_EQ(IMMDSetColorCorrection(nullptr, f.e), IMMD_NOT_SUPPORTED);
    EXPECT_EQ(IMMDClearImageCacheAll(f.e), IMMD_NOT_SUPPORTED);
    EXPECT_EQ(IMMDGradientFill(f.e), 0);
    EXPECT_EQ(IMMDVoidPushClip(f.e), 0);
  }
  EXPECT_EQ(DllMain(nullptr, 1, nullptr), 1);
}

// Every call that needs a page answers 0xFF02 without one, and never touches
// a page that is not there.
TEST(ImmdFrame, CallsWithoutPageReturnBadArgument) {
  EngineFixture f(99, 99, 64);
  ImmdEngine* e = f.e;
  const int32_t m[6] = {1, 0, 0, 1, 0, 0};
  const int32_t dash[2] = {3, 2};
  const uint32_t color = 0x123456;
  ImmdPageInfo info{};
  // A braced list is evaluated from left to right, so the calls run in this order and before the
  // first check. IMMDPopGState gives IMMD_EMPTY_STACK on a fresh page, so its missing-page test
  // has to come before its stack test.
  const ImmdStatus results[] = {
      IMMDClosePage(e),          IMMDDisposePage(e),          IMMDNextBand(1, e),
      IMMDGetPageInfo(&info, e), IMMDSetReverseSide(e),       IMMDPushGState(e),
      IMMDPopGState(e),          IMMDSetLineWidth(2, e),      IMMDSetLineDash(dash, 2, 0, e),
      IMMDSetLineCap(1, e),      IMMDSetLineJoin(1, e),       IMMDSetMiterLimit(4, e),
      IMMDSetColor(&color, 0, e), IMMDSetBackground(0, e),    IMMDSetLogicalFunc(0xF0, e),
      IMMDSetLogicalFunc2(0xF0, e), IMMDSetMatrix(m, e),      IMMDSetTranslation(1, 1, e),
      IMMDSetScale(2.0f, e),     IMMDSelectSpace(1, e),       IMMDAlphaBlend(1, e),
      IMMDSetConstAlphaBlend(10, e),
  };
  for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i) EXPECT_EQ(results[i], IMMD_BAD_ARGUMENT) << i;
  // Calls that need no page.
  EXPECT_EQ(IMMDSetQuantization(e), 0);
  EXPECT_EQ(IMMDColorAttribute(4, 5, 6, e), 0);
  // The attributes belong to e->bands rather than to a page, which is why the value can be stored
  // here.
  EXPECT_EQ(e->bands->attributes[1], 5);
}

TEST(ImmdFrame, PageLifecycleStatuses) {
  EngineFixture f(99, 99, 64, IMMD_OPT_SELECT_SPACE);
  ImmdEngine* e = f.e;
  EXPECT_EQ(IMMDNewPage(10, e), IMMD_BAD_ARGUMENT);
  // The 0x8000 bit asks for a mirrored page and is stripped before the kind is stored.
  EXPECT_EQ(IMMDNewPage(9 | 0x8000, e), 0);
  EXPECT_EQ(e->page->ctx.pageKind, 9);
  EXPECT_EQ(e->page->top->matrix.mirror, 1);
  EXPECT_EQ(IMMDNewPage(9, e), IMMD_BAD_ARGUMENT);  // one page at a time
  // The state a page starts with, at depth 0, cannot be popped; just pushed states can.
  EXPECT_EQ(IMMDPopGState(e), IMMD_EMPTY_STACK);
  EXPECT_EQ(IMMDPushGState(e), 0);
  EXPECT_EQ(e->page->top->depth, 1);
  EXPECT_EQ(IMMDPopGState(e), 0);
  EXPECT_EQ(IMMDPopGState(e), IMMD_EMPTY_STACK);
  EXPECT_EQ(IMMDClosePage(e), 0);
  EXPECT_EQ(e->page, nullptr);

  // Reverse side only on kinds 0, 3, 5, 7 and 9.
  for (uint16_t kind = 0; kind <= 9; ++kind) {
    ASSERT_EQ(IMMDNewPage(kind, e), 0);
    const bool allowed = kind == 0 || kind == 3 || kind == 5 || kind == 7 || kind == 9;
    EXPECT_EQ(IMMDSetReverseSide(e), allowed ? 0 : IMMD_BAD_ARGUMENT) << kind;
    EXPECT_EQ(e->page->ctx.reverse, allowed ? 1 : 0);
    // Kind 3 gets one band more than the engine computed from the geometry, so code that walks a
    // page's bands must use the count in the page context.
    EXPECT_EQ(e->page->ctx.bandCount, e->bandCount + (kind == 3 ? 1 : 0));
    EXPECT_EQ(IMMDDisposePage(e), 0);
  }
  // An engine left with an open page is still freed whole.
  ASSERT_EQ(IMMDNewPage(2, e), 0);
}

TEST(ImmdFrame, SelectSpaceNeedsOptionFlag) {
  for (uint32_t options : {0u, IMMD_OPT_SELECT_SPACE}) {
    EngineFixture f(99, 99, 64, options);
    ASSERT_EQ(IMMDNewPage(9, f.e), 0);
    // The status is 0 even when the option flag is missing and the call changes nothing, so a
    // caller cannot learn from it whether the space was switched.
    EXPECT_EQ(IMMDSelectSpace(1, f.e), 0);
    EXPECT_EQ(f.e->page->ctx.space, options ? 1 : 0);
    // The space is held in the page context, the patterns and the band surface, and the three must
    // change together.
    EXPECT_EQ(f.e->patterns->Space(), options ? 1 : 0);
    EXPECT_EQ(f.e->bands->surface.space, options ? 1 : 0);
    // An unknown space is also answered with 0 and leaves the current one in place.
    EXPECT_EQ(IMMDSelectSpace(7, f.e), 0);
    EXPECT_EQ(f.e->page->ctx.space, options ? 1 : 0);
    EXPECT_EQ(IMMDClosePage(f.e), 0);
  }
}

TEST(ImmdFrame, PageInfoOfA4At600Dpi) {
  EngineFixture f(4960, 7015, 64);
  ASSERT_EQ(IMMDNewPage(9, f.e), 0);
  ImmdPageInfo info{};
  ASSERT_EQ(IMMDGetPageInfo(&info, f.e), 0);
  // 4961 pixels of 4 bytes are 19844 bytes; 19848 is the next multiple of 8.
  EXPECT_EQ(info.rowBytes, 19848);
  EXPECT_EQ(info.bandCount, 110);
  EXPECT_EQ(info.pageWidth, 4961);
  EXPECT_EQ(info.pageHeight, 7016);
  EXPECT_EQ(info.reverseRowPad, 0);
  EXPECT_EQ(info.reverseColumnPad, 0);
  ASSERT_EQ(IMMDSetReverseSide(f.e), 0);
  // The pads stay 0 until the reverse side is set, so the info has to be fetched again after that
  // call.
  ASSERT_EQ(IMMDGetPageInfo(&info, f.e), 0);
  EXPECT_EQ(info.reverseRowPad, 25);
  EXPECT_EQ(info.reverseColumnPad, 2);
  EXPECT_EQ(IMMDGetPageInfo(nullptr, f.e), IMMD_BAD_ARGUMENT);
}

TEST(ImmdFrame, PageFailsCleanlyWhenMemoryRunsOut) {
  EngineFixture f(99, 99, 64);
  int opened = 0;
  for (int budget = 0; budget < 30; ++budget) {
    // The limit covers IMMDNewPage alone. The same engine is used for each budget, so a failed
    // attempt must leave it fit to open a page later.
    SetAllocationBudget(f.e, budget);
    const ImmdStatus st = IMMDNewPage(9, f.e);
    SetAllocationBudget(f.e, -1);
    if (st == 0) {
      ++opened;
      EXPECT_EQ(IMMDClosePage(f.e), 0);
    } else {
      EXPECT_EQ(st, IMMD_NO_MEMORY);
      EXPECT_EQ(f.e->page, nullptr);
    }
  }
  EXPECT_GT(opened, 0);
  ASSERT_EQ(IMMDNewPage(9, f.e), 0);
  SetAllocationBudget(f.e, 0);
  EXPECT_EQ(IMMDPushGState(f.e), IMMD_NO_MEMORY);
  // A failed push must leave the old state on top, or a later pop would be out of step.
  EXPECT_EQ(f.e->page->top->depth, 0);
  SetAllocationBudget(f.e, -1);
}

// ------------------------------------------------------------------- matrix

TEST(ImmdMatrix, Classes) {
  // The class is negative when the axes are swapped and 0 when the matrix is neither straight nor
  // swapped. Magnitudes 3 and 2 mark the four quarter turns, and 1 marks other scales or
  // reflections, such as {1, 0, 0, -1}.
  struct Case {
    int32_t m[6];
    int32_t cls;
    int32_t orientation;  // after the first matrix of a page
  } cases[] = {
      {{1, 0, 0, 1, 0, 0}, 3, 0},   {{-1, 0, 0, -1, 0, 0}, 2, 2}, {{2, 0, 0, 3, 0, 0}, 1, -1},
      {{0, 1, -1, 0, 0, 0}, -3, 1}, {{0, -1, 1, 0, 0, 0}, -2, 3}, {{0, 2, 3, 0, 0, 0}, -1, -1},
      {{1, 1, 0, 1, 0, 0}, 0, -1},  {{1, 0, 0, -1, 0, 0}, 1, -1},
  };
  EngineFixture f(99, 99, 64);
  for (const Case& c : cases) {
    // Each case needs a new page because the first quarter turn fixes the page's orientation.
    ASSERT_EQ(IMMDNewPage(9, f.e), 0);
    EXPECT_EQ(IMMDSetMatrix(c.m, f.e), 0);
    const MatrixBlock& m = f.e->page->top->matrix;
    EXPECT_EQ(m.cls, c.cls);
    EXPECT_EQ(f.e->page->ctx.matrixClass, c.cls);
    EXPECT_EQ(f.e->page->ctx.orientation, c.orientation);
    // The inverse undoes the transform.
    const FPoint p = m.point(m, 7.0f, -3.0f);
    const float ix = m.inv[0] * p.x + m.inv[2] * p.y + m.inv[4];
    const float iy = m.inv[1] * p.x + m.inv[3] * p.y + m.inv[5];
    EXPECT_FLOAT_EQ(ix, 7.0f);
    EXPECT_FLOAT_EQ(iy, -3.0f);
    const bool unit = c.cls == 2 || c.cls == 3 || c.cls == -2 || c.cls == -3;
    EXPECT_EQ(m.unitOrtho, unit ? 1 : 0);
    EXPECT_EQ(f.e->page->top->intTranslation, unit ? 1 : 0);
    EXPECT_EQ(IMMDDisposePage(f.e), 0);
  }
}

TEST(ImmdMatrix, OrientationIsFixedByTheFirstUnitRotation) {
  EngineFixture f(99, 99, 64);
  ASSERT_EQ(IMMDNewPage(9, f.e), 0);
  const int32_t scale2[6] = {2, 0, 0, 2, 0, 0};
  const int32_t ident[6] = {1, 0, 0, 1, 10, 20};
  const int32_t rot[6] = {0, 1, -1, 0, 0, 0};
  const int32_t singular[6] = {1, 2, 2, 4, 0, 0};
  EXPECT_EQ(IMMDSetMatrix(scale2, f.e), 0);
  EXPECT_EQ(f.e->page->ctx.orientation, -1);
  EXPECT_EQ(IMMDSetMatrix(ident, f.e), 0);
  EXPECT_EQ(f.e->page->ctx.orientation, 0);
  EXPECT_EQ(f.e->page->top->intTx, 10);
  // The class follows the new matrix while the page orientation stays at the 0 set by the earlier
  // identity.
  EXPECT_EQ(IMMDSetMatrix(rot, f.e), 0);
  EXPECT_EQ(f.e->page->ctx.orientation, 0);
  EXPECT_EQ(f.e->page->top->matrix.cls, -3);
  // The determinant is 1 * 4 - 2 * 2 = 0, and a refused matrix must leave the current one
  // untouched.
  EXPECT_EQ(IMMDSetMatrix(singular, f.e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(f.e->page->top->matrix.cls, -3);
  // The integer determinant wraps in 32 bits like the caller's arithmetic.
  const int32_t wraps[6] = {65536, 0, 0, 65536, 0, 0};
  // 65536 * 65536 is 2^32, which is 0 in 32 bits, so this matrix is refused although its true
  // determinant is not zero.
  EXPECT_EQ(IMMDSetMatrix(wraps, f.e), IMMD_BAD_ARGUMENT);
}

TEST(ImmdMatrix, MirroredPages) {
  // Mirroring flips x for straight matrices and y for swapped ones, using the last coordinate: tx
  // 10 becomes 99 - 10 = 89, and ty 6 becomes 199 - 6 = 193. The orientation moves one step on
  // modulo 4, so 3 turns into 0.
  struct Case {
    int32_t m[6];
    float a, b, c, d, tx, ty;
    int32_t orientation;
  } cases[] = {
      {{1, 0, 0, 1, 10, 0}, -1, 0, 0, 1, 89, 0, 1},
      {{-1, 0, 0, -1, 10, 5}, 1, 0, 0, -1, 89, 5, 3},
      {{0, 1, -1, 0, 4, 6}, 0, -1, -1, 0, 4, 193, 2},
      {{0, -1, 1, 0, 4, 6}, 0, 1, 1, 0, 4, 193, 0},
  };
  EngineFixture f(99, 199, 64);
  for (const Case& c : cases) {
    ASSERT_EQ(IMMDNewPage(9 | 0x8000, f.e), 0);
    ASSERT_EQ(IMMDSetMatrix(c.m, f.e), 0);
    const MatrixBlock& m = f.e->page->top->matrix;
    EXPECT_EQ(m.a, c.a);
    EXPECT_EQ(m.b, c.b);
    EXPECT_EQ(m.c, c.c);
    EXPECT_EQ(m.d, c.d);
    EXPECT_EQ(m.tx, c.tx);
    EXPECT_EQ(m.ty, c.ty);
    EXPECT_EQ(m.det, -1.0f);
    EXPECT_EQ(m.sign, -1);
    EXPECT_EQ(f.e->page->ctx.orientation, c.orientation);
    EXPECT_EQ(f.e->page->ctx.matrixClass, m.cls);
    EXPECT_EQ(IMMDDisposePage(f.e), 0);
  }
  // Translation on a mirrored page moves against the mirrored axis.
  ASSERT_EQ(IMMDNewPage(9 | 0x8000, f.e), 0);
  const int32_t ident[6] = {1, 0, 0, 1, 10, 0};
  ASSERT_EQ(IMMDSetMatrix(ident, f.e), 0);
  ASSERT_EQ(IMMDSetTranslation(5, 7, f.e), 0);
  // The offset is subtracted on the flipped axis, 89 - 5 = 84, and added on the other, 0 + 7 = 7.
  EXPECT_EQ(f.e->page->top->matrix.tx, 84.0f);
  EXPECT_EQ(f.e->page->top->matrix.ty, 7.0f);
}

TEST(ImmdMatrix, ScaleCompoundsAndTranslationKeepsClass) {
  EngineFixture f(99, 99, 64);
  ASSERT_EQ(IMMDNewPage(9, f.e), 0);
  const int32_t ident[6] = {1, 0, 0, 1, 3, 4};
  ASSERT_EQ(IMMDSetMatrix(ident, f.e), 0);
  ASSERT_EQ(IMMDSetScale(2.0f, f.e), 0);
  ASSERT_EQ(IMMDSetScale(2.0f, f.e), 0);
  // This reference stays usable through the calls below because nothing pushes or pops a state.
  const MatrixBlock& m = f.e->page->top->matrix;
  EXPECT_EQ(m.a, 4.0f);
  EXPECT_EQ(m.d, 4.0f);
  EXPECT_EQ(m.det, 16.0f);
  EXPECT_EQ(m.cls, 1);
  EXPECT_EQ(m.tx, 3.0f);
  EXPECT_EQ(f.e->page->top->intTranslation, 0);
  // The state's scale holds the latest factor, not the product, while the matrix has compounded to
  // 4.
  EXPECT_EQ(f.e->page->top->scale, 2.0f);
  EXPECT_EQ(IMMDSetTranslation(1, 2, f.e), 0);
  // Translation is added without being scaled: 3 + 1 = 4, not 3 + 4. The inverse must follow it,
  // so inv[4] is -4 / 4 = -1 and inv[5] is -6 / 4 = -1.5.
  EXPECT_EQ(m.tx, 4.0f);
  EXPECT_EQ(m.ty, 6.0f);
  EXPECT_FLOAT_EQ(m.inv[4], -1.0f);
  EXPECT_FLOAT_EQ(m.inv[5], -1.5f);
  // A factor that would make the matrix singular is refused.
  EXPECT_EQ(IMMDSetScale(0.0f, f.e), IMMD_BAD_ARGUMENT);
  // NaN compares unequal to 0, so a plain test for a zero determinant would let it through.
  EXPECT_EQ(IMMDSetScale(__builtin_nanf(""), f.e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(m.det, 16.0f);
}

// ----------------------------------------------------------- graphics state

TEST(ImmdGState, LineAttributes) {
  EngineFixture f(99, 99, 64);
  ASSERT_EQ(IMMDNewPage(9, f.e), 0);
  ImmdGState* g = f.e->page->top;
  EXPECT_EQ(g->halfWidth, 0.5f);
  EXPECT_EQ(IMMDSetLineWidth(-1, f.e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDSetLineWidth(0, f.e), 0);
  EXPECT_EQ(g->halfWidth, 0.0f);
  // A fixed half width of 0 is a real value for width 0; the mark for a width with no fixed form
  // is -1.
  EXPECT_EQ(g->halfWidthFixed, 0);
  EXPECT_EQ(IMMDSetLineWidth(40000, f.e), 0);
  EXPECT_EQ(g->halfWidth, 20000.0f);
  // 20000 would still fit a signed 16.16 number, so the limit for fixed values lies below what the
  // format can hold.
  EXPECT_EQ(g->halfWidthFixed, -1);
  EXPECT_EQ(g->miterLengthFixed, -1);
  EXPECT_EQ(IMMDSetLineWidth(6, f.e), 0);
  EXPECT_EQ(g->halfWidthFixed, 3 << 16);
  // The miter length is half width times miter limit: 3 * 10 here with the starting limit, and 3 *
  // 4 = 12 below. Setting either one must therefore recompute it.
  EXPECT_EQ(g->miterLength, 30.0f);
  EXPECT_EQ(IMMDSetMiterLimit(0, f.e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDSetMiterLimit(4, f.e), 0);
  EXPECT_EQ(g->miterLimitFixed, 4 << 16);
  EXPECT_EQ(g->miterLength, 12.0f);
  EXPECT_EQ(IMMDSetMiterLimit(20000, f.e), 0);
  EXPECT_EQ(g->miterLimitFixed, -1);
  EXPECT_EQ(IMMDSetLineCap(2, f.e), 0);
  EXPECT_EQ(IMMDSetLineCap(3, f.e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDSetLineJoin(3, f.e), 0);
  EXPECT_EQ(IMMDSetLineJoin(4, f.e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(g->lineCap, 2);
  EXPECT_EQ(g->lineJoin, 3);
  EXPECT_EQ(IMMDSetLogicalFunc(256, f.e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDSetLogicalFunc(0x66, f.e), 0);
  EXPECT_EQ(IMMDSetLogicalFunc2(0x5A, f.e), 0);
  EXPECT_EQ(g->rop, 0x66u);
  EXPECT_EQ(g->rop2, 0x5Au);
  const uint32_t c = 0x00112233;
  EXPECT_EQ(IMMDSetColor(&c, 1, f.e), 0);
  // The second argument of IMMDSetColor picks the slot: 1 writes color2 and leaves color1 alone, 0
  // is the other slot.
  EXPECT_EQ(g->color2, c);
  EXPECT_EQ(g->color1, 0u);
  EXPECT_EQ(IMMDSetColor(nullptr, 0, f.e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDSetBackground(0x10000, f.e), 0);
  // 0x10000 is accepted rather than refused, yet it reads back as 0.
  EXPECT_EQ(g->background, 0);
}

TEST(ImmdGState, DashPatterns) {
  // remaining is what is left of the element the offset falls in, and start is the element after
  // it. Offset 5 in {3, 2, 1} uses up 3 and 2, so 1 remains, the line is on, and start wraps to 0.
  // Offset 13 in {3, 2} is 3 modulo the total of 5. A total of 0 or a negative element is refused.
  struct Case {
    std::vector<int32_t> elements;
    uint32_t offset;
    ImmdStatus status;
    uint32_t start;
    int16_t on;
    float remaining;
  } cases[] = {
      {{3, 2}, 3, 0, 0, 0, 2.0f},     {{3, 2}, 0, 0, 0, 1, 0.0f},     {{3, 2}, 1, 0, 1, 1, 2.0f},
      {{3, 2, 1}, 5, 0, 0, 1, 1.0f},  {{3, 2}, 13, 0, 0, 0, 2.0f},    {{0, 0}, 0, IMMD_BAD_ARGUMENT, 0, 1, 0},
      {{3, -2}, 1, IMMD_BAD_ARGUMENT, 0, 1, 0}, {{0, 4}, 2, 0, 0, 0, 2.0f},
  };
  EngineFixture f(99, 99, 64);
  for (const Case& c : cases) {
    ASSERT_EQ(IMMDNewPage(9, f.e), 0);
    ImmdGState* g = f.e->page->top;
    EXPECT_EQ(IMMDSetLineDash(c.elements.data(), static_cast<uint32_t>(c.elements.size()), c.offset, f.e), c.status);
    if (c.status == 0) {
      EXPECT_EQ(g->dashCount, c.elements.size());
      EXPECT_EQ(g->dashStart, c.start);
      EXPECT_EQ(g->dashStartOn, c.on);
      EXPECT_EQ(g->dashRemaining, c.remaining);
      ASSERT_NE(g->dashFixed, nullptr);
      // Fixed elements are in 16.16 form, so 3 is stored as 3 << 16.
      EXPECT_EQ(g->dashFixed[0], c.elements[0] << 16);
    } else {
      EXPECT_EQ(g->dashCount, 0u);
      EXPECT_EQ(g->dash, nullptr);
    }
    EXPECT_EQ(IMMDDisposePage(f.e), 0);
  }
}

TEST(ImmdGState, DashOwnershipAcrossPushAndPop) {
  EngineFixture f(99, 99, 64);
  ASSERT_EQ(IMMDNewPage(9, f.e), 0);
  const int32_t a[2] = {3, 2};
  const int32_t b[3] = {5, 1, 20000};
  ASSERT_EQ(IMMDSetLineDash(a, 2, 0, f.e), 0);
  float* first = f.e->page->top->dash;
  ASSERT_EQ(IMMDPushGState(f.e), 0);
  // The same pattern again only moves the start.
  ASSERT_EQ(IMMDSetLineDash(a, 2, 4, f.e), 0);
  // After the push both states use the same array, and setting an equal pattern must not allocate
  // another.
  EXPECT_EQ(f.e->page->top->dash, first);
  ASSERT_EQ(IMMDSetLineDash(b, 3, 0, f.e), 0);
  // 20000 is outside the range allowed for fixed values, and one such element drops the whole
  // fixed array while the float one remains.
  EXPECT_EQ(f.e->page->top->dashFixedValid, 0);
  EXPECT_EQ(f.e->page->top->dashFixed, nullptr);
  ASSERT_EQ(IMMDPopGState(f.e), 0);
  // The older state still owns its own arrays.
  EXPECT_EQ(f.e->page->top->dash, first);
  EXPECT_EQ(f.e->page->top->dash[1], 2.0f);
  ASSERT_EQ(IMMDSetLineDash(nullptr, 0, 0, f.e), 0);
  EXPECT_EQ(f.e->page->top->dashCount, 0u);
  // A null pattern clears the dash just with a count of 0; with elements promised it is refused.
  EXPECT_EQ(IMMDSetLineDash(nullptr, 2, 0, f.e), IMMD_BAD_ARGUMENT);
  // A failed second allocation restores the old pattern.
  ASSERT_EQ(IMMDSetLineDash(a, 2, 0, f.e), 0);
  // Taking two elements of b leaves out the 20000, so a fixed array is wanted as well. The budget
  // of 1 covers the first array, and the request for the second fails.
  SetAllocationBudget(f.e, 1);
  EXPECT_EQ(IMMDSetLineDash(b, 2, 0, f.e), IMMD_NO_MEMORY);
  SetAllocationBudget(f.e, -1);
  EXPECT_EQ(f.e->page->top->dash[0], 3.0f);
  EXPECT_EQ(f.e->page->top->dashCount, 2u);
}

}  // namespace
