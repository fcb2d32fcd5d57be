// Form registration through the print path: which settings name a form file,
// the storage-form bytes a form file becomes (written out by hand, and read
// back by the print-data analyser, which keeps the form it is sent as the
// printer does), and the form files that are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "render/spoolstream/job_settings.h"
#include "spool/form_upload.h"
#include "ui/analyser/analyser.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;
namespace jsr = spoolstream::jsr;

// A form file: header length, name, form number 7 at 279, form value 0x0102
// at 283, the attribute block at 285 (colour byte at its 19) and the data.
std::string FormFile(const std::string& name, uint8_t colour, const std::string& data, uint32_t header = 319) {
  std::string f(header, '\0');
  auto* p = reinterpret_cast<uint8_t*>(f.data());
  le::put32(p, 0, header);
  f.replace(4, name.size(), name);
  le::put16(p, 279, 7);
  le::put16(p, 283, 0x0102);
  for (int i = 0; i < 34; ++i) p[285 + i] = static_cast<uint8_t>(0xA0 + i);
  p[285 + 19] = colour;
  return f + data;
}

std::vector<uint8_t> Settings(const std::u16string& folder, const std::u16string& name, uint32_t kind = 3) {
  std::vector<uint8_t> s(jsr::kSize, 0);
  jsr::Editor e(s);
  e.U32(jsr::kSaveToFile, 1);
  e.U32(jsr::kSaveToFileKind, kind);
  for (size_t i = 0; i < folder.size(); ++i) e.U16(jsr::kSaveToFileFolder + 2 * i, folder[i]);
  for (size_t i = 0; i < name.size(); ++i) e.U16(4120 + 2 * i, name[i]);
  return s;
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

void Write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FormUpload, SettingsNameTheFormFileOnlyForTheFileNameKind) {
  EXPECT_EQ(SplFormUploadPath(Settings(u"C:\\Forms\\", u"Memo.zfp")).value_or("-"), "C:\\Forms\\Memo.zfp");
  EXPECT_EQ(SplFormUploadPath(Settings(u"C:\\Forms", u"MEMO.ZFP")).value_or("-"), "C:\\Forms\\MEMO.ZFP");
  // The kind is a 16-bit word: the form source (242) in the word after it
  // changes nothing.
  auto withSource = Settings(u"C:\\Forms\\", u"Memo.zfp");
  jsr::Editor(withSource).U16(jsr::kSaveToFileKind + 2, 5);
  EXPECT_EQ(SplFormUploadPath(withSource).value_or("-"), "C:\\Forms\\Memo.zfp");
  // Save to file (2) and plain detail (1) send no form; nor does a file that
  // is no form file by its name, a Japanese-language model or a job with
  // the job-language condition word set.
  EXPECT_FALSE(SplFormUploadPath(Settings(u"C:\\Forms\\", u"Memo.zfp", 2)));
  EXPECT_FALSE(SplFormUploadPath(Settings(u"C:\\Forms\\", u"Memo.zfp", 1)));
  EXPECT_FALSE(SplFormUploadPath(Settings(u"C:\\Forms\\", u"Memo.prn")));
  EXPECT_FALSE(SplFormUploadPath(Settings(u"C:\\Forms\\", u"")));
  auto japanese = Settings(u"C:\\Forms\\", u"Memo.zfp");
  jsr::Editor(japanese).U16(jsr::kLanguageId, 1041);
  EXPECT_FALSE(SplFormUploadPath(japanese));
  auto noHeader = Settings(u"C:\\Forms\\", u"Memo.zfp");
  jsr::Editor(noHeader).U16(jsr::kNoHeaderWord, 1);
  EXPECT_FALSE(SplFormUploadPath(noHeader));
  auto off = Settings(u"C:\\Forms\\", u"Memo.zfp");
  jsr::Editor(off).U32(jsr::kSaveToFile, 0);
  EXPECT_FALSE(SplFormUploadPath(off));
}

TEST(FormUpload, StorageFormBytesWrittenOutByHand) {
  const std::string data = "\x1d" "11X" "\x1d" "12Y";
  std::string bytes, reason;
  ASSERT_TRUE(SplFormUploadBytes(Bytes(FormFile("FORMA", 1, data)), &bytes, &reason)) << reason;
  std::string record = "FMI001";
  record += std::string("\x07\x00\x00\x00", 4);
  record += "FORMA" + std::string(20, '\0');
  for (int i = 0; i < 34; ++i) record += static_cast<char>(i == 19 ? 1 : 0xA0 + i);
  record += std::string("\x02\x01", 2);
  ASSERT_EQ(record.size(), 71u);
  EXPECT_EQ(bytes, "@RKP EN LA=VKX/PAGE-COLOR\n" "\x1d" "5bfo{MFORMA" "\x1d" "71;3ifo{M" + record + data + "\x1d" "efoM");
  // A monochrome form enters the monochrome language; a header with the
  // page-image block sends only what lies behind it.
  ASSERT_TRUE(SplFormUploadBytes(Bytes(FormFile("M", 2, data, 960)), &bytes, &reason)) << reason;
  EXPECT_EQ(bytes.rfind("@RKP EN LA=VKX/PAGE\n\x1d" "1bfo{MM\x1d" "71;3ifo{M", 0), 0u);
  EXPECT_EQ(bytes.substr(bytes.size() - data.size() - 5), data + "\x1d" "efoM");
}

TEST(FormUpload, TheAnalyserKeepsTheFormItIsSent) {
  const std::string data = "\x1d" "11X" "\x1d" "12Y";
  const std::string form = FormFile("MEMO", 1, data);
  std::string bytes, reason;
  ASSERT_TRUE(SplFormUploadBytes(Bytes(form), &bytes, &reason)) << reason;
  const std::u16string folder = u"C:\\upload-analysed";
  fs::remove_all(zv::MapPath(std::u16string_view(folder)));
  fs::create_directories(zv::MapPath(std::u16string_view(folder)));
  analyser::CPrintDataAnalyzer a;
  a.formFolder = folder;
  a.AnalyzeBuffer("\x1b\x01" + bytes, u"C:\\work\\upload.prn");
  const std::string kept = Read(zv::MapPath(std::u16string_view(folder + u"\\MEMO.zfp")));
  ASSERT_EQ(kept.size(), 960 + data.size());
  EXPECT_EQ(std::string(kept.data() + 4), "MEMO");
  EXPECT_EQ(kept.substr(279, 2), form.substr(279, 2)) << "the form number";
  EXPECT_EQ(kept.substr(283, 2), form.substr(283, 2)) << "the form value";
  EXPECT_EQ(kept.substr(285, 34), form.substr(285, 34)) << "the attribute block";
  EXPECT_EQ(kept.substr(960), data);
}

TEST(FormUpload, FilesThatAreNoFormFilesAreRefused) {
  const fs::path dir = zv::MapPath(std::u16string_view(u"C:\\upload-forms"));
  fs::remove_all(dir);
  Write(dir / "GOOD.zfp", FormFile("GOOD", 2, "\x1d" "1X"));
  std::string bytes, reason;
  EXPECT_TRUE(SplBuildFormUpload("C:\\upload-forms\\GOOD.zfp", &bytes, &reason)) << reason;
  const struct {
    const char* file;
    std::string bytes;
  } cases[] = {
      {"SHORT.zfp", FormFile("SHORT", 1, "").substr(0, 300)},
      {"HEADER.zfp", FormFile("HEADER", 1, "x", 320)},
      {"PAST.zfp", [] { auto f = FormFile("PAST", 1, ""); f[1] = 0x10; return f; }()},
      {"BLANK.zfp", FormFile("A B", 1, "x")},
      {"EMPTY.zfp", FormFile("", 1, "x")},
      {"ESC.zfp", FormFile("A\x1b" "B", 1, "x")},
  };
  for (const auto& c : cases) {
    Write(dir / c.file, c.bytes);
    bytes = "unchanged";
    EXPECT_FALSE(SplBuildFormUpload(std::string("C:\\upload-forms\\") + c.file, &bytes, &reason)) << c.file;
    EXPECT_EQ(bytes, "unchanged") << c.file;
  }
  // A link, a folder, a missing file and a path climbing out are no forms.
  fs::create_symlink(dir / "GOOD.zfp", dir / "LINK.zfp");
  fs::create_directories(dir / "DIR.zfp");
  for (const char* p : {"C:\\upload-forms\\LINK.zfp", "C:\\upload-forms\\DIR.zfp", "C:\\upload-forms\\NONE.zfp",
                        "C:\\upload-forms\\..\\upload-forms\\GOOD.zfp"})
    EXPECT_FALSE(SplBuildFormUpload(p, &bytes, &reason)) << p;
}

}  // namespace
}  // namespace zv::spl::test
