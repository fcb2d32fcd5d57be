// The analyser's files: reads, folders, the output-folder probe and the page
// images stored in form files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "ui/analyser/files.h"
#include "ui/analyser/tests/form_fixture.h"

namespace zv::analyser {
namespace {

using test::FormFile;
using test::FormSpec;
using test::GetFile;
using test::PutFile;

// Reads a little-endian 32-bit value at a byte offset; off + 4 must not pass the end of f.
uint32_t At32(const std::string& f, size_t off) { return zv::le::get32(f.data(), off); }

// Takes 16-bit units one at a time through get16, because the fields it reads may start at odd
// byte offsets such as 321. It stops at a zero unit or after maxChars, so a full field without a
// terminator ends at its own border.
std::u16string Wide(const std::string& f, size_t off, size_t maxChars) {
  std::u16string s;
  for (size_t i = 0; i < maxChars; ++i) {
    const char16_t c = zv::le::get16(f.data(), off + 2 * i);
    if (!c) break;
    s += c;
  }
  return s;
}

TEST(AnalyserFiles, PathHelpers) {
  std::u16string s;
  EXPECT_EQ(FolderOfPath(u"C:\\a\\b.zfp", s), 1);
  EXPECT_EQ(s, u"C:\\a");
  EXPECT_EQ(FolderOfPath(u"/tmp/x/b.zfp", s), 1);
  EXPECT_EQ(s, u"/tmp/x");
  // Without a separator there is no folder to give, and the result is 0.
  EXPECT_EQ(FolderOfPath(u"b.zfp", s), 0);
  EXPECT_EQ(LowerExtension(u"C:\\a\\B.ZfP", s), 1);
  EXPECT_EQ(s, u".zfp");
  EXPECT_EQ(LowerExtension(u"C:\\a\\b", s), 0);
  std::u16string w;
  EXPECT_EQ(AnsiToWide("FORM", w), 1);
  EXPECT_EQ(w, u"FORM");
  // w still holds FORM from the call before, so the check after this shows that the empty input
  // also clears the output.
  EXPECT_EQ(AnsiToWide("", w), 0);
  EXPECT_TRUE(w.empty());
}

TEST(AnalyserFiles, WholeFilesAndWrites) {
  std::string buffer;
  PutFile(u"C:\\analyser-files\\empty.bin", "");
  EXPECT_EQ(ReadWholeFile(u"C:\\analyser-files\\empty.bin", buffer), 0);
  EXPECT_EQ(ReadWholeFile(u"C:\\analyser-files\\missing.bin", buffer), 0);
  EXPECT_EQ(ReadWholeFile(u"C:\\analyser-files", buffer), 0);  // a folder
  // AppendToFile has to make new.bin itself. A copy left by an earlier run would grow to "xx" and
  // fail the check of its content below.
  std::filesystem::remove(zv::MapPath(std::u16string_view(u"C:\\analyser-files\\new.bin")));
  EXPECT_EQ(WriteNewFile(u"C:\\analyser-files\\w.bin", "abc", 3), 1);
  EXPECT_EQ(AppendToFile(u"C:\\analyser-files\\w.bin", "de", 2), 1);
  EXPECT_EQ(AppendToFile(u"C:\\analyser-files\\new.bin", "x", 1), 1);
  ASSERT_EQ(ReadWholeFile(u"C:\\analyser-files\\w.bin", buffer), 1);
  // The buffer gets a zero byte behind the five bytes of the file. The length 6 is given because a
  // plain literal would end at that zero.
  EXPECT_EQ(buffer, std::string("abcde\0", 6));
  // An existing file is replaced whole: "abcde" becomes "z", with no tail of the old bytes.
  EXPECT_EQ(WriteNewFile(u"C:\\analyser-files\\w.bin", "z", 1), 1);
  EXPECT_EQ(GetFile(u"C:\\analyser-files\\w.bin"), "z");
  EXPECT_EQ(GetFile(u"C:\\analyser-files\\new.bin"), "x");
  EXPECT_EQ(WriteNewFile(u"C:\\analyser-files\\no-folder\\w.bin", "z", 1), 0);
  EXPECT_EQ(FileExists(u"C:\\analyser-files\\w.bin"), 1);
  EXPECT_EQ(FileExists(u"C:\\analyser-files"), 0);
  EXPECT_EQ(FileExists(u"C:\\analyser-files\\missing.bin"), 0);
  EXPECT_EQ(CreateFolder(u"C:\\analyser-files", u"sub"), 1);
  EXPECT_EQ(CreateFolder(u"C:\\analyser-files\\", u"sub"), 1);  // there already
  // w.bin is a file, so no folder can be made below it.
  EXPECT_EQ(CreateFolder(u"C:\\analyser-files\\w.bin", u"sub"), 0);
}

TEST(AnalyserFiles, WriteProbeLeavesTheFolderAsItWas) {
  const std::u16string dir = u"C:\\analyser-probe";
  // The folder already holds a file of this name before the check, and its bytes must come through
  // unchanged.
  PutFile(dir + u"\\zavro_txa9_dummy.txt", "the user's own");
  // CanWriteFolder may change its argument to another folder, so it gets a copy and dir stays for
  // the comparison.
  std::u16string folder = dir;
  EXPECT_EQ(CanWriteFolder(folder), 1);
  EXPECT_EQ(folder, dir);
  EXPECT_EQ(GetFile(dir + u"\\zavro_txa9_dummy.txt"), "the user's own");
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(zv::MapPath(std::u16string_view(dir)))) {
    (void)e;
    ++files;
  }
  // One entry is the file put there above; a second would be something the probe left behind.
  EXPECT_EQ(files, 1u);
}

TEST(AnalyserFiles, UnwritableFolderSwitchesToTheCommonFolder) {
  const std::u16string dir = u"C:\\analyser-readonly";
  const auto host = zv::MapPath(std::u16string_view(dir));
  std::filesystem::create_directories(host);
  // A medium that takes no writes (also for an administrator's tests).
  zv::SetWriteFaultHook([host](const std::filesystem::path& p, size_t) {
    // The fault hits files directly in this folder; other paths get 0, so the common folder can
    // still be written.
    return p.parent_path() == host ? EROFS : 0;
  });
  std::u16string folder = dir;
  const int r = CanWriteFolder(folder);
  // The hook would go on acting on later writes, so it is taken away before the result is checked.
  zv::SetWriteFaultHook(nullptr);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(folder, u"C:\\ProgramData\\ZAVRO\\TXA9");
  EXPECT_TRUE(std::filesystem::is_empty(host));  // the probe file went again
  for (const char16_t* f : {u"C:\\ProgramData\\ZAVRO", u"C:\\ProgramData\\ZAVRO\\TXA9"}) {
    struct stat st;
    // lstat does not follow links, so a link in place of the folder would show its own mode.
    ASSERT_EQ(::lstat(zv::MapPath(std::u16string_view(f)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
  }
  // A shared folder that everyone can write is not taken.
  const auto zavro = zv::MapPath(std::u16string_view(u"C:\\ProgramData\\ZAVRO"));
  ::chmod(zavro.c_str(), 0777);
  std::u16string common;
  // The parent's mode alone decides here: TXA9 below it is still 0755, yet the call refuses.
  EXPECT_EQ(CommonOutputFolder(common), 0);
  ::chmod(zavro.c_str(), 0755);
  // With the mode put back the same folders are accepted again, which ties the refusal to the
  // mode.
  EXPECT_EQ(CommonOutputFolder(common), 1);
}

TEST(AnalyserFiles, PageImagesGoInFrontOfThePrintData) {
  FormSpec s;
  s.name = "FORM-NAME-OF-MORE-THAN-25-CHARS";  // runs into the second string's place
  s.second = "Second string";
  s.data = "PRINT DATA";
  const std::u16string path = u"C:\\analyser-embed\\form.ZFP";  // upper-case extension
  const std::string original = FormFile(s);
  PutFile(path, original);
  const std::string heads1(1078, 'h'), pixels1(50000, 'p');
  // The form has 319 bytes in front of its print data. The first image adds a block of 640 bytes
  // (319 to 958), then 1078 + 50000 = 51078 bytes of image, so the print data moves to 319 + 640 +
  // 51078 = 52037.
  ASSERT_EQ(EmbedPageImage(path, heads1.data(), heads1.size(), pixels1.data(), pixels1.size()), 1);
  std::string f = GetFile(path);
  ASSERT_EQ(f.size(), original.size() + 640 + 51078);
  EXPECT_EQ(At32(f, 0), 52037u);
  EXPECT_EQ(f[319], 1);
  EXPECT_EQ(f[320], 0);
  // The name field takes 26 units, from 321 to 372: 25 characters and the zero. The longer name is
  // cut there, and the second string starts at 373.
  EXPECT_EQ(Wide(f, 321, 26), u"FORM-NAME-OF-MORE-THAN-25");
  EXPECT_EQ(Wide(f, 373, 252), u"Second string");
  // This field holds the offset of the image added last; the first one follows the block at once,
  // at 881 + 78 = 959.
  EXPECT_EQ(At32(f, 877), 959u);
  EXPECT_EQ(f.substr(881, 78), std::string(78, '\0'));
  EXPECT_EQ(f.substr(959, 1078), heads1);
  EXPECT_EQ(f.substr(959 + 1078, 50000), pixels1);
  EXPECT_EQ(f.substr(52037), "PRINT DATA");
  // Of the old header just the first four bytes, the offset of the print data, may change.
  EXPECT_EQ(f.substr(4, 315), original.substr(4, 315));

  // A second page goes between the first image and the print data.
  const std::string heads2(54, 'H'), pixels2(100, 'P');
  ASSERT_EQ(EmbedPageImage(path, heads2.data(), heads2.size(), pixels2.data(), pixels2.size()), 1);
  f = GetFile(path);
  // The block exists by now, so the data moves by the image alone: 54 + 100 = 154 bytes.
  EXPECT_EQ(At32(f, 0), 52037u + 154);
  // The newest image starts where the print data began before, and the first image stays at 959.
  EXPECT_EQ(At32(f, 877), 52037u);
  EXPECT_EQ(f.substr(959, 1078), heads1);
  EXPECT_EQ(f.substr(52037, 54), heads2);
  EXPECT_EQ(f.substr(52037 + 54, 100), pixels2);
  EXPECT_EQ(f.substr(52037 + 154), "PRINT DATA");
}

TEST(AnalyserFiles, PageImagesRefused) {
  FormSpec s;
  s.data = "DATA";
  const std::string good = FormFile(s);
  std::string beyond = good;
  // One past the file size is already too far for the offset of the print data.
  zv::le::put32(beyond.data(), 0, static_cast<uint32_t>(good.size() + 1));
  std::string otherLayout = good + std::string(700, 'x');
  // Offset 1000 still lies inside the file, so the bounds of the file are not what refuses this
  // form.
  zv::le::put32(otherLayout.data(), 0, 1000);  // no page-image block at 319
  std::string blockTooShort = good + std::string(300, 'x');
  blockTooShort[319] = 1;
  zv::le::put32(blockTooShort.data(), 0, 600);  // flag set, but the block cannot end before 959
  struct Case {
    const char* what;
    std::u16string path;
    std::string bytes;  // empty: no file
  } cases[] = {
      {"319 bytes", u"C:\\analyser-refuse\\short.zfp", good.substr(0, 319)},
      {"other extension", u"C:\\analyser-refuse\\form.prn", good},
      {"data offset beyond the file", u"C:\\analyser-refuse\\beyond.zfp", beyond},
      {"another layout", u"C:\\analyser-refuse\\other.zfp", otherLayout},
      {"block shorter than its size", u"C:\\analyser-refuse\\block.zfp", blockTooShort},
  };
  // The same plain image goes to each case, so a refusal comes from the form file and not from the
  // image.
  const std::string heads(54, 'h'), pixels(8, 'p');
  for (const auto& c : cases) {
    PutFile(c.path, c.bytes);
    EXPECT_EQ(EmbedPageImage(c.path, heads.data(), heads.size(), pixels.data(), pixels.size()), 0) << c.what;
    EXPECT_EQ(GetFile(c.path), c.bytes) << c.what;  // unchanged
  }
  // A missing form file is not made.
  EXPECT_EQ(EmbedPageImage(u"C:\\analyser-refuse\\missing.zfp", heads.data(), heads.size(), pixels.data(),
                           pixels.size()),
            0);
  EXPECT_EQ(FileExists(u"C:\\analyser-refuse\\missing.zfp"), 0);
}

}  // namespace
}  // namespace zv::analyser
