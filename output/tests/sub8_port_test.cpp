// A two-page zvoutw job on the recording engine, printed raw to the sample
// printer's file port through the host tool: the port gets the job's bytes
// unchanged, and they read back under the command and section rules.
#include <gtest/gtest.h>

#include "output/player/context.h"
#include "output/player/mono_job.h"
#include "output/tests/host_run.h"
#include "output/tests/mono_parser.h"
#include "output/tests/player_fixture.h"
#include "platform/base/proc_cast.h"

namespace {

using namespace player_test;

TEST_F(PlayerFixture, TwoPageMonoJobThroughTheFilePort) {
  HMODULE w = LoadLibraryA((Modules() / "zvoutw.so").c_str());
  ASSERT_NE(w, nullptr);
  auto start = reinterpret_cast<int32_t (*)(uint8_t*)>(GetProcAddress(w, "DsplStartDoc"));
  setenv("ZV_RECENGINE_SECTIONS", "5:300:100+100+100;6:7", 1);
  ASSERT_EQ(start(Record()), 1);
  auto* ctx = zvout::TailGet<zvout::DsplContext*>(Record(), zvout::kTailSlotW);
  // The pages through the context table's page functions; the second ends
  // with the end-of-page variant 1 (+7500 bit 13 with +5390 bit 8).
  auto startPage = zv::ProcCast<int32_t (*)(uint8_t*, uint32_t*)>(ctx->head.entries[3]);
  auto endPage = ctx->head.entries[4];
  Ed().U32(jsr::kDeviceFlags5390, 0x100);
  for (int page = 0; page < 2; ++page) {
    zvout::TailPut<uint32_t>(Record(), zvout::kTailPageFlags, page == 1 ? (1u << 13) : 0);
    uint32_t info[2] = {};
    ASSERT_EQ(startPage(Record(), info), 1);
    ASSERT_EQ(endPage(Record()), 1);
  }
  ASSERT_EQ(ctx->head.entries[1](Record()), 1);
  unsetenv("ZV_RECENGINE_SECTIONS");
  FreeLibrary(w);
  const std::string job = capture_.bytes;

  const char* src = std::getenv("ZV_SOURCE_DIR");
  std::filesystem::path samples = std::filesystem::path(src ? src : ".") / "samples";
  ASSERT_EQ(RunHost({"install", "--samples", samples.string(), "--modules", ""}), 0);
  std::filesystem::path file = Host("C:\\PlDrv\\job.prn");
  WriteFile(file, Bytes(job.begin(), job.end()));
  std::error_code ec;
  std::filesystem::remove(Host("C:\\ZVOutput\\ZV-P4500.prn"), ec);  // a file port appends
  ASSERT_EQ(RunHost({"print", "ZV-P4500", file.string()}), 0);
  std::string port = ReadText(Host("C:\\ZVOutput\\ZV-P4500.prn"));
  EXPECT_EQ(port, job);

  Parsed p = ParseMonoJob(port);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.pages, 1);  // the second page ends with the "3dpsE" command
  EXPECT_EQ(p.commands.back(), "3dpsE");
  EXPECT_TRUE(p.jobEnd);
  ASSERT_EQ(p.sections.size(), 4u);
  for (const std::string& s : p.sections) {
    uint32_t sum = 0, tail = 0;
    for (size_t i = 0; i + 4 < s.size(); ++i) sum += uint8_t(s[i]);
    for (size_t i = s.size() - 4; i < s.size(); ++i) tail = (tail << 8) | uint8_t(s[i]);
    EXPECT_EQ(sum, tail);
  }
}

}  // namespace
