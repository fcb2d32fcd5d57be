// The job settings record layout: fixed head values, text fields and the
// private-part copy.
#include <gtest/gtest.h>

#include <vector>

#include "render/spoolstream/job_settings.h"

namespace zv::spoolstream {
namespace {

TEST(JobSettings, HeadOffsetsAndFixedValues) {
  std::vector<uint8_t> rec(jsr::kSize, 0xEE);
  jsr::InitRecord(rec);
  jsr::View v(rec);
  EXPECT_EQ(v.U32(20), 0u);
  EXPECT_EQ(v.U32(24), 0u);
  EXPECT_EQ(v.U32(28), 2000u);
  EXPECT_EQ(v.U32(32), 0u);
  EXPECT_EQ(rec[28], 0xD0);  // little-endian 2000 = 0x07D0
  EXPECT_EQ(rec[29], 0x07);
  EXPECT_EQ(v.U16(640), 6780u);
  EXPECT_EQ(jsr::FromPrivate(2128), jsr::kJobFlags);
  EXPECT_EQ(jsr::FromDevmode(2348), jsr::kJobFlags);
}

TEST(JobSettings, TextFieldsAreCutAndTerminated) {
  std::vector<uint8_t> rec(jsr::kSize, 0);
  jsr::Editor e(rec);
  e.Text(jsr::kDocumentName, jsr::kDocumentNameSize, std::string(200, 'x'));
  jsr::View v(rec);
  EXPECT_EQ(v.Text(jsr::kDocumentName, jsr::kDocumentNameSize), std::string(63, 'x'));
  EXPECT_EQ(rec[jsr::kDocumentName + 63], 0);
  // A field without a terminator is read to its end only.
  std::fill(rec.begin() + jsr::kPrinterName, rec.begin() + jsr::kPrinterName + 260, 'p');
  EXPECT_EQ(v.Text(jsr::kPrinterName, jsr::kPrinterNameSize).size(), 260u);
  // Reads past a short record give 0.
  std::vector<uint8_t> shortRec(100, 0xFF);
  EXPECT_EQ(jsr::View(shortRec).U32(jsr::kJobFlags), 0u);
  EXPECT_FALSE(jsr::View(shortRec).Complete());
}

TEST(JobSettings, PrivatePartCopyChecksItsOwnLength) {
  std::vector<uint8_t> dm(7000, 0);
  dm[220] = 6780 & 0xFF;
  dm[221] = 6780 >> 8;
  dm[220 + 2128] = 0x00;
  dm[220 + 2129] = 0x04;  // job flag 0x400
  std::vector<uint8_t> rec(jsr::kSize, 0);
  ASSERT_TRUE(jsr::CopyPrivatePart(rec, dm));
  EXPECT_EQ(jsr::View(rec).JobFlags(), 0x400u);
  dm[220] = 0;  // a private length other than 6,780
  EXPECT_FALSE(jsr::CopyPrivatePart(rec, dm));
  std::vector<uint8_t> cut(dm.begin(), dm.begin() + 3000);
  cut[220] = 6780 & 0xFF;
  EXPECT_FALSE(jsr::CopyPrivatePart(rec, cut));
}

}  // namespace
}  // namespace zv::spoolstream
