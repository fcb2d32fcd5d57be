// The common file dialogs and the folder browser, answered by the input
// source and recorded.
#include "platform/window/commdlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/dialog_results.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"

namespace {

namespace fs = std::filesystem;

class CommonDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    zv::ClearInput();
    zv::TakeWindowEvents();
    dir_ = zv::MapPath(std::u16string_view(u"C:\\cd"));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
    std::ofstream(dir_ / "there.txt") << "x";
  }
  void TearDown() override {
    zv::ClearInput();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

// Label and pattern alternate, each ended by a null. The literal's own terminator supplies the
// second null that closes the list.
constexpr char16_t kFilter[] = u"txt files(*.txt)\0*.txt\0all files(*.*)\0*.*\0";

// The structure only points at the buffer, which must outlive the dialog call; size counts
// characters, not bytes.
OPENFILENAMEW Ofn(char16_t* buffer, DWORD size, DWORD flags) {
  OPENFILENAMEW o{};
  o.lStructSize = sizeof o;
  o.lpstrFilter = kFilter;
  o.lpstrFile = buffer;
  o.nMaxFile = size;
  o.lpstrTitle = u"Save";
  o.lpstrDefExt = u"txt";
  o.Flags = flags;
  return o;
}

// Answers are queued in order, and a refused one makes the dialog take the next. When none is left
// the dialog ends as cancelled, which is why a row with a single refused answer expects FALSE.
struct FileCase {
  const char* name;
  bool save;
  DWORD flags;
  std::vector<std::u16string> answers;  // "cancel" cancels
  std::vector<int> boxAnswers;
  BOOL result;
  std::u16string chosen;
  int boxes;  // message boxes met on the way
};

// In the declined overwrite row, there.txt exists and no box answer is queued, so the question
// falls to its default button, No. The dialog then takes new.txt, which raises no question: one
// box, result TRUE.
TEST_F(CommonDialogs, AnswersAndRefusals) {
  const FileCase cases[] = {
      {"open chooses an existing file", false, OFN_FILEMUSTEXIST, {u"C:\\cd\\there.txt"}, {}, TRUE,
       u"C:\\cd\\there.txt", 0},
      {"the default extension is added", false, OFN_FILEMUSTEXIST, {u"C:\\cd\\there"}, {}, TRUE,
       u"C:\\cd\\there.txt", 0},
      {"no answer cancels", false, 0, {}, {}, FALSE, u"", 0},
      {"a cancel answer", true, 0, {u"cancel", u"C:\\cd\\new.txt"}, {}, FALSE, u"", 0},
      {"a missing file is refused, the next answer taken", false, OFN_FILEMUSTEXIST,
       {u"C:\\cd\\missing.txt", u"C:\\cd\\there.txt"}, {}, TRUE, u"C:\\cd\\there.txt", 1},
      {"a missing file is fine without the flag", false, 0, {u"C:\\cd\\missing.txt"}, {}, TRUE,
       u"C:\\cd\\missing.txt", 0},
      {"a missing folder is refused", true, OFN_PATHMUSTEXIST, {u"C:\\nowhere\\a.txt"}, {}, FALSE, u"", 1},
      {"overwrite asked and declined by default", true, OFN_OVERWRITEPROMPT,
       {u"C:\\cd\\there.txt", u"C:\\cd\\new.txt"}, {}, TRUE, u"C:\\cd\\new.txt", 1},
      {"overwrite asked and accepted", true, OFN_OVERWRITEPROMPT, {u"C:\\cd\\there.txt"}, {IDYES}, TRUE,
       u"C:\\cd\\there.txt", 1},
      {"a new file is not asked about", true, OFN_OVERWRITEPROMPT, {u"C:\\cd\\new.txt"}, {}, TRUE,
       u"C:\\cd\\new.txt", 0},
      {"an existing file without the prompt flag", true, 0, {u"C:\\cd\\there.txt"}, {}, TRUE,
       u"C:\\cd\\there.txt", 0},
      {"a folder is no file", false, 0, {u"C:\\cd\\sub"}, {}, FALSE, u"", 0},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    zv::ClearInput();
    zv::TakeWindowEvents();
    // The word cancel in the table is queued as an empty path with the cancel flag set.
    for (const auto& a : c.answers) zv::QueueFileAnswer(a == u"cancel" ? u"" : a, a == u"cancel");
    for (int b : c.boxAnswers) zv::QueueBoxAnswer(b);
    char16_t buffer[260] = u"";
    OPENFILENAMEW o = Ofn(buffer, 260, c.flags);
    EXPECT_EQ(c.result, c.save ? GetSaveFileNameW(&o) : GetOpenFileNameW(&o));
    // Cancelling is not an error: the call returns FALSE and the extended error stays 0.
    EXPECT_EQ(0u, CommDlgExtendedError());
    if (c.result) {
      EXPECT_EQ(c.chosen, std::u16string(buffer));
      EXPECT_EQ(6u, o.nFileOffset);
      // For C:\cd\there.txt the dot is at index 11 and the extension starts at 12.
      EXPECT_EQ(c.chosen.rfind(u'.') + 1, o.nFileExtension);
    }
    int boxes = 0, dialogs = 0;
    // Message boxes are counted; an event of another kind must be the dialog itself.
    for (const zv::WindowEvent& e : zv::TakeWindowEvents()) {
      if (e.kind == zv::WindowEvent::MessageBox) {
        ++boxes;
        EXPECT_EQ(u"Save", e.caption);
        if (c.flags & OFN_OVERWRITEPROMPT) {
          // MB_DEFBUTTON2 makes No the default, which the declined row depends on.
          EXPECT_EQ(UINT(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2), e.style);
        }
        continue;
      }
      ASSERT_EQ(c.save ? zv::WindowEvent::SaveFile : zv::WindowEvent::OpenFile, e.kind);
      ++dialogs;
      EXPECT_EQ(u"Save", e.caption);
      EXPECT_EQ(c.flags, e.style);
      EXPECT_EQ((std::vector<std::u16string>{u"txt files(*.txt)", u"*.txt", u"all files(*.*)", u"*.*"}), e.items);
      EXPECT_EQ(u"txt", e.extension);
      EXPECT_EQ(260u, e.size);
      EXPECT_EQ(c.result, e.result);
      EXPECT_EQ(c.chosen, e.text);
    }
    EXPECT_EQ(c.boxes, boxes);
    // Refused answers add boxes, not dialogs: one call leaves one dialog event.
    EXPECT_EQ(1, dialogs);
  }
}

TEST_F(CommonDialogs, TheCallersBufferAndTitleBuffer) {
  // The path needs 16 characters with its terminator.
  char16_t small[15];
  OPENFILENAMEW o = Ofn(small, 15, 0);
  zv::QueueFileAnswer(u"C:\\cd\\there.txt");
  EXPECT_FALSE(GetOpenFileNameW(&o));
  EXPECT_EQ(FNERR_BUFFERTOOSMALL, CommDlgExtendedError());
  // The buffer gets the length needed, terminator included, in its first character in place of the
  // path.
  EXPECT_EQ(16, int(small[0]));

  char16_t fits[16], title[6];
  o = Ofn(fits, 16, 0);
  o.lpstrFileTitle = title;
  // Six characters hold five of the name and the terminator, so there.txt becomes "there".
  o.nMaxFileTitle = 6;
  zv::QueueFileAnswer(u"C:\\cd\\there.txt");
  EXPECT_TRUE(GetOpenFileNameW(&o));
  EXPECT_EQ(u"C:\\cd\\there.txt", std::u16string(fits));
  EXPECT_EQ(u"there", std::u16string(title));  // cut to the title buffer

  // A buffer size of zero is reported as an initialization error, not as a buffer too small.
  o = Ofn(fits, 0, 0);
  EXPECT_FALSE(GetOpenFileNameW(&o));
  EXPECT_EQ(CDERR_INITIALIZATION, CommDlgExtendedError());
}

// Checks the parser only: the steps are read and inspected, and no dialog opens.
TEST_F(CommonDialogs, ScriptStepsAnswerTheDialogs) {
  std::vector<zv::InputScript> scripts;
  std::string error;
  ASSERT_TRUE(zv::ParseInputScripts("answer file C:\\cd\\a name.txt\nanswer file cancel\nanswer folder C:\\cd\\sub\n",
                                    &scripts, &error))
      << error;
  ASSERT_EQ(3u, scripts[0].steps.size());
  // The path runs to the end of the line, so a space in it needs no quotes.
  EXPECT_EQ(u"C:\\cd\\a name.txt", scripts[0].steps[0].text);
  // A cancel answer is marked by value 1 in the step.
  EXPECT_EQ(1, scripts[0].steps[1].value);
  EXPECT_EQ(zv::InputStep::AnswerFolder, scripts[0].steps[2].op);
  EXPECT_FALSE(zv::ParseInputScripts("answer file\n", &scripts, &error));
  EXPECT_EQ("line 1: 'answer file' needs a path or cancel", error);
}

TEST_F(CommonDialogs, FolderBrowser) {
  LPMALLOC malloc = nullptr;
  // The allocator from SHGetMalloc frees the id list below, and is itself released once that is
  // done.
  ASSERT_EQ(S_OK, SHGetMalloc(&malloc));
  char16_t name[MAX_PATH];
  BROWSEINFOW bi{};
  bi.pszDisplayName = name;
  bi.lpszTitle = u"Select Folder";
  bi.ulFlags = BIF_RETURNONLYFSDIRS;

  // A missing folder and a file are refused; the third answer is taken.
  zv::QueueFolderAnswer(u"C:\\cd\\nothing");
  zv::QueueFolderAnswer(u"C:\\cd\\there.txt");
  // The trailing backslash is gone from the path read back, and the display name is the last
  // component alone.
  zv::QueueFolderAnswer(u"C:\\cd\\sub\\");
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
  ASSERT_NE(nullptr, pidl);
  char16_t path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(pidl, path));
  EXPECT_EQ(u"C:\\cd\\sub", std::u16string(path));
  EXPECT_EQ(u"sub", std::u16string(name));
  malloc->Free(pidl);

  zv::QueueFolderAnswer(u"", true);
  EXPECT_EQ(nullptr, SHBrowseForFolderW(&bi));
  EXPECT_EQ(nullptr, SHBrowseForFolderW(&bi));  // no answer left
  malloc->Release();

  std::vector<zv::WindowEvent> events = zv::TakeWindowEvents();
  // Two boxes for the refused answers, then one folder event for each of the three calls:
  // accepted, cancelled, and without an answer.
  ASSERT_EQ(5u, events.size());
  EXPECT_EQ(zv::WindowEvent::MessageBox, events[0].kind);
  EXPECT_EQ(zv::WindowEvent::MessageBox, events[1].kind);
  EXPECT_EQ(zv::WindowEvent::Folder, events[2].kind);
  EXPECT_EQ(u"Select Folder", events[2].caption);
  EXPECT_EQ(u"C:\\cd\\sub", events[2].text);
  EXPECT_EQ(BIF_RETURNONLYFSDIRS, events[2].style);
  EXPECT_EQ(1, events[2].result);
  EXPECT_EQ(0, events[3].result);
  EXPECT_EQ(0, events[4].result);
  // A null id list, such as a cancelled browse returns, gives no path.
  EXPECT_FALSE(SHGetPathFromIDListW(nullptr, path));
}

}  // namespace
