// The intake's edges: settings records and their lengths, blocks that are too
// short, pass-through heads, secrets in settings files, the INI path.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/endian.h"
#include "render/spoolstream/page_head.h"
#include "spool/entry_points.h"
#include "spool/tests/spool_fixture.h"
#include "spool/work_files.h"

namespace zv::spl::test {
namespace {

namespace ph = spoolstream::pagehead;

TEST(Intake, SettingsRecordLengthsAndShortBlocks) {
  Machine m;
  void* job = SplStartDoc(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  // Extra length 5 consumes 7,424 + 8 bytes.
  auto block = SettingsBlock(0x11, Settings(), 5);
  ASSERT_EQ(block.size(), 7424u + 8);
  block.insert(block.end(), {0x13, 0, 0, 0});  // what follows stays for the next call
  DWORD written = 0;
  EXPECT_TRUE(SplWrite(job, block.data(), static_cast<DWORD>(block.size()), &written));
  EXPECT_EQ(written, 7424u + 8);
  // Extra length 0 consumes 7,424.
  auto plain = SettingsBlock(0x12, Settings());
  plain.resize(plain.size() + 100, 0x13);
  EXPECT_TRUE(SplWrite(job, plain.data(), static_cast<DWORD>(plain.size()), &written));
  EXPECT_EQ(written, 7424u);
  // A block shorter than the record is refused and nothing is reported taken.
  auto cut = SettingsBlock(0x11, Settings());
  written = 77;
  EXPECT_FALSE(SplWrite(job, cut.data(), 7423, &written));
  EXPECT_EQ(written, 0u);
  // A record whose extra bytes are not all there is refused too; one whose
  // padding is missing reports only the bytes given.
  auto extra = SettingsBlock(0x11, Settings(), 5);
  EXPECT_FALSE(SplWrite(job, extra.data(), 7424 + 4, &written));
  EXPECT_TRUE(SplWrite(job, extra.data(), 7424 + 5, &written));
  EXPECT_EQ(written, 7424u + 5);
  // Another kind outside a page is no settings record.
  std::vector<uint8_t> other = SettingsBlock(0x11, Settings());
  other[0] = 0x13;
  EXPECT_FALSE(SplWrite(job, other.data(), static_cast<DWORD>(other.size()), &written));
  SplClose(job);
}

TEST(Intake, PassThroughHeadOnlyAsAWriteOfSixteenBytes) {
  Machine m;
  void* job = SplStartDoc(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  SplJob& j = *FindJob(job);
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings())));
  ASSERT_TRUE(SplStartPage(job));
  std::vector<uint8_t> head = {0x17, 0, 0, 0, 4, 0, 0, 0, 'Z', 'A', 'V', 'R', 'O', 0, 0, 0};
  // Head and raw bytes in one block of 20: page data.
  std::vector<uint8_t> joined = head;
  joined.insert(joined.end(), {'a', 'b', 'c', 'd'});
  ASSERT_TRUE(Deliver(job, joined));
  // A settings record inside a page is page data too.
  auto settings = SettingsBlock(0x11, Settings());
  ASSERT_TRUE(Deliver(job, settings));
  // The head alone would switch to pass-through, which needs the job-control
  // module: refused, and the job stays a normal job.
  DWORD written = 0;
  EXPECT_FALSE(SplWrite(job, head.data(), 16, &written));
  EXPECT_FALSE(j.Has(kPassThrough));
  const std::string page = j.pageFileName;
  SplEndPage(job);
  auto bytes = ReadWorkFile(page);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), ph::kSize + joined.size() + settings.size());
  EXPECT_EQ(0, std::memcmp(bytes->data() + ph::kSize, joined.data(), joined.size()));
  SplEndDoc(job);
  SplClose(job);
}

TEST(Intake, SecretsAreZeroedInSettingsFilesAndTheIniPathIsThePrinters) {
  Machine m;
  void* job = SplStartDoc(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  SplJob& j = *FindJob(job);
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings([](jsr::Editor& e) {
                                            e.Text(jsr::kConfidentialPassword, 8, "1234");
                                            e.Text(jsr::kConfidentialUserId, 16, "someone");
                                            e.Text(jsr::kConfidentialJobName, 16, "payroll");
                                            e.Text(jsr::kIniPath, jsr::kIniPathSize, "C:\\elsewhere\\evil.ini");
                                          }))));
  EXPECT_STREQ(j.frame.password, "1234");
  EXPECT_STREQ(j.frame.userId, "someone");
  EXPECT_STREQ(j.frame.jobName, "payroll");
  auto file = ReadWorkFile(j.settingsFileName);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), 16u + jsr::kSize);
  for (size_t off = jsr::kConfidentialPassword; off < jsr::kConfidentialJobName + 16; ++off)
    EXPECT_EQ((*file)[16 + off], 0) << off;
  EXPECT_EQ(j.iniPath.find("evil"), std::string::npos);
  EXPECT_NE(j.iniPath.find("zv.ini"), std::string::npos) << j.iniPath;
  SplClose(job);
}

// The driver names no job arranger: the job start fails openly.
TEST(Intake, ArrangerJobsWithoutAnArrangerFail) {
  Machine m;
  void* job = SplStartDoc(m.printer, m.jobId);
  ASSERT_NE(job, nullptr);
  EXPECT_FALSE(Deliver(job, SettingsBlock(0x11, Settings([](jsr::Editor& e) {
                                             e.U32(jsr::kJobFlags, jsr::kJobFlagArranger);
                                           }))));
  EXPECT_TRUE(FindJob(job)->Failed());
  SplClose(job);
}

}  // namespace
}  // namespace zv::spl::test
