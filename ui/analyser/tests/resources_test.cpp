// The font selection commands of zvres's font metrics (type 517), read
// through the analyser: each sets the font settings its numbers name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "resources/tests/modules.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/tests/analyser_test_util.h"

namespace zv::analyser::resources_test {
namespace {

using analyser::CPrintDataAnalyzer;

TEST(AnalyserResources, FontSelectionCommandsSetTheFontSettings) {
  HMODULE zvres = zvtest::LoadDataModule("zvres");
  ASSERT_NE(zvres, nullptr);
  // The settings slot of each command (letters in arrival order).
  const std::map<std::string, int> slots = {{"spF", 2}, {"tfF", 3}, {"weF", 4}, {"wmF", 5}, {"hmF", 6},
                                            {"slF", 7}, {"roF", 8}, {"stF", 9}};
  int checked = 0;
  for (const std::string& name : zvtest::Names(zvres, 517)) {
    SCOPED_TRACE(name);
    const zvtest::Span m = zvtest::Resource(zvres, 517, static_cast<uintptr_t>(std::atoi(name.c_str() + 1)));
    ASSERT_TRUE(m);
    // The driver information (extension dword 6) names the command.
    const size_t ext = (m.u8(26) & 1) ? 58 + 2 * ((m.u8(33) - m.u8(32) + 2) & 0xFF) : 58;
    ASSERT_LE(ext + 28, m.size);
    const uint32_t info = m.u32(ext + 24);
    ASSERT_LE(info + 24, m.size);
    const uint32_t sel = m.u32(info + 20);
    ASSERT_LE(sel + 6, m.size);
    const std::string cmd(reinterpret_cast<const char*>(m.p + sel + 6), m.u16(sel + 4));
    // What the command's own numbers ask for.
    std::array<int32_t, 10> want{};
    for (size_t at = cmd.find('\x1D'); at != std::string::npos; at = cmd.find('\x1D', at + 1)) {
      const size_t end = cmd.find('\x1D', at + 1);
      const std::string c = cmd.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      const size_t letters = c.find_first_not_of("0123456789;-");
      ASSERT_NE(letters, std::string::npos) << c;
      const std::string mnemonic = c.substr(letters), numbers = c.substr(0, letters);
      if (mnemonic == "ssF") {
        want[0] = std::atoi(numbers.c_str());
        want[1] = std::atoi(numbers.c_str() + numbers.find(';') + 1);
      } else {
        ASSERT_TRUE(slots.count(mnemonic)) << mnemonic;
        want[static_cast<size_t>(slots.at(mnemonic))] = std::atoi(numbers.c_str());
      }
    }
    CPrintDataAnalyzer a;
    test::RunBytes(a, test::Frame(cmd));
    EXPECT_EQ(a.fontSettings, want) << cmd;
    ++checked;
  }
  EXPECT_EQ(checked, 88);
  FreeLibrary(zvres);
}

}  // namespace
}  // namespace zv::analyser::resources_test
