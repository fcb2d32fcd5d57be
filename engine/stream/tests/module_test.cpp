// The module zvrastc: its exports by name and ordinal, its stubs, and a page
// driven through the bound entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "engine/core/immd_api.h"
#include "platform/module/module.h"

namespace {

// ZV_BINARY_DIR names the directory that holds modules/. When it is unset the path becomes
// ./modules/zvrastc.so, so the test then depends on the working directory it is started from.
std::filesystem::path Module() {
  const char* d = std::getenv("ZV_BINARY_DIR");
  return std::filesystem::path(d ? d : ".") / "modules" / "zvrastc.so";
}

struct Blocks {
  std::vector<uint16_t> kinds;
  // Static so that it converts to a plain function pointer; the recorder itself arrives through
  // user, which must therefore point to a live Blocks. Only the kind is kept, in order of arrival,
  // and 0 is returned for each block.
  static int32_t Callback(uint16_t kind, uint16_t, void*, uint32_t, void* user, int32_t*) {
    static_cast<Blocks*>(user)->kinds.push_back(kind);
    return 0;
  }
};

TEST(RastcModule, ExportsSixtyFourEntries) {
  HMODULE m = LoadLibraryA(Module().c_str());
  ASSERT_NE(m, nullptr) << Module();
  // Ordinals that stay in kImmdEntryNames but must resolve to null. For these the equality check
  // below still holds, since both lookups give null. Exporting one of them means removing it here
  // and raising the count of 64.
  const std::set<uint32_t> missing = {1105, 1107, 1108, 1110, 1111, 1313, 1804};
  int bound = 0;
  for (const ImmdEntryName& n : kImmdEntryNames) {
    FARPROC byOrdinal = GetProcAddress(m, MAKEINTRESOURCEA(n.ordinal));
    FARPROC byName = GetProcAddress(m, n.name);
    EXPECT_EQ(byOrdinal, byName) << n.name;
    if (missing.count(n.ordinal)) {
      EXPECT_EQ(byOrdinal, nullptr) << n.name;
    } else {
      EXPECT_NE(byOrdinal, nullptr) << n.name;
      bound += byOrdinal != nullptr;
    }
  }
  EXPECT_EQ(bound, 64);

  auto init = reinterpret_cast<PFN_IMMDInit>(GetProcAddress(m, MAKEINTRESOURCEA(1000)));
  auto end = reinterpret_cast<PFN_IMMDEnd>(GetProcAddress(m, MAKEINTRESOURCEA(1001)));
  auto newPage = reinterpret_cast<PFN_IMMDNewPage>(GetProcAddress(m, MAKEINTRESOURCEA(1100)));
  auto closePage = reinterpret_cast<PFN_IMMDClosePage>(GetProcAddress(m, MAKEINTRESOURCEA(1101)));
  auto setMatrix = reinterpret_cast<PFN_IMMDSetMatrix>(GetProcAddress(m, MAKEINTRESOURCEA(1400)));
  auto rectPath = reinterpret_cast<PFN_IMMDRectPath>(GetProcAddress(m, MAKEINTRESOURCEA(1211)));
  auto fill = reinterpret_cast<PFN_IMMDFill>(GetProcAddress(m, MAKEINTRESOURCEA(1601)));
  auto colorAttribute = reinterpret_cast<PFN_IMMDColorAttribute>(GetProcAddress(m, MAKEINTRESOURCEA(1312)));
  auto gradient = reinterpret_cast<PFN_IMMDGradientFill>(GetProcAddress(m, MAKEINTRESOURCEA(1704)));
  auto voidPush = reinterpret_cast<PFN_IMMDVoidPushClip>(GetProcAddress(m, MAKEINTRESOURCEA(1504)));
  Blocks blocks;
  ImmdInitInfo info{&Blocks::Callback, &blocks, 0, 0, 600};
  ImmdPageGeometry g{99, 99, 64};
  ImmdEngine* e = init(&info, &g);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(newPage(0, e), 0);
  // These three calls run inside an open page and need only return 0. The exact list of kinds
  // checked at the end also shows that they add no further block to the page.
  EXPECT_EQ(colorAttribute(1, 2, 3, e), 0);
  EXPECT_EQ(gradient(e), 0);
  EXPECT_EQ(voidPush(e), 0);
  const int32_t identity[6] = {1, 0, 0, 1, 0, 0};
  EXPECT_EQ(setMatrix(identity, e), 0);
  EXPECT_EQ(rectPath(10, 70, 20, 5, e), 0);
  EXPECT_EQ(fill(1, e), 0);
  EXPECT_EQ(closePage(e), 0);
  EXPECT_EQ(end(e), 0);
  EXPECT_EQ(blocks.kinds, (std::vector<uint16_t>{0x101, 0x102}));
  // Unloading comes last because every pointer bound above leads into the module, including the
  // one that ends the engine.
  EXPECT_TRUE(FreeLibrary(m));
}

}  // namespace
