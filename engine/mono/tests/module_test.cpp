// The module zvrastv: its exports by name and ordinal, the stubs' answers,
// init records it refuses, and pages driven through the bound entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "engine/core/immd_api.h"
#include "platform/module/module.h"

namespace {

std::filesystem::path Module() {
  const char* d = std::getenv("ZV_BINARY_DIR");
  return std::filesystem::path(d ? d : ".") / "modules" / "zvrastv.so";
}

// Callback finds its Calls object through the user pointer and answers 0 to each call, so kinds
// stays empty exactly as long as nothing has been sent through it.
struct Calls {
  std::vector<uint16_t> kinds;
  static int32_t Callback(uint16_t kind, uint16_t, void*, uint32_t, void* user, int32_t*) {
    static_cast<Calls*>(user)->kinds.push_back(kind);
    return 0;
  }
};

// MAKEINTRESOURCEA packs the ordinal into the name argument. The cast checks nothing: F has to
// match the entry's real signature, and an ordinal that is not exported gives a null pointer.
template <class F>
F Bind(HMODULE m, uint32_t ordinal) {
  return reinterpret_cast<F>(GetProcAddress(m, MAKEINTRESOURCEA(ordinal)));
}

struct RastvModule : ::testing::Test {
  HMODULE m = nullptr;
  Calls calls;
  uint8_t cells[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
  ImmdMonoScreen matrix{4, 4, 0, cells};
  // Holds the addresses of calls and matrix, so both must outlive an engine made from it. Tests
  // edit info before Make to vary one field; gtest builds a new fixture per test, so such edits do
  // not carry over.
  ImmdMonoInitInfo info{&Calls::Callback, &calls, 0, 0x10, 600, 0, 0, 0, nullptr, &matrix, 4, 1 << 20, 8};
  PFN_IMMDInit init = nullptr;
  PFN_IMMDEnd end = nullptr;
  void SetUp() override {
    m = LoadLibraryA(Module().c_str());
    ASSERT_NE(m, nullptr) << Module();
    init = Bind<PFN_IMMDInit>(m, 1000);
    end = Bind<PFN_IMMDEnd>(m, 1001);
  }
  // gtest runs TearDown even when the assertion in SetUp failed, hence the null check. Engines
  // must be ended before this point, since init, end and the bound entries lie in the module being
  // unloaded.
  void TearDown() override {
    if (m) { EXPECT_TRUE(FreeLibrary(m)); }
  }
  // g is a copy that dies when Make returns, so its address is good only during init. A refused
  // record shows only as a null result.
  ImmdEngine* Make(ImmdPageGeometry g) { return init(reinterpret_cast<const ImmdInitInfo*>(&info), &g); }
};

TEST_F(RastvModule, ExportsItsEntriesByNameAndOrdinal) {
  // Band layers and the alpha entries belong to the colour engines only.
  const std::set<uint32_t> missing = {1110, 1111, 1314, 1315, 1316};
  int bound = 0;
  for (const ImmdEntryName& n : kImmdEntryNames) {
    FARPROC byOrdinal = GetProcAddress(m, MAKEINTRESOURCEA(n.ordinal));
    // Covers the missing entries too, where both lookups have to give null: a name exported
    // without its ordinal fails here.
    EXPECT_EQ(byOrdinal, GetProcAddress(m, n.name)) << n.name;
    if (missing.count(n.ordinal)) {
      EXPECT_EQ(byOrdinal, nullptr) << n.name;
    } else {
      EXPECT_NE(byOrdinal, nullptr) << n.name;
      bound += n.ordinal != 1002 && byOrdinal != nullptr;
    }
  }
  FARPROC tint = GetProcAddress(m, MAKEINTRESOURCEA(IMMD_ORDINAL_SET_TINT_BLOCK));
  EXPECT_NE(tint, nullptr);
  EXPECT_EQ(tint, GetProcAddress(m, "IMMDSetTintBlock"));
  // 65 entries counted in the loop plus the tint entry looked up on its own. Ordinal 1002 must be
  // present but is left out of the count.
  EXPECT_EQ(bound + 1, 66);
}

TEST_F(RastvModule, StubsAnswerAsTheTableSays) {
  ImmdEngine* e = Make({99, 99, 64});
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(Bind<PFN_IMMDNewPage>(m, 1100)(0, e), 0);
  EXPECT_EQ(Bind<PFN_IMMDNextBand>(m, 1103)(1, e), 0xFF08);
  EXPECT_EQ(Bind<PFN_IMMDSelectSpace>(m, 1104)(0, e), 0xFF08);
  int32_t a = 0, b = 0;
  EXPECT_EQ(Bind<PFN_IMMDGetPageResource>(m, 1106)(&a, &b, e), 0xFF08);
  EXPECT_EQ(Bind<PFN_IMMDSetReverseSide>(m, 1107)(e), 0xFF08);
  EXPECT_EQ(Bind<PFN_IMMDSetQuantization>(m, 1108)(e), 0xFF08);
  EXPECT_EQ(Bind<PFN_IMMDColorAttribute>(m, 1312)(1, 2, 3, e), 0xFF08);
  EXPECT_EQ(Bind<PFN_IMMDPutImageWithMask>(m, 1703)(nullptr, nullptr, e), 0xFF08);
  EXPECT_EQ(Bind<PFN_IMMDVoidPushClip>(m, 1504)(e), 0);
  EXPECT_EQ(Bind<PFN_IMMDGradientFill>(m, 1704)(e), 0);
  EXPECT_EQ(Bind<PFN_IMMDClosePage>(m, 1101)(e), 0);
  EXPECT_EQ(end(e), 0);
}

TEST_F(RastvModule, RefusesUnusableInitRecords) {
  struct Case {
    ImmdPageGeometry g;
    int32_t planeMode;
    uint16_t width, height;
    bool made;
  } cases[] = {
      {{0, 100, 64}, 0, 4, 4, false},    // no width
      {{99, 99, -1}, 0, 4, 4, false},    // negative band height
      {{99, 99, 255}, 0, 4, 4, true},    // rows fit a byte
      {{99, 99, 256}, 0, 4, 4, false},   // rows do not
      {{99, 99, 63}, 1, 6, 2, false},    // two planes split an odd band
      {{99, 99, 64}, 1, 6, 2, true},
      {{99, 99, 64}, 1, 4, 4, false},    // two planes: width not a multiple of 3
      {{99, 99, 64}, 0, 0, 4, false},    // empty matrix
      {{99, 99, 64}, 0, 4, 0, false},
      {{99, 99, 64}, 0, 8161, 1, false}, // grey tile too wide to define
  };
  // The buffer is large enough for each case, so a refusal comes from the dimensions and not from
  // a short matrix. 8161 is odd, so lcm(8161, 32) / 32 = 8161, far above the 255 that still fits.
  std::vector<uint8_t> many(8161 * 4, 0x80);
  for (const Case& c : cases) {
    ImmdMonoScreen s{c.width, c.height, 0, many.data()};
    // s lives for one pass only, so the engine made from it is ended in the same pass. After the
    // loop the pointer is replaced by null before the final Make, which expects a missing matrix
    // to be refused.
    info.screen = &s;
    info.tableSelection = static_cast<uint32_t>(c.planeMode);
    ImmdEngine* e = Make(c.g);
    EXPECT_EQ(e != nullptr, c.made) << c.g.lastX << " " << c.g.bandHeight << " plane " << c.planeMode << " matrix "
                                    << c.width << "x" << c.height;
    if (e) { EXPECT_EQ(end(e), 0); }
  }
  info.screen = nullptr;
  EXPECT_EQ(Make({99, 99, 64}), nullptr);
}

TEST_F(RastvModule, PageLifecycleThroughTheBoundEntries) {
  auto newPage = Bind<PFN_IMMDNewPage>(m, 1100);
  auto closePage = Bind<PFN_IMMDClosePage>(m, 1101);
  auto disposePage = Bind<PFN_IMMDDisposePage>(m, 1102);
  auto pageInfo = Bind<PFN_IMMDGetPageInfo>(m, 1105);
  auto push = Bind<PFN_IMMDPushGState>(m, 1310);
  auto pop = Bind<PFN_IMMDPopGState>(m, 1311);
  auto rop = Bind<PFN_IMMDSetLogicalFunc>(m, 1308);
  auto rop2 = Bind<PFN_IMMDSetLogicalFunc2>(m, 1309);
  auto color = Bind<PFN_IMMDSetColor>(m, 1305);
  auto setMatrix = Bind<PFN_IMMDSetMatrix>(m, 1400);
  auto translate = Bind<PFN_IMMDSetTranslation>(m, 1401);
  auto rectPath = Bind<PFN_IMMDRectPath>(m, 1211);

  // Width 65 with 64-bit row alignment: rows of 16 bytes.
  ImmdEngine* e = Make({64, 99, 64});
  ASSERT_NE(e, nullptr);
  ImmdPageInfo pi{};
  EXPECT_EQ(pageInfo(&pi, e), 0xFF02);
  EXPECT_EQ(closePage(e), 0xFF02);
  EXPECT_EQ(disposePage(e), 0xFF02);
  // The kind is ignored: any value opens the same whole page.
  for (uint16_t kind : {0, 1, 7, 0x7FFF, 0xFFFF}) {
    ASSERT_EQ(newPage(kind, e), 0) << kind;
    ASSERT_EQ(pageInfo(&pi, e), 0);
    EXPECT_EQ(pi.rowBytes, 16);
    EXPECT_EQ(pi.bandCount, 2);
    // pageWidth and pageHeight give back the last coordinates, 64 and 99, not the counts 65 and
    // 100.
    EXPECT_EQ(pi.pageWidth, 64);
    EXPECT_EQ(pi.pageHeight, 99);
    EXPECT_EQ(pi.reverseRowPad + pi.reverseColumnPad, 0);
    EXPECT_EQ(newPage(kind, e), 0xFF02);  // one page at a time
    // The stack starts empty on each page: pop fails before the push and again once the pair is
    // balanced.
    EXPECT_EQ(pop(e), 0xFF05);
    EXPECT_EQ(push(e), 0);
    EXPECT_EQ(pop(e), 0);
    EXPECT_EQ(pop(e), 0xFF05);
    EXPECT_EQ(rop(0x88, e), 0);
    EXPECT_EQ(rop(256, e), 0xFF02);
    EXPECT_EQ(rop2(0xFFFF, e), 0xFF02);
    const uint8_t rgb[4] = {255, 0, 0, 0};
    uint32_t word;
    std::memcpy(&word, rgb, 4);
    EXPECT_EQ(color(&word, 0, e), 0);
    // The determinant is 1 * 4 - 2 * 2 = 0, so this matrix has no inverse.
    const int32_t singular[6] = {1, 2, 2, 4, 0, 0};
    EXPECT_EQ(setMatrix(singular, e), 0xFF02);
    const int32_t identity[6] = {1, 0, 0, 1, 0, 0};
    EXPECT_EQ(setMatrix(identity, e), 0);
    EXPECT_EQ(translate(5, 7, e), 0);
    // Only builds a path. With no painting call after it the page stays blank, which the check on
    // calls.kinds after the loop relies on.
    EXPECT_EQ(rectPath(10, 10, 20, 5, e), 0);
    // Kind 1 leaves by dispose, the rest by close; either way the next newPage must succeed.
    EXPECT_EQ(kind == 1 ? disposePage(e) : closePage(e), 0);
  }
  // Nothing was drawn: not a byte went to the host.
  EXPECT_TRUE(calls.kinds.empty());
  EXPECT_EQ(end(e), 0);

  // Width 64: rows of 8 bytes; 32-bit alignment: 65 pixels take 12 bytes.
  e = Make({63, 127, 64});
  ASSERT_EQ(newPage(0, e), 0);
  ASSERT_EQ(pageInfo(&pi, e), 0);
  EXPECT_EQ(pi.rowBytes, 8);
  EXPECT_EQ(pi.bandCount, 2);
  EXPECT_EQ(end(e), 0);  // an open page goes with the engine
  info.lastWord = 4;
  e = Make({64, 128, 64});
  ASSERT_EQ(newPage(0, e), 0);
  ASSERT_EQ(pageInfo(&pi, e), 0);
  EXPECT_EQ(pi.rowBytes, 12);
  EXPECT_EQ(pi.bandCount, 3);
  EXPECT_EQ(closePage(e), 0);
  EXPECT_EQ(end(e), 0);
}

}  // namespace
