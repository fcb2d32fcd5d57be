// The combined-job archive and the document's file commands: the cabinet's
// layout as cabextract and gcab read it, every field of the node records,
// save and load round trips, refused archives that leave the open job as it
// was, the open checks, the folder check, and New, Open, Save and Save as
// driven through scripted file dialogs and message boxes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "arrange/tests/arranger_suite.h"
#include "arrange/tests/file_bytes.h"
#include "arrange/app/arranger_app.h"
#include "arrange/app/cj_archive.h"
#include "arrange/app/document_view.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/app/progress_bar.h"
#include "arrange/app/unpacked_files.h"
#include "arrange/engine/work_files.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/cab/cab.h"
#include "platform/window/commdlg.h"
#include "platform/window/menu.h"
#include "platform/window/statusbar.h"
#include "platform/window/treeview.h"
#include "spool/tests/spool_fixture.h"

namespace zv::arr::test {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A command's standard output (the tools read the cabinet on their own).
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::string Quote(const fs::path& p) {
  std::string q = "'";
  for (char c : p.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The non-empty lines of a text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The names `gcab -t` lists, in order.
std::vector<std::string> GcabNames(const fs::path& cab) { return Lines(Shell("gcab -t " + Quote(cab))); }

// The names `cabextract -l` lists ("  size | date time | name" rows).
std::vector<std::string> CabextractNames(const fs::path& cab) {
  std::vector<std::string> names;
  for (const std::string& line : Lines(Shell("cabextract -l " + Quote(cab)))) {
    const size_t bar = line.rfind(" | ");
    if (bar != std::string::npos && line.find(" | ") != bar && line.substr(bar + 3) != "Name")
      names.push_back(line.substr(bar + 3));
  }
  return names;
}

uint32_t U32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

std::u16string Text(const std::string& b, size_t at) {
  std::u16string t;
  for (size_t i = 0; i < 260; ++i) {
    const char16_t c = char16_t(uint8_t(b[at + 2 * i]) | uint8_t(b[at + 2 * i + 1]) << 8);
    if (!c) break;
    t += c;
  }
  return t;
}

// Free room as a test wants it: plenty, except on the folder named here.
fs::path g_tightFolder;
uint64_t g_tightRoom = 0;
uint64_t TestRoom(const fs::path& folder) {
  return !g_tightFolder.empty() && folder == g_tightFolder ? g_tightRoom : (uint64_t(1) << 40);
}
static_assert(std::is_same_v<decltype(&TestRoom), ArchiveFreeSpaceFn>);

// A view with a tree control of the given id (1001 or 1003).
struct TestView : IDocumentView {
  TestView(HWND parent, int id, CCombinedJob* (*job)(void*), void* ctx) : id_(id), job_(job), ctx_(ctx) {
    window = CreateTestWindow(parent, 300, 300, 0);
    HWND h = CreateWindowExW(0, u"SysTreeView32", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 300, window,
                             reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
    tree.Attach(h);
  }
  HWND ViewWindow() const override { return window; }
  CMultiTree* TreeControl(int id) override { return id == id_ ? &tree : nullptr; }
  void RebuildCombinedJobTree() override {
    ++rebuilds;
    ShowCombinedJobTree(&tree, job_(ctx_));
  }
  void ResetPageList() override { ++pageListResets; }
  void OnDocumentChanged() override { ++changes; }
  HWND window = nullptr;
  CMultiTree tree;
  int rebuilds = 0, pageListResets = 0, changes = 0;

 private:
  int id_;
  CCombinedJob* (*job_)(void*);
  void* ctx_;
};

// One machine and application (store, UI library, start key "ZV Test
// Driver") for the suite; each case its own document, tree and folders.
struct ArchiveTest : ArrangerSuite {
  void SetUp() override {
    ASSERT_TRUE(started);
    ctx().duplexCapable = 1;
    ctx().mainWindow = nullptr;
    ini.path.clear();
    ini.defPath = u"C:\\ArchiveDefault";
    doc = std::make_unique<COrleskDoc>(ctx(), &ini);
    doc->OnNewDocument();
    main = CreateTestWindow(nullptr, 600, 400, 0);
    view = std::make_unique<TestView>(
        main, kJobListTreeId, [](void* d) { return static_cast<COrleskDoc*>(d)->GetCombinedJob(); }, doc.get());
    work = MapPath(std::u16string_view(doc->WorkFolderPath()));
    cmb = work / "CMB_FOLDER";
    fs::remove_all(cmb);
    // What an earlier failed save left in the work folder.
    for (const char* f : {"cabFileList.tmp", "treeElement.tmp", "attestation.tmp"}) fs::remove(work / f);
    fs::remove_all(ArchiveFolder());
    fs::create_directories(ArchiveFolder());
    SetArchiveFreeSpaceProbe(&TestRoom);
    g_tightFolder.clear();
    TakeWindowEvents();
    ClearAnswers();
    ClearFileAnswers();
  }
  void TearDown() override {
    SetArchiveFreeSpaceProbe(nullptr);
    view.reset();
    DestroyWindow(main);
    ctx().mainWindow = nullptr;
    ctx().key = u"ZV Test Driver";
    fs::remove_all(cmb);
  }
  static ArrangerContext& ctx() { return shared->Context(); }
  static fs::path ArchiveFolder() { return MapPath(std::u16string_view(u"C:\\Archives")); }

  CCombinedJob* Job() { return doc->GetCombinedJob(); }
  CMultiTree* Tree() { return &view->tree; }
  // A node file of CMB_FOLDER with its name as content.
  void NodeFile(const std::u16string& name) { Write(cmb / U16ToMb(name), "bytes of " + U16ToMb(name)); }

  // Job "Report" (list file L1, settings S1; pages 1 and 2), page node
  // "Loose" (settings S3, page P3), job "Memo" (L4, S4; page 1).
  void BuildSample() {
    JobSettings js;
    js.documentName = u"Report";
    js.pageCount = 2;
    js.pagesPerSheet = 2;
    js.resolution = 600;
    js.layoutOrder = 4;
    js.colorMode = 2;
    js.paperSize = 9;
    js.orientation = 1;
    js.duplex = 1;
    js.optionByte = 1;
    JobFileNames jn{u"L1.tmp", u"S1.tmp", u"J1.tmp"};
    auto* j = new CJobData(&js, &jn);
    for (int p = 1; p <= 2; ++p) {
      JobSettings ps = js;
      ps.pageCount = 0;
      ps.pageNumber = p;
      ps.documentName = u"Report page " + MbToU16(std::to_string(p));
      ps.rotation = p == 2 ? 90 : 0;
      ps.rotationFlag = p == 2 ? 1 : 0;
      ps.modified = 1;
      ps.pageFlags = p == 2 ? 0x89 : 0x80;
      ps.nodeFlags = 0x2;
      const std::u16string n = MbToU16(std::to_string(p));
      JobFileNames pn{u"S1" + n + u".tmp", u"P1" + n + u".tmp", u"B1" + n + u".bmp"};
      j->AppendPage(&ps, &pn);
    }
    j->SetFlags(kNodeExpanded);
    Job()->InsertNode(kJobNode, j, 0, true);
    JobSettings ls;
    ls.documentName = u"Loose";
    ls.pageNumber = 3;
    ls.pagesPerSheet = 1;
    ls.resolution = 600;
    ls.colorMode = 1;
    ls.paperSize = 8;
    ls.orientation = 2;
    ls.duplex = 2;
    ls.rotation = 180;
    ls.pageFlags = 0x1C9;
    JobFileNames ln{u"S3.tmp", u"P3.tmp", u""};
    Job()->InsertNode(kPageNode, new CPageData(ls, ln), 0, true);
    JobSettings ms;
    ms.documentName = u"Memo";
    ms.pageCount = 1;
    ms.resolution = 600;
    JobFileNames mn{u"L4.tmp", u"S4.tmp", u""};
    auto* m = new CJobData(&ms, &mn);
    ms.pageCount = 0;
    ms.pageNumber = 1;
    ms.documentName = u"Memo page";
    JobFileNames mpn{u"S41.tmp", u"P41.tmp", u""};
    m->AppendPage(&ms, &mpn);
    Job()->InsertNode(kJobNode, m, 0, true);
    Job()->SetFourPageOrder(2);
    for (const char16_t* n : {u"L1.tmp", u"S1.tmp", u"S11.tmp", u"P11.tmp", u"S12.tmp", u"P12.tmp", u"S3.tmp",
                              u"P3.tmp", u"L4.tmp", u"S4.tmp", u"S41.tmp", u"P41.tmp"})
      NodeFile(n);
    ShowCombinedJobTree(Tree(), Job());
  }

  bool Save(const std::u16string& name = u"sample.zcj", const std::u16string& folder = u"C:\\Archives") {
    return doc->SaveCombinedJobArchive(folder, name, Tree(), nullptr);
  }
  bool Load(const std::u16string& name = u"sample.zcj", const std::u16string& folder = u"C:\\Archives") {
    const bool ok = doc->LoadCombinedJobArchive(folder, name, Tree(), nullptr);
    if (ok) ShowCombinedJobTree(Tree(), Job());
    return ok;
  }

  // The combined job as text: order, every carried field, the two stored
  // names, and whether a preview name is set.
  std::string Dump() {
    std::string s = "order " + std::to_string(Job()->GetFourPageOrderValue()) + "\n";
    auto page = [&](const CPageData* p, const char* indent) {
      const JobSettings ps = p->GetSettings();
      s += std::string(indent) + U16ToMb(p->GetName()) + " n" + std::to_string(ps.pageNumber) + " o" +
           std::to_string(ps.optionByte) + " s" + std::to_string(ps.pagesPerSheet) + " r" +
           std::to_string(ps.resolution) + " l" + std::to_string(ps.layoutOrder) + " c" +
           std::to_string(ps.colorMode) + " p" + std::to_string(ps.paperSize) + " or" +
           std::to_string(ps.orientation) + " d" + std::to_string(ps.duplex) + " rot" + std::to_string(ps.rotation) +
           "/" + std::to_string(ps.rotationFlag) + " m" + std::to_string(ps.modified) + " f" +
           std::to_string(ps.pageFlags) + "/" + std::to_string(ps.nodeFlags) + " " + U16ToMb(p->FileNames().first) +
           " " + U16ToMb(p->FileNames().second) + "\n";
    };
    for (COrleskData* n = Job()->GetFirstNode(); n; n = n->GetNext()) {
      if (n->GetType() == kJobNode) {
        auto* j = static_cast<CJobData*>(n);
        JobSettings js;
        j->GetSettings(&js);
        s += "job " + U16ToMb(j->GetName()) + " pages " + std::to_string(js.pageCount) + " s" +
             std::to_string(js.pagesPerSheet) + " r" + std::to_string(js.resolution) + " l" +
             std::to_string(js.layoutOrder) + " c" + std::to_string(js.colorMode) + " p" +
             std::to_string(js.paperSize) + " or" + std::to_string(js.orientation) + " d" +
             std::to_string(js.duplex) + " o" + std::to_string(js.optionByte) + " " +
             U16ToMb(j->FileNames().first) + " " + U16ToMb(j->FileNames().second) + "\n";
        for (const CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p)) page(p, "  ");
      } else {
        page(static_cast<CPageData*>(n), "page ");
      }
    }
    return s;
  }
  // Every file of CMB_FOLDER with its bytes.
  std::map<std::string, std::string> CmbFiles() {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(cmb, ec)) files[e.path().filename().string()] = ReadBytes(e.path());
    return files;
  }
  // After a load over files a test made: the job saved, its files and
  // "notes.txt" in CMB_FOLDER, each named one a regular file of one link,
  // and what the links there reached ("linked", "pointed") unchanged.
  void ExpectLoadedOver(const std::string& saved, std::map<std::string, std::string> files, const fs::path& outside) {
    EXPECT_EQ(Dump(), saved);
    for (const auto& [name, bytes] : files) {
      EXPECT_FALSE(fs::is_symlink(cmb / name)) << name;
      EXPECT_EQ(fs::hard_link_count(cmb / name), 1u) << name;
    }
    files["notes.txt"] = "mine";
    EXPECT_EQ(CmbFiles(), files);
    EXPECT_EQ(ReadBytes(outside / "linked"), "linked bytes");
    EXPECT_EQ(ReadBytes(outside / "pointed"), "pointed bytes");
  }
  // The message box texts shown since the last call.
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const WindowEvent& e : TakeWindowEvents())
      if (e.kind == WindowEvent::MessageBox) texts.push_back(U16ToMb(e.text));
    return texts;
  }
  std::vector<WindowEvent::Kind> Dialogs(const std::vector<WindowEvent>& events) {
    std::vector<WindowEvent::Kind> kinds;
    for (const WindowEvent& e : events)
      if (e.kind == WindowEvent::OpenFile || e.kind == WindowEvent::SaveFile) kinds.push_back(e.kind);
    return kinds;
  }

  ArrangerIni ini;
  std::unique_ptr<COrleskDoc> doc;
  HWND main = nullptr;
  std::unique_ptr<TestView> view;
  fs::path work, cmb;
};

const std::vector<std::string> kSampleNames = {
    "attestation.tmp", "S1.tmp",  "L1.tmp",  "S11.tmp", "P11.tmp", "S12.tmp", "P12.tmp", "S3.tmp",
    "P3.tmp",          "S4.tmp",  "L4.tmp",  "S41.tmp", "P41.tmp", "treeElement.tmp"};

TEST_F(ArchiveTest, LayoutAsTheCabinetToolsReadIt) {
  BuildSample();
  const auto before = CmbFiles();
  ASSERT_TRUE(Save());
  const fs::path cab = ArchiveFolder() / "sample.zcj";
  EXPECT_EQ(GcabNames(cab), kSampleNames);
  EXPECT_EQ(CabextractNames(cab), kSampleNames);
  const std::string extracted = (ArchiveFolder() / "out").string();
  Shell("cabextract -q -d " + Quote(extracted) + " " + Quote(cab));
  for (const auto& [name, bytes] : before) EXPECT_EQ(ReadBytes(fs::path(extracted) / name), bytes) << name;
  EXPECT_EQ(ReadBytes(fs::path(extracted) / "attestation.tmp"), "ZV Test Driver");
  const std::string tree = ReadBytes(fs::path(extracted) / "treeElement.tmp");
  ASSERT_EQ(tree.size(), 4 + 3184u * 6);
  EXPECT_EQ(U32(tree, 0), 2u);
  // The save leaves no list and no cabinet behind in the work folder.
  EXPECT_FALSE(fs::exists(work / "cabFileList.tmp"));
  EXPECT_FALSE(fs::exists(work / "treeElement.tmp"));
  EXPECT_FALSE(fs::exists(work / "sample.zcj"));
  EXPECT_TRUE(Boxes().empty());
  // One folder (the header's folder count at 26), compressed with MSZIP
  // (the folder's compression type at 36 + 6 is 1).
  const std::string head = ReadBytes(cab).substr(0, 44);
  ASSERT_EQ(head.substr(0, 4), "MSCF");
  EXPECT_EQ(uint8_t(head[26]) | uint8_t(head[27]) << 8, 1);
  EXPECT_EQ(uint8_t(head[42]) | uint8_t(head[43]) << 8, 1);
}

TEST_F(ArchiveTest, EveryFieldOfEveryRecord) {
  BuildSample();
  // A name of 300 characters is stored cut to 259.
  std::u16string longName(300, u'x');
  Job()->GetFirstNode()->GetNext()->SetNodeName(longName);
  ASSERT_TRUE(Save());
  const fs::path out = ArchiveFolder() / "out";
  Shell("cabextract -q -d " + Quote(out) + " -F treeElement.tmp " + Quote(ArchiveFolder() / "sample.zcj"));
  const std::string tree = ReadBytes(out / "treeElement.tmp");
  ASSERT_EQ(tree.size(), 4 + 3184u * 6);
  struct Field {
    size_t offset, width;
  };
  // The numbers of the table: kind, byte 4, page count, page number, option
  // byte, pages per sheet, resolution, layout order, colour, paper,
  // orientation, duplex, rotation, rotation flag, modified, page flags,
  // node flags.
  const std::vector<Field> numbers = {{0, 4},   {4, 1},   {528, 4}, {532, 4}, {536, 1}, {540, 4},
                                      {544, 4}, {548, 4}, {552, 4}, {556, 4}, {560, 4}, {564, 4},
                                      {568, 4}, {572, 1}, {573, 1}, {576, 4}, {580, 4}};
  struct Expected {
    std::vector<uint32_t> values;
    std::u16string name, jobFirst, jobSecond, pageFirst, pageSecond;
  };
  const std::vector<Expected> expected = {
      {{1, 0, 2, 0, 1, 2, 600, 4, 2, 9, 1, 1, 0, 0, 0, 0, 0}, u"Report", u"L1.tmp", u"S1.tmp", u"", u""},
      {{0, 1, 0, 1, 1, 2, 600, 4, 2, 9, 1, 1, 0, 0, 1, 0x80, 2}, u"Report page 1", u"", u"", u"S11.tmp", u"P11.tmp"},
      {{0, 1, 0, 2, 1, 2, 600, 4, 2, 9, 1, 1, 90, 1, 1, 0x89, 2}, u"Report page 2", u"", u"", u"S12.tmp", u"P12.tmp"},
      {{0, 0, 0, 3, 0, 1, 600, 0, 1, 8, 2, 2, 180, 0, 0, 0x1C9, 0}, longName.substr(0, 259), u"", u"", u"S3.tmp",
       u"P3.tmp"},
      {{1, 0, 1, 0, 0, 0, 600, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, u"Memo", u"L4.tmp", u"S4.tmp", u"", u""},
      {{0, 1, 0, 1, 0, 0, 600, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, u"Memo page", u"", u"", u"S41.tmp", u"P41.tmp"},
  };
  for (size_t r = 0; r < expected.size(); ++r) {
    SCOPED_TRACE("record " + std::to_string(r));
    const std::string rec = tree.substr(4 + 3184 * r, 3184);
    std::vector<bool> named(3184, false);
    for (size_t i = 0; i < numbers.size(); ++i) {
      uint32_t v = 0;
      for (size_t b = 0; b < numbers[i].width; ++b) {
        v |= uint32_t(uint8_t(rec[numbers[i].offset + b])) << (8 * b);
        named[numbers[i].offset + b] = true;
      }
      EXPECT_EQ(v, expected[r].values[i]) << "offset " << numbers[i].offset;
    }
    const std::pair<size_t, const std::u16string*> texts[] = {{6, &expected[r].name},
                                                               {584, &expected[r].jobFirst},
                                                               {1104, &expected[r].jobSecond},
                                                               {1624, &expected[r].pageFirst},
                                                               {2144, &expected[r].pageSecond}};
    for (const auto& [at, want] : texts) {
      EXPECT_EQ(Text(rec, at), *want) << "offset " << at;
      // The text and its terminator; the rest of the field stays zero.
      for (size_t b = 0; b < 2 * (want->size() + 1); ++b) named[at + b] = true;
    }
    for (size_t b = 0; b < 3184; ++b)
      if (!named[b]) {
        EXPECT_EQ(rec[b], 0) << "unnamed byte " << b;
      }
  }
}

// The unpacked bytes a load keeps: found by the exact name only; names the
// path mapping would change or that are not plain ASCII, a second name of the
// same letters, a file above the limit are read from the folder instead; a
// name written in the folder drops the kept file in any letter case, a name
// of other characters drops them all.
TEST(UnpackedFilesTest, KeptFoundAndDropped) {
  auto bytes = [](const std::string& s) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  auto text = [](const std::span<const uint8_t>* b) {
    return b ? std::string(b->begin(), b->end()) : std::string("-");
  };
  UnpackedFiles files(100);
  const std::string a = "aaaa", big(97, 'b');
  for (const char16_t* name : {u"P1.tmp", u"p1.TMP", u"S1.tmp", u"x.tmp.", u"x.tmp ", u"n\u00e9.tmp", u"q?.tmp", u""})
    files.Keep(name, bytes(a));
  files.Keep(u"Big.tmp", bytes(big));  // 4 + 4 + 97 > 100
  const struct {
    const char16_t* name;
    const char* found;
  } kept[] = {{u"P1.tmp", "aaaa"}, {u"p1.TMP", "-"},   {u"P1.TMP", "-"},        {u"S1.tmp", "aaaa"},
              {u"x.tmp.", "-"},    {u"x.tmp ", "-"},   {u"n\u00e9.tmp", "-"}, {u"q?.tmp", "-"},
              {u"Big.tmp", "-"},   {u"none.tmp", "-"}, {u"", "-"}};
  for (const auto& k : kept) EXPECT_EQ(text(files.Find(k.name)), k.found) << U16ToMb(k.name);
  EXPECT_EQ(files.BytesKept(), 8u);

  files.Written(u"s1.TMP");  // the path mapping may reach S1.tmp by it
  EXPECT_EQ(files.Find(u"S1.tmp"), nullptr);
  EXPECT_EQ(text(files.Find(u"P1.tmp")), "aaaa");
  files.Keep(u"Big.tmp", bytes(big.substr(0, 90)));  // room again
  EXPECT_EQ(files.Find(u"Big.tmp")->size(), 90u);
  files.Written(u"B\u00e9.bmp");
  EXPECT_EQ(files.Find(u"P1.tmp"), nullptr);
  EXPECT_EQ(files.Find(u"Big.tmp"), nullptr);
  EXPECT_EQ(files.BytesKept(), 0u);

  // Bytes held as the unpacking hands them over are kept where they lie; a
  // file written again keeps the bytes written, under its exact name only.
  const auto owned = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{'h', 'e', 'l', 'd'});
  files.Keep(u"H.tmp", zv::cab::HeldBytes{std::span<const uint8_t>(*owned), owned});
  ASSERT_NE(files.Find(u"H.tmp"), nullptr);
  EXPECT_EQ(files.Find(u"H.tmp")->data(), owned->data());
  EXPECT_EQ(files.BytesKept(), 8u);  // a held buffer counts twice
  files.Rewritten(u"H.tmp", {'n', 'e', 'w'});
  EXPECT_EQ(text(files.Find(u"H.tmp")), "new");
  EXPECT_EQ(files.BytesKept(), 3u);
  files.Rewritten(u"h.TMP", {'x'});
  EXPECT_EQ(text(files.Find(u"H.tmp")), "new");
}

// The whole records after the head of a tree file's bytes, as the load
// counts them: a cut record and a cut head count for nothing.
TEST_F(ArchiveTest, CountTreeElementRecords) {
  const struct {
    size_t size;
    size_t records;
  } cases[] = {{0, 0}, {3, 0}, {4, 0}, {4 + 3183, 0}, {4 + 3184, 1}, {4 + 2 * 3184, 2}, {4 + 2 * 3184 + 100, 2}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes(c.size, 2);
    EXPECT_EQ(doc->CountTreeElementRecords(bytes), c.records) << c.size;
  }
}

TEST_F(ArchiveTest, RoundTrip) {
  BuildSample();
  const std::string saved = Dump();
  const auto files = CmbFiles();
  ASSERT_TRUE(Save(u"first.zcj"));
  // New empties CMB_FOLDER and the combined job; the load brings both back.
  doc->ClearWorkFolder(Tree());
  ShowCombinedJobTree(Tree(), Job());
  ASSERT_EQ(Job()->GetFirstNode(), nullptr);
  ASSERT_TRUE(Load(u"first.zcj"));
  EXPECT_EQ(Dump(), saved);
  // The node files and nothing else (the lists stay out).
  EXPECT_EQ(CmbFiles(), files);
  ASSERT_TRUE(Save(u"second.zcj"));
  const fs::path a = ArchiveFolder() / "a", b = ArchiveFolder() / "b";
  Shell("cabextract -q -d " + Quote(a) + " " + Quote(ArchiveFolder() / "first.zcj"));
  Shell("cabextract -q -d " + Quote(b) + " " + Quote(ArchiveFolder() / "second.zcj"));
  EXPECT_EQ(ReadBytes(a / "treeElement.tmp"), ReadBytes(b / "treeElement.tmp"));
  EXPECT_EQ(GcabNames(ArchiveFolder() / "first.zcj"), GcabNames(ArchiveFolder() / "second.zcj"));
}

// Opening the archive the open job was saved to: CMB_FOLDER holds files of
// the names the archive brings. Each regular file of one link is written
// over in place (its inode stays), longer or shorter; a link of that name
// (to a file, or a second link of a file) is replaced and what it reaches
// keeps its bytes; work files no node names go, other files stay. The same
// through the staging folder, when the cabinet goes through the cabinet
// layer's temporary folder.
TEST_F(ArchiveTest, LoadOverTheSavedJob) {
  BuildSample();
  const std::string saved = Dump();
  const auto files = CmbFiles();
  ASSERT_TRUE(Save());
  const fs::path outside = ArchiveFolder() / "outside";
  for (const uint64_t limit : {uint64_t(64) << 20, uint64_t(1)}) {
    SCOPED_TRACE(limit);
    const uint64_t before = zv::cab::SetInMemoryLimit(limit);
    Write(cmb / "P11.tmp", std::string(5000, 'x'));
    Write(cmb / "S12.tmp", "s");
    Write(cmb / "stale.tmp", "old");
    Write(cmb / "B11.BMP", "old preview");
    Write(cmb / "notes.txt", "mine");
    Write(outside / "linked", "linked bytes");
    Write(outside / "pointed", "pointed bytes");
    fs::remove(cmb / "P3.tmp");
    fs::create_hard_link(outside / "linked", cmb / "P3.tmp");
    fs::remove(cmb / "S3.tmp");
    fs::create_symlink(outside / "pointed", cmb / "S3.tmp");
    struct stat st {};
    ASSERT_EQ(::stat((cmb / "P11.tmp").c_str(), &st), 0);
    const ino_t inode = st.st_ino;
    Job()->SetFourPageOrder(0);
    ASSERT_TRUE(Load());
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    ExpectLoadedOver(saved, files, outside);
    if (limit > 1) {
      ASSERT_EQ(::stat((cmb / "P11.tmp").c_str(), &st), 0);
      EXPECT_EQ(st.st_ino, inode);
    }
    for (const auto& e : fs::directory_iterator(work))
      EXPECT_EQ(e.path().filename().string().rfind("cjload.", 0), std::string::npos) << e.path();
    zv::cab::SetInMemoryLimit(before);
    fs::remove(cmb / "notes.txt");
  }
}

// Opening an archive over another job: the old job's work files go (some
// renamed to the archive's names and written over, which only the bytes
// show), links among them are replaced and what they reach keeps its
// bytes, other files stay.
TEST_F(ArchiveTest, LoadOverAnotherJob) {
  BuildSample();
  const std::string saved = Dump();
  const auto files = CmbFiles();
  ASSERT_TRUE(Save());
  doc->ClearWorkFolder(Tree());
  ShowCombinedJobTree(Tree(), Job());
  const fs::path outside = ArchiveFolder() / "outside";
  Write(outside / "linked", "linked bytes");
  Write(outside / "pointed", "pointed bytes");
  // Fewer old files than the archive brings, and more: every name taken.
  for (const int old : {5, 30}) {
    SCOPED_TRACE(old);
    for (int i = 0; i < old; ++i) Write(cmb / ("old" + std::to_string(i) + ".tmp"), std::string(size_t(i) * 100, 'o'));
    Write(cmb / "OLD.BMP", "old preview");
    Write(cmb / "notes.txt", "mine");
    fs::create_hard_link(outside / "linked", cmb / "hard.tmp");
    fs::create_symlink(outside / "pointed", cmb / "link.tmp");
    ASSERT_TRUE(Load());
    ExpectLoadedOver(saved, files, outside);
    doc->ClearWorkFolder(Tree());
    ShowCombinedJobTree(Tree(), Job());
  }
}

// A load needs room for the files it writes, beside the open job's files
// until they are written over: without it the archive is refused (10057)
// before anything is written.
TEST_F(ArchiveTest, LoadWithoutRoomLeavesTheOpenJob) {
  BuildSample();
  ASSERT_TRUE(Save());
  Write(cmb / "P11.tmp", "changed");
  const std::string dump = Dump();
  const auto files = CmbFiles();
  g_tightFolder = work;
  g_tightRoom = 100;
  EXPECT_FALSE(Load());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Text 10057"});
  EXPECT_EQ(Dump(), dump);
  EXPECT_EQ(CmbFiles(), files);
  g_tightRoom = 1000;  // the node files hold under 200 bytes
  EXPECT_TRUE(Load());
  EXPECT_EQ(ReadBytes(cmb / "P11.tmp"), "bytes of P11.tmp");
}

// The intake gives a job its first page's settings file: the name is
// listed twice and packed once, and both nodes name it after a load.
TEST_F(ArchiveTest, FileNamedByTwoNodes) {
  BuildSample();
  auto* report = static_cast<CJobData*>(Job()->GetFirstNode());
  JobFileNames names = report->FileNames();
  names.second = u"S11.tmp";
  report->SetFileNames(&names);
  const std::string saved = Dump();
  ASSERT_TRUE(Save());
  // At its first place (the job's), not again for the page.
  std::vector<std::string> expected = kSampleNames;
  expected[1] = "S11.tmp";
  expected.erase(expected.begin() + 3);
  EXPECT_EQ(GcabNames(ArchiveFolder() / "sample.zcj"), expected);
  // A file that is no work file keeps CMB_FOLDER through the clearing: the
  // named files move in beside it.
  doc->ClearWorkFolder(Tree());
  Write(cmb / "notes.txt", "mine");
  ASSERT_TRUE(Load());
  EXPECT_EQ(Dump(), saved);
  EXPECT_EQ(ReadBytes(cmb / "S11.tmp"), "bytes of S11.tmp");
  EXPECT_EQ(ReadBytes(cmb / "notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(cmb / "treeElement.tmp"));
  EXPECT_FALSE(fs::exists(cmb / "attestation.tmp"));
}

TEST_F(ArchiveTest, EmptyCombinedJobKeepsItsOrder) {
  Job()->SetFourPageOrder(2);
  ShowCombinedJobTree(Tree(), Job());
  ASSERT_TRUE(Save());
  const fs::path cab = ArchiveFolder() / "sample.zcj";
  EXPECT_EQ(GcabNames(cab), (std::vector<std::string>{"attestation.tmp", "treeElement.tmp"}));
  Shell("cabextract -q -d " + Quote(ArchiveFolder() / "out") + " " + Quote(cab));
  EXPECT_EQ(ReadBytes(ArchiveFolder() / "out" / "treeElement.tmp"), std::string("\x02\0\0\0", 4));
  Job()->SetFourPageOrder(0);
  ASSERT_TRUE(Load());
  EXPECT_EQ(Job()->GetFirstNode(), nullptr);
  EXPECT_EQ(Job()->GetFourPageOrderValue(), 2u);
}

TEST_F(ArchiveTest, CollapsedAndExpandedJobGiveTheSameRecords) {
  BuildSample();
  ASSERT_TRUE(Save(u"expanded.zcj"));
  for (COrleskData* n = Job()->GetFirstNode(); n; n = n->GetNext())
    SendMessageW(Tree()->Hwnd(), TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(ItemOf(n->GetKey())));
  ASSERT_TRUE(Save(u"collapsed.zcj"));
  Shell("cabextract -q -d " + Quote(ArchiveFolder() / "e") + " " + Quote(ArchiveFolder() / "expanded.zcj"));
  Shell("cabextract -q -d " + Quote(ArchiveFolder() / "c") + " " + Quote(ArchiveFolder() / "collapsed.zcj"));
  EXPECT_EQ(ReadBytes(ArchiveFolder() / "e" / "treeElement.tmp"), ReadBytes(ArchiveFolder() / "c" / "treeElement.tmp"));
}

TEST_F(ArchiveTest, PrinterWithoutDuplexClearsItOnLoad) {
  BuildSample();
  ASSERT_TRUE(Save());
  ctx().duplexCapable = 0;
  ASSERT_TRUE(Load());
  for (const CPageData* p = Job()->GetFirstPage(); p; p = Job()->GetNextPage(p)) {
    EXPECT_EQ(p->GetDuplex(), 0u) << U16ToMb(p->GetName());
    EXPECT_EQ(p->GetPageFlags() & 0x9u, 0u) << U16ToMb(p->GetName());
  }
  // The other bits stay: 0x89 -> 0x80, 0x1C9 -> 0x1C0.
  EXPECT_EQ(static_cast<CJobData*>(Job()->GetFirstNode())->GetFirstPage()->GetNext() != nullptr, true);
  EXPECT_EQ(CJobData::Next(static_cast<CJobData*>(Job()->GetFirstNode())->GetFirstPage())->GetPageFlags(), 0x80u);
  EXPECT_EQ(static_cast<CPageData*>(Job()->GetFirstNode()->GetNext())->GetPageFlags(), 0x1C0u);
  EXPECT_EQ(static_cast<CJobData*>(Job()->GetFirstNode())->GetDuplex(), 0u);
}

// Cabinets built around chosen lists, each refused with the open combined
// job and CMB_FOLDER left as they were.
TEST_F(ArchiveTest, RefusedArchivesLeaveTheOpenJob) {
  auto record = [](int32_t kind, uint8_t inJob, const std::u16string& first, const std::u16string& second) {
    TreeElementRecord r;
    r.kind = kind;
    r.inJob = inJob;
    r.documentName = u"n";
    r.first = first;
    r.second = second;
    std::string bytes(3184, '\0');
    EncodeTreeElementRecord(r, reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
  };
  const std::string head("\0\0\0\0", 4);
  const std::string goodTree = head + record(1, 0, u"A.tmp", u"B.tmp");
  struct Case {
    const char* what;
    std::vector<std::pair<std::u16string, std::string>> files;
    std::string box;
  } cases[] = {
      {"another key", {{u"attestation.tmp", "Other Driver"}, {u"A.tmp", "a"}, {u"B.tmp", "b"},
                       {u"treeElement.tmp", goodTree}}, "Text 10059"},
      {"an empty key", {{u"attestation.tmp", ""}, {u"treeElement.tmp", head}}, "Text 10059"},
      {"a longer key", {{u"attestation.tmp", "ZV Test Driver2"}, {u"treeElement.tmp", head}}, "Text 10059"},
      {"no key", {{u"treeElement.tmp", head}}, "Text 10058"},
      {"no treeElement.tmp", {{u"attestation.tmp", "ZV Test Driver"}, {u"A.tmp", "a"}}, "Text 10055"},
      {"a traversal entry", {{u"attestation.tmp", "ZV Test Driver"}, {u"..\\evil.tmp", "x"},
                             {u"treeElement.tmp", head}}, "Text 10055"},
      {"a folder entry", {{u"attestation.tmp", "ZV Test Driver"}, {u"sub\\A.tmp", "x"},
                          {u"treeElement.tmp", head}}, "Text 10055"},
      {"a traversal name in a record",
       {{u"attestation.tmp", "ZV Test Driver"}, {u"A.tmp", "a"},
        {u"treeElement.tmp", head + record(1, 0, u"..\\A.tmp", u"")}}, "Text 10055"},
      {"a record name the cabinet lacks",
       {{u"attestation.tmp", "ZV Test Driver"}, {u"A.tmp", "a"},
        {u"treeElement.tmp", head + record(1, 0, u"A.tmp", u"B.tmp")}}, "Text 10055"},
      {"a page name the cabinet lacks",
       {{u"attestation.tmp", "ZV Test Driver"}, {u"A.tmp", "a"}, {u"B.tmp", "b"},
        {u"treeElement.tmp", goodTree + record(0, 1, u"C.tmp", u"B.tmp")}}, "Text 10055"},
      {"a part of a record", {{u"attestation.tmp", "ZV Test Driver"}, {u"A.tmp", "a"}, {u"B.tmp", "b"},
                              {u"treeElement.tmp", goodTree + "xyz"}}, "Text 10055"},
      {"no head", {{u"attestation.tmp", "ZV Test Driver"}, {u"treeElement.tmp", "\x02"}}, "Text 10055"},
      {"an unknown kind", {{u"attestation.tmp", "ZV Test Driver"}, {u"A.tmp", "a"}, {u"B.tmp", "b"},
                           {u"treeElement.tmp", head + record(7, 0, u"A.tmp", u"B.tmp")}}, "Text 10055"},
  };
  BuildSample();
  const std::string dump = Dump();
  const auto files = CmbFiles();
  const fs::path sources = ArchiveFolder() / "src";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::u16string, fs::path>> entries;
    int i = 0;
    for (const auto& [name, bytes] : c.files) {
      const fs::path p = sources / std::to_string(i++);
      Write(p, bytes);
      entries.emplace_back(name, p);
    }
    ASSERT_TRUE(zv::cab::Create(ArchiveFolder() / "bad.zcj", entries, zv::cab::Compression::MSZIP));
    EXPECT_FALSE(doc->LoadCombinedJobArchive(u"C:\\Archives", u"bad.zcj", Tree(), nullptr));
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
    EXPECT_EQ(Dump(), dump);
    EXPECT_EQ(CmbFiles(), files);
    EXPECT_FALSE(fs::exists(work / "evil.tmp"));
    // Nothing of the staging is left.
    for (const auto& e : fs::directory_iterator(work))
      EXPECT_EQ(e.path().filename().string().rfind("cjload.", 0), std::string::npos) << e.path();
  }
  // Bytes that are no cabinet at all: the archive cannot be read.
  Write(ArchiveFolder() / "bad.zcj", "no cabinet");
  EXPECT_FALSE(doc->LoadCombinedJobArchive(u"C:\\Archives", u"bad.zcj", Tree(), nullptr));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Text 10052"});
  EXPECT_EQ(Dump(), dump);
}

TEST_F(ArchiveTest, PageRecordBeforeAnyJobIsSkipped) {
  auto record = [](int32_t kind, uint8_t inJob, const std::u16string& name, const std::u16string& first,
                   const std::u16string& second) {
    TreeElementRecord r;
    r.kind = kind;
    r.inJob = inJob;
    r.documentName = name;
    r.first = first;
    r.second = second;
    std::string bytes(3184, '\0');
    EncodeTreeElementRecord(r, reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
  };
  const std::string tree = std::string("\0\0\0\0", 4) + record(0, 1, u"stray", u"X.tmp", u"Y.tmp") +
                           record(0, 0, u"single", u"S.tmp", u"P.tmp");
  std::vector<std::pair<std::u16string, fs::path>> entries;
  int i = 0;
  for (const auto& [name, bytes] : std::vector<std::pair<std::u16string, std::string>>{
           {u"attestation.tmp", "ZV Test Driver"}, {u"S.tmp", "s"}, {u"P.tmp", "p"}, {u"treeElement.tmp", tree}}) {
    const fs::path p = ArchiveFolder() / "src" / std::to_string(i++);
    Write(p, bytes);
    entries.emplace_back(name, p);
  }
  ASSERT_TRUE(zv::cab::Create(ArchiveFolder() / "stray.zcj", entries, zv::cab::Compression::MSZIP));
  ASSERT_TRUE(Load(u"stray.zcj"));
  ASSERT_NE(Job()->GetFirstNode(), nullptr);
  EXPECT_EQ(Job()->GetFirstNode()->GetName(), u"single");
  EXPECT_EQ(Job()->GetFirstNode()->GetNext(), nullptr);
  EXPECT_EQ(ReadBytes(cmb / "S.tmp"), "s");
  EXPECT_EQ(ReadBytes(cmb / "P.tmp"), "p");
}

// The archive's name is used as given (an apostrophe and "%" included); a
// file the list names that cannot be packed fails the save with 10051.
TEST_F(ArchiveTest, NameAsGivenAndAFailedPack) {
  BuildSample();
  ASSERT_TRUE(Save(u"'50%.zcj"));
  EXPECT_TRUE(fs::exists(ArchiveFolder() / "'50%.zcj"));
  EXPECT_EQ(GcabNames(ArchiveFolder() / "'50%.zcj"), kSampleNames);
  fs::remove(cmb / "P12.tmp");
  EXPECT_FALSE(Save(u"broken.zcj"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Text 10051"});
  EXPECT_FALSE(fs::exists(ArchiveFolder() / "broken.zcj"));
  // A name that is no name of its own in the work folder: 10054.
  EXPECT_FALSE(Save(u"treeElement.tmp"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Text 10054"});
}

TEST_F(ArchiveTest, RoomOnTheTarget) {
  BuildSample();
  ASSERT_TRUE(Save(u"probe.zcj"));
  const uint64_t size = fs::file_size(ArchiveFolder() / "probe.zcj");
  g_tightFolder = ArchiveFolder();
  g_tightRoom = size - 1;
  // Too little room for a new file ...
  EXPECT_FALSE(Save(u"new.zcj"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Text 10057"});
  EXPECT_FALSE(fs::exists(ArchiveFolder() / "new.zcj"));
  // ... but the old archive's size counts as room when saving over it.
  EXPECT_TRUE(Save(u"probe.zcj"));
  EXPECT_TRUE(Boxes().empty());
  // The listed files need more than the work folder's volume has.
  g_tightFolder = work;
  g_tightRoom = 10;
  EXPECT_FALSE(Save(u"probe.zcj"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Text 10051"});
}

TEST_F(ArchiveTest, OpenChecksOfTheArchivePath) {
  Write(ArchiveFolder() / "there.zcj", "x");
  Write(ArchiveFolder() / "readonly.zcj", "x");
  fs::permissions(ArchiveFolder() / "readonly.zcj", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directories(ArchiveFolder() / "folder.zcj");
  fs::create_symlink("loop.zcj", ArchiveFolder() / "loop.zcj");
  struct Case {
    const char16_t* path;
    bool forWriting, result;
    std::vector<std::string> boxes;
  } cases[] = {
      {u"C:\\Archives\\there.zcj", false, true, {}},
      {u"C:\\Archives\\there.zcj", true, true, {}},
      {u"C:\\Archives\\missing.zcj", true, true, {}},
      {u"C:\\Archives\\missing.zcj", false, false, {"Text 10056"}},
      {u"C:\\Archives\\readonly.zcj", true, false, {"Text 10053"}},
      {u"C:\\Archives\\readonly.zcj", false, true, {}},
      {u"C:\\NoSuchFolder\\x.zcj", false, false, {"Text 10054"}},
      {u"C:\\NoSuchFolder\\x.zcj", true, false, {"Text 10054"}},
      {u"C:\\Archives\\folder.zcj", false, false, {"Text 10055"}},
      {u"C:\\Archives\\loop.zcj", false, false, {"Text 10052"}},
      {u"C:\\Archives\\loop.zcj", true, false, {"Text 10051"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U16ToMb(c.path) + (c.forWriting ? " writing" : " reading"));
    doc->archivePath = u"before";
    EXPECT_EQ(doc->CheckArchiveFile(c.path, c.forWriting), c.result);
    EXPECT_EQ(Boxes(), c.boxes);
    // A bad path sends the archive path back to the default folder.
    EXPECT_EQ(doc->archivePath, c.boxes == std::vector<std::string>{"Text 10054"} ? u"C:\\ArchiveDefault" : u"before");
  }
  // A read-only target refuses the save before anything is written.
  BuildSample();
  EXPECT_FALSE(Save(u"readonly.zcj"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Text 10053"});
  EXPECT_EQ(ReadBytes(ArchiveFolder() / "readonly.zcj"), "x");
  EXPECT_FALSE(fs::exists(work / "cabFileList.tmp"));
}

TEST_F(ArchiveTest, ArchiveFolderCheck) {
  const std::u16string workWin = doc->WorkFolderPath();
  fs::create_directories(work / "sub");
  fs::create_symlink(work, ArchiveFolder() / "link");
  // The work folder relative to the current folder, in Windows form.
  std::u16string relative = MbToU16(fs::relative(work, fs::current_path()).string());
  for (char16_t& c : relative)
    if (c == u'/') c = u'\\';
  std::u16string doubled;
  for (char16_t c : workWin) doubled += c == u'\\' ? std::u16string(u"\\\\") : std::u16string(1, c);
  std::u16string upper = workWin;
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  struct Case {
    std::u16string folder;
    bool forWriting, result;
    std::vector<std::string> boxes;
  } cases[] = {
      {workWin + u"\\", true, false, {"Text 10051"}},
      {doubled + u"\\\\", true, false, {"Text 10051"}},
      {workWin + u"\\sub\\", true, false, {"Text 10051"}},
      {relative, true, false, {"Text 10051"}},
      {upper, true, false, {"Text 10051"}},
      {u"C:\\Archives\\link\\", true, false, {"Text 10051"}},
      {u"C:\\Archives\\", true, true, {}},
      {u"C:\\Archives\\\\", true, true, {}},
      {u"C:\\NoSuchFolder\\", true, false, {"Text 10051"}},
      {u"C:\\NoSuchFolder\\", false, false, {"Text 10052"}},
      {u"C:\\Archives\\", false, true, {}},
      // Reading from the work folder is not refused.
      {workWin + u"\\", false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U16ToMb(c.folder) + (c.forWriting ? " writing" : " reading"));
    EXPECT_EQ(doc->CheckArchiveFolder(c.folder, c.forWriting), c.result);
    EXPECT_EQ(Boxes(), c.boxes);
  }
}

// ---- The file commands ------------------------------------------------------

struct FileCommandTest : ArchiveTest {
  void SetUp() override {
    ArchiveTest::SetUp();
    // The main window's status bar holds the progress bar of a save.
    CreateWindowExW(0, u"msctls_statusbar32", u"", WS_CHILD | WS_VISIBLE | CCS_BOTTOM, 0, 0, 0, 0, main,
                    reinterpret_cast<HMENU>(uintptr_t(kStatusBarId)), nullptr, nullptr);
    ctx().mainWindow = main;
    doc->activeView = view.get();
    doc->views = {view.get()};
  }
  void Modify() { Job()->SetModified(true); }
};

TEST_F(FileCommandTest, NewAsksOnlyForAChangedJob) {
  BuildSample();
  Job()->SetModified(false);
  doc->archiveName = u"x.zcj";
  doc->archivePath = u"C:\\Archives\\";
  doc->OnFileNew();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Job()->GetFirstNode(), nullptr);
  EXPECT_FALSE(fs::exists(cmb));
  EXPECT_EQ(Job()->GetName(), u"Text 10016");
  EXPECT_FALSE(Job()->IsModified());
  EXPECT_TRUE(doc->archiveName.empty() && doc->archivePath.empty());
  EXPECT_EQ(view->rebuilds, 1);

  // A changed job: Cancel keeps everything, No empties, Yes saves first.
  BuildSample();
  Modify();
  QueueBoxAnswer(IDCANCEL);
  doc->OnFileNew();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Text 10001"});
  EXPECT_NE(Job()->GetFirstNode(), nullptr);
  QueueBoxAnswer(IDYES);
  doc->archiveName = u"kept.zcj";
  doc->archivePath = u"C:\\Archives\\";
  doc->OnFileNew();
  EXPECT_TRUE(fs::exists(ArchiveFolder() / "kept.zcj"));
  EXPECT_EQ(Job()->GetFirstNode(), nullptr);
  EXPECT_EQ(doc->AskSaveChanges(), IDNO);
  EXPECT_TRUE(Boxes().size() == 1);
}

TEST_F(FileCommandTest, SaveWithoutANameIsSaveAs) {
  BuildSample();
  Modify();
  QueueFileAnswer(u"C:\\Archives\\Weekly.zcj");
  EXPECT_TRUE(doc->SaveCombinedJob());
  const std::vector<WindowEvent> events = TakeWindowEvents();
  ASSERT_EQ(Dialogs(events), std::vector<WindowEvent::Kind>{WindowEvent::SaveFile});
  for (const WindowEvent& e : events) {
    if (e.kind != WindowEvent::SaveFile) continue;
    EXPECT_EQ(e.style & 0x802u, 0x802u);
    EXPECT_EQ(e.owner, view->window);
    EXPECT_EQ(e.items, (std::vector<std::u16string>{u"ZAVRO Combined Job (*.zcj)", u"*.zcj"}));
  }
  EXPECT_TRUE(fs::exists(ArchiveFolder() / "Weekly.zcj"));
  EXPECT_EQ(Job()->GetName(), u"Weekly");
  EXPECT_EQ(doc->archiveName, u"Weekly.zcj");
  EXPECT_EQ(doc->archivePath, u"C:\\Archives\\");
  EXPECT_EQ(ini.path, u"C:\\Archives\\");
  EXPECT_FALSE(Job()->IsModified());
  // Save again: no dialog, the same file, through the folder's doubled
  // backslash.
  fs::remove(ArchiveFolder() / "Weekly.zcj");
  Modify();
  EXPECT_TRUE(doc->SaveCombinedJob());
  EXPECT_TRUE(Dialogs(TakeWindowEvents()).empty());
  EXPECT_TRUE(fs::exists(ArchiveFolder() / "Weekly.zcj"));
  EXPECT_FALSE(Job()->IsModified());
}

TEST_F(FileCommandTest, NameLengthAndFolderRules) {
  BuildSample();
  const std::u16string n34 = std::u16string(30, u'a') + u".zcj";
  const std::u16string n35 = std::u16string(31, u'b') + u".zcj";
  // 35 characters: 10060 and the dialog again, which takes 34.
  QueueFileAnswer(u"C:\\Archives\\" + n35);
  QueueFileAnswer(u"C:\\Archives\\" + n34);
  EXPECT_TRUE(doc->SaveCombinedJobAs());
  const std::vector<WindowEvent> events = TakeWindowEvents();
  EXPECT_EQ(Dialogs(events).size(), 2u);
  int boxes = 0;
  for (const WindowEvent& e : events)
    if (e.kind == WindowEvent::MessageBox) {
      EXPECT_EQ(U16ToMb(e.text), "Text 10060");
      ++boxes;
    }
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(fs::exists(ArchiveFolder() / U16ToMb(n34)));
  EXPECT_FALSE(fs::exists(ArchiveFolder() / U16ToMb(n35)));
  // A folder inside the work folder: 10051, nothing saved, the names kept.
  QueueFileAnswer(doc->WorkFolderPath() + u"\\inside.zcj");
  EXPECT_FALSE(doc->SaveCombinedJobAs());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Text 10051"});
  EXPECT_FALSE(fs::exists(work / "inside.zcj"));
  EXPECT_EQ(doc->archiveName, n34);
  // Cancel: false, nothing shown.
  QueueFileAnswer(u"", true);
  EXPECT_FALSE(doc->SaveCombinedJobAs());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(FileCommandTest, OpenNamesTheJobAndUsesTheActiveViewsTree) {
  // The layout view's tree 1003 is used when the view has no 1001.
  TestView layout(main, kLayoutTreeId, [](void* d) { return static_cast<COrleskDoc*>(d)->GetCombinedJob(); },
                  doc.get());
  BuildSample();
  const std::string saved = Dump();
  struct Case {
    std::u16string file, name;
  } cases[] = {{u"Monthly.zcj", u"Monthly"}, {u"Monthly", u"Monthly"}, {u"abc", u"abc"}, {u"a.b.zcj", u"a.b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(U16ToMb(c.file));
    doc->activeView = view.get();
    ShowCombinedJobTree(Tree(), Job());
    ASSERT_TRUE(Save(c.file));
    // Open with the layout view active (showing the job), from a New
    // document.
    doc->activeView = &layout;
    doc->views = {view.get(), &layout};
    ShowCombinedJobTree(&layout.tree, Job());
    Job()->SetModified(false);
    doc->OnFileNew();
    EXPECT_EQ(Job()->GetFirstNode(), nullptr);
    QueueFileAnswer(u"C:\\Archives\\" + c.file);
    const int rebuilds = layout.rebuilds, changes = view->changes;
    doc->OnFileOpen();
    EXPECT_EQ(Dialogs(TakeWindowEvents()), std::vector<WindowEvent::Kind>{WindowEvent::OpenFile});
    EXPECT_EQ(Job()->GetName(), c.name);
    EXPECT_EQ(doc->archiveName, c.file);
    EXPECT_EQ(Dump(), saved);
    EXPECT_EQ(layout.rebuilds, rebuilds + 1);
    EXPECT_EQ(layout.pageListResets > 0, true);
    EXPECT_EQ(view->changes, changes + 1);
    EXPECT_FALSE(Job()->IsModified());
    // The job list view's tree was left alone; the layout tree shows it.
    EXPECT_NE(layout.tree.GetRootItem(), nullptr);
  }
  // A folder that is gone: the dialog refuses it and nothing is opened.
  doc->activeView = view.get();
  QueueFileAnswer(u"C:\\Gone\\x.zcj");
  doc->OnFileOpen();
  EXPECT_EQ(Dump(), saved);
}

TEST_F(FileCommandTest, CloseAsksThroughTheSavePrompt) {
  BuildSample();
  Job()->SetModified(false);
  EXPECT_TRUE(doc->QueryClose());
  EXPECT_TRUE(Boxes().empty());
  Modify();
  QueueBoxAnswer(IDCANCEL);
  EXPECT_FALSE(doc->QueryClose());
  QueueBoxAnswer(IDNO);
  EXPECT_TRUE(doc->QueryClose());
  // Yes and a cancelled Save as keep the window.
  QueueBoxAnswer(IDYES);
  QueueFileAnswer(u"", true);
  EXPECT_FALSE(doc->QueryClose());
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Text 10001", "Text 10001", "Text 10001"}));
}

}  // namespace
}  // namespace zv::arr::test
