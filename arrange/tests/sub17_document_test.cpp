// The arranger's document on the headless window system: moves of top-level
// nodes and of pages inside jobs against a tree whose item handles are the
// nodes' keys, the rebuild, the command masks, the drop primitives; and its
// operations on the work folder and on files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arrange/app/arranger_app.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/tests/combined_fixture.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/window/commdlg.h"
#include "spool/job_store.h"
#include "spool/tests/spool_fixture.h"

namespace zv::arr::test {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

CJobData* NewJob(const std::string& name, int colour = 2) {
  JobSettings s;
  s.documentName = MbToU16(name);
  s.colorMode = colour;
  JobFileNames n;
  auto* j = new CJobData(&s, &n);
  j->SetNodeName(s.documentName);
  return j;
}

void AddPage(CJobData* j, const std::string& name, uint32_t paper = 9, int resolution = 600) {
  JobSettings s;
  s.documentName = MbToU16(name);
  s.paperSize = paper;
  s.resolution = resolution;
  JobFileNames n;
  j->AppendPage(&s, &n);
  j->SetPageCount(j->GetPageCount() + 1);
}

// A combined job shown in a tree (the editing tests' fixture): top-level
// items under the root, then the document's rebuild makes the page items
// and gives every node its key.
struct DocumentTest : ::testing::Test {
  // Jobs "J1" (a1 a2 a3), "J2" (b1 b2), page "P3", job "J4" (c1), shown with
  // every job expanded.
  void Build(const std::vector<std::string>& tops = {"J1", "J2", "P3", "J4"}) {
    static const std::map<std::string, std::string> pages = {
        {"J1", "a1 a2 a3"}, {"J2", "b1 b2"}, {"J4", "c1"}, {"J5", "d1"}, {"J6", "e1"}};
    std::string spec;
    for (const std::string& t : tops) {
      spec += (spec.empty() ? "" : " ") + t;
      if (auto it = pages.find(t); t[0] == 'J') spec += "(" + (it == pages.end() ? std::string() : it->second) + ")";
    }
    fixture.Build(spec);
  }
  // The model's order: "J1(a1 a2 a3) J2(b1 b2) P3"; the tree's in the same
  // form ("?" for an item that is not its node's).
  std::string Model() { return fixture.Model(); }
  std::string Tree() { return fixture.Tree(); }
  COrleskData* Node(const std::string& name) { return fixture.Node(name); }
  uint64_t Key(const std::string& name) { return fixture.Key(name); }
  bool Selected(const std::string& name) { return fixture.Selected(name); }
  void Select(const std::vector<std::string>& names) { fixture.Select(names); }

  // A case that starts again (TearDown, SetUp) gets a new fixture in the
  // same place, which the references below then name.
  void SetUp() override {
    if (!holder) holder.emplace();
  }
  void TearDown() override { holder.reset(); }

  std::optional<CombinedTree> holder{std::in_place};
  CombinedTree& fixture = *holder;
  CMultiTree& tree = fixture.tree;
  ArrangerContext& app = fixture.app;
  COrleskDoc& doc = fixture.doc;
};

TEST_F(DocumentTest, TopLevelMoves) {
  struct Case {
    std::string node;
    uint32_t direction;
    int result;
    std::string order;
  } cases[] = {
      {"J1", kMoveUp, 0, "J1 J2 P3 J4"},  // the head up
      {"J4", kMoveDown, 0, "J1 J2 P3 J4"},  // the last down
      {"J1", kMoveFirst, 0, "J1 J2 P3 J4"},
      {"J4", kMoveLast, 0, "J1 J2 P3 J4"},
      {"J2", kMoveUp, 1, "J2 J1 P3 J4"},  // to the head
      {"P3", kMoveUp, 1, "J1 P3 J2 J4"},
      {"J1", kMoveDown, 1, "J2 J1 P3 J4"},  // from the head
      {"J2", kMoveDown, 1, "J1 P3 J2 J4"},
      {"P3", kMoveFirst, 1, "P3 J1 J2 J4"},
      {"J1", kMoveLast, 1, "J2 P3 J4 J1"},  // the head to the end
      {"J2", kMoveLast, 1, "J1 P3 J4 J2"},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Build();
    doc.ClearSelection();
    EXPECT_EQ(doc.MoveNode(0, Key(c.node), kMoveTopLevel | c.direction, &tree), c.result) << c.node;
    std::string order;
    for (COrleskData* n = doc.GetCombinedJob()->GetFirstNode(); n; n = n->GetNext())
      order += (order.empty() ? "" : " ") + U16ToMb(n->GetName());
    EXPECT_EQ(order, c.order) << c.node << " " << c.direction;
    EXPECT_EQ(doc.GetCombinedJob()->GetNodeCount(), 4);
    // A move that cannot happen leaves the node marked, so that a rebuild
    // another move causes keeps it selected.
    EXPECT_TRUE(Node(c.node)->IsSelected()) << c.node;
    doc.RebuildTree(&tree);
    EXPECT_TRUE(Selected(c.node)) << c.node;
    EXPECT_EQ(Tree(), Model());
  }
}

TEST_F(DocumentTest, PagesSwappedInPlaceWithoutRebuild) {
  Build();
  const HTREEITEM first = ItemOf(Key("a1")), second = ItemOf(Key("a2"));
  doc.ClearSelection();
  EXPECT_EQ(doc.MoveNode(Key("J1"), Key("a2"), kMoveInJob | kMoveUp, &tree), 0);
  // The items stay where they are; their texts and keys changed owners.
  EXPECT_EQ(Model(), "J1(a2 a1 a3) J2(b1 b2) P3 J4(c1)");
  EXPECT_EQ(Tree(), Model());
  EXPECT_EQ(Key("a2"), KeyOf(first));
  EXPECT_EQ(Key("a1"), KeyOf(second));
  EXPECT_TRUE(Selected("a2"));
  EXPECT_FALSE(Selected("a1"));
  EXPECT_EQ(doc.MoveNode(Key("J1"), Key("a1"), kMoveInJob | kMoveDown, &tree), 0);
  EXPECT_EQ(Model(), "J1(a2 a3 a1) J2(b1 b2) P3 J4(c1)");
  EXPECT_EQ(Tree(), Model());
  // First and last need the rebuild.
  EXPECT_EQ(doc.MoveNode(Key("J1"), Key("a1"), kMoveInJob | kMoveFirst, &tree), 1);
  EXPECT_EQ(doc.MoveNode(Key("J1"), Key("a2"), kMoveInJob | kMoveLast, &tree), 1);
  EXPECT_EQ(Model(), "J1(a1 a3 a2) J2(b1 b2) P3 J4(c1)");
  doc.RebuildTree(&tree);
  EXPECT_EQ(Tree(), Model());
  // The first page up and the last down: nothing moves.
  EXPECT_EQ(doc.MoveNode(Key("J1"), Key("a1"), kMoveInJob | kMoveUp, &tree), 0);
  EXPECT_EQ(doc.MoveNode(Key("J1"), Key("a2"), kMoveInJob | kMoveDown, &tree), 0);
  EXPECT_EQ(Model(), "J1(a1 a3 a2) J2(b1 b2) P3 J4(c1)");
}

TEST_F(DocumentTest, JobMovedWithSomeOfItsPages) {
  Build();
  Select({"J2", "b2"});
  doc.ClearSelection();
  // Up: from the first selected item forwards.
  EXPECT_EQ(doc.MoveNode(0, Key("J2"), kMoveTopLevel | kMoveUp, &tree), 1);
  EXPECT_EQ(doc.MoveNode(Key("J2"), Key("b2"), kMoveInJob | kMoveUp, &tree), 1);
  EXPECT_EQ(Model(), "J2(b1 b2) J1(a1 a2 a3) P3 J4(c1)");
  const uint64_t oldPage = Key("b2");
  doc.RebuildTree(&tree);
  EXPECT_EQ(Tree(), Model());
  EXPECT_TRUE(Selected("J2"));
  EXPECT_TRUE(Selected("b2"));
  EXPECT_FALSE(Selected("b1"));
  EXPECT_NE(Key("b2"), oldPage);
  EXPECT_FALSE(Node("b2")->GetFlags() & kNodeReselect);
}

TEST_F(DocumentTest, RebuildExpandsMarkedJobsWithNewPageKeys) {
  Build();
  doc.SetNodeExpanded(Key("J2"), 0);
  EXPECT_EQ(doc.SetNodeExpanded(Key("a1"), TVIS_EXPANDED), -1);  // not a top-level node
  const uint64_t page = Key("a1");
  doc.RebuildTree(&tree);
  EXPECT_TRUE(tree.GetItemState(ItemOf(Key("J1")), TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_FALSE(tree.GetItemState(ItemOf(Key("J2")), TVIS_EXPANDED) & TVIS_EXPANDED);
  EXPECT_NE(Key("a1"), page);
  EXPECT_EQ(Tree(), Model());
  EXPECT_EQ(COrleskDoc::CountPages(doc.GetCombinedJob()), 7);
}

TEST_F(DocumentTest, CommandMasks) {
  Build();
  struct Case {
    std::vector<std::string> selected;
    uint32_t command, context;
  } cases[] = {
      {{}, 0, 0},
      {{"root"}, 0, 0x400},
      {{"J1"}, 0x5BFF & ~0xC0u, 0x7FF & ~0x4C0u},
      {{"a1"}, 0x5BFF & ~0xE0u, 0x7FF & ~0x4E0u},
      {{"P3"}, 0x5BFF & ~0x20u, 0x7FF & ~0x420u},
      {{"J1", "J2"}, 0x5BFF & ~0xC0u, 0x7FF & ~0x4C0u},            // two jobs keep 0x20
      {{"J1", "a1", "a2", "a3"}, 0x5BFF & ~0xC0u, 0x7FF & ~0x4C0u},  // a job with its pages
      {{"J1", "P3"}, 0x5BFF & ~0xE0u, 0x7FF & ~0x4C0u},            // a job and a page clear it
      {{"J1", "b1"}, 0x5BFF & ~0xE0u, 0x7FF & ~0x4C0u},            // a page of an unselected job
  };
  for (const Case& c : cases) {
    Select(c.selected);
    EXPECT_EQ(doc.GetCommandMask(&tree), c.command) << ::testing::PrintToString(c.selected);
    EXPECT_EQ(doc.GetContextCommandMask(&tree), c.context) << ::testing::PrintToString(c.selected);
  }
  Select({"J1", "J2"});
  EXPECT_TRUE(doc.SelectionHasNoCollapsedJob(&tree));
  SendMessageW(tree.Hwnd(), TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(ItemOf(Key("J2"))));
  Select({"J1", "J2"});
  EXPECT_FALSE(doc.SelectionHasNoCollapsedJob(&tree));
  Select({});
  EXPECT_FALSE(doc.SelectionHasNoCollapsedJob(&tree));
  EXPECT_FALSE(doc.SelectionHasOnlyJobs(&tree));
}

TEST_F(DocumentTest, CanMove) {
  Build();
  EXPECT_FALSE(doc.CanMove(0, Key("J1"), kMoveTopLevel | kMoveUp, &tree));
  EXPECT_TRUE(doc.CanMove(0, Key("J1"), kMoveTopLevel | kMoveLast, &tree));
  EXPECT_FALSE(doc.CanMove(0, Key("J4"), kMoveTopLevel | kMoveDown, &tree));
  EXPECT_FALSE(doc.CanMove(Key("J1"), Key("a1"), kMoveInJob | kMoveFirst, &tree));
  EXPECT_TRUE(doc.CanMove(Key("J1"), Key("a1"), kMoveInJob | kMoveDown, &tree));
  // A page of a selected job moves with it.
  Select({"J4"});
  EXPECT_TRUE(doc.CanMove(Key("J4"), Key("c1"), kMoveInJob | kMoveUp, &tree));
  EXPECT_FALSE(doc.CanMove(0, 12345, kMoveTopLevel | kMoveUp, &tree));
}

TEST_F(DocumentTest, DroppedJobsKeepTheirOrder) {
  Build({"J1", "P3", "J4", "J5", "J6"});
  uint64_t insert = Key("P3");
  for (const char* j : {"J4", "J5", "J6"}) {
    // Each dropped behind the one before, starting behind P3; the drop
    // takes them from the end of the list to the front of it here.
    EXPECT_EQ(doc.MoveJobAfter(&tree, doc.GetCombinedJob(), &insert, static_cast<CJobData*>(Node(j))), 0) << j;
  }
  EXPECT_EQ(Model(), "J1(a1 a2 a3) P3 J4(c1) J5(d1) J6(e1)");
  EXPECT_EQ(Tree(), Model());
  insert = 0;
  EXPECT_EQ(doc.MoveJobToFront(&tree, doc.GetCombinedJob(), &insert, static_cast<CJobData*>(Node("J5"))), 0);
  EXPECT_EQ(doc.MoveJobAfter(&tree, doc.GetCombinedJob(), &insert, static_cast<CJobData*>(Node("J6"))), 0);
  EXPECT_EQ(Model(), "J5(d1) J6(e1) J1(a1 a2 a3) P3 J4(c1)");
  EXPECT_EQ(Tree(), Model());
  EXPECT_EQ(doc.MoveJobAfter(&tree, doc.GetCombinedJob(), nullptr, static_cast<CJobData*>(Node("J6"))), -1);
  // The head to the front: the model's refusal.
  EXPECT_EQ(doc.MoveJobToFront(&tree, doc.GetCombinedJob(), &insert, static_cast<CJobData*>(Node("J5"))), -3);
}

TEST_F(DocumentTest, PagesDroppedOntoAJobGoFirstInTheirOrder) {
  Build();
  uint64_t insert = Key("J1");
  const uint64_t source = Key("J2");
  Node("J2")->SetFlags(kNodeExpanded | 0x4);
  EXPECT_EQ(doc.MergeJobPages(&tree, doc.GetCombinedJob(), Key("J1"), source, &insert), 0);
  EXPECT_EQ(Model(), "J1(b1 b2 a1 a2 a3) P3 J4(c1)");
  EXPECT_EQ(Tree(), Model());
  EXPECT_EQ(insert, Key("b2"));
  EXPECT_EQ(Node("J1")->GetFlags(), kNodeExpanded | 0x4 | kNodeReceivedDrop);
  EXPECT_TRUE(Node("b1")->GetFlags() & kNodeReselect);
  EXPECT_EQ(static_cast<CJobData*>(Node("J1"))->GetPageCount(), 5u);
  // Behind a page of the target; a key that names no job.
  insert = Key("a1");
  EXPECT_EQ(doc.MergeJobPages(&tree, doc.GetCombinedJob(), Key("J1"), Key("J4"), &insert), 0);
  EXPECT_EQ(Model(), "J1(b1 b2 a1 c1 a2 a3) P3");
  EXPECT_EQ(Tree(), Model());
  EXPECT_EQ(doc.MergeJobPages(&tree, doc.GetCombinedJob(), Key("J1"), Key("P3"), &insert), -1);
}

TEST_F(DocumentTest, ListHelpers) {
  Build();
  std::vector<uint64_t> keys = {Key("a1"), Key("J1"), Key("b1"), Key("a3"), Key("P3")};
  doc.DropPagesOfListedJobs(&keys);
  EXPECT_EQ(keys, (std::vector<uint64_t>{Key("J1"), Key("b1"), Key("P3")}));
  CCombinedJob* job = doc.GetCombinedJob();
  EXPECT_EQ(COrleskDoc::GetPrevTopNode(job, Node("P3")), Node("J2"));
  EXPECT_EQ(COrleskDoc::GetPrevTopNode(job, Node("J1")), Node("J1"));
  EXPECT_EQ(COrleskDoc::GetPrevTopNode(job, Node("a1")), Node("a1"));
  EXPECT_EQ(COrleskDoc::GetNextTopNode(job, Node("J2")), Node("P3"));
  EXPECT_EQ(COrleskDoc::GetNextTopNode(job, Node("a1")), Node("a1"));
  EXPECT_EQ(COrleskDoc::FindInList(job->GetFirstNode(), Key("J4")), Node("J4"));
  EXPECT_EQ(COrleskDoc::FindInList(job->GetFirstNode(), Key("a1")), nullptr);
  EXPECT_EQ(COrleskDoc::GetPrevInList(nullptr, Node("J1")), nullptr);
  const std::unique_ptr<CJobData> mono(NewJob("mono", 1));
  EXPECT_EQ(COrleskDoc::ImageOf(mono.get()), 3);
}

TEST_F(DocumentTest, NewDocumentKeepsThePool) {
  CPooledJob* pool = doc.GetJobPool();
  JobSettings s;
  JobFileNames n;
  pool->AddJob(&s, &n);
  Build();
  doc.OnNewDocument();
  EXPECT_EQ(doc.GetJobPool(), pool);
  EXPECT_EQ(pool->GetJobCount(), 1);
  EXPECT_EQ(doc.GetCombinedJob()->GetNodeCount(), 0);
}

// ---- The work folder ---------------------------------------------------------

struct WorkFolderTest : DocumentTest {
  void SetUp() override {
    DocumentTest::SetUp();
    spl::test::FreshRoot();
    ASSERT_TRUE(spl::SplOpenJobStore(store, "ZV Test", 7, "me"));
    app.store = &store;
    work = MapPath(store.jobCombine);
    cmb = work / "CMB_FOLDER";
    wide = MbToU16(store.jobCombine);
  }
  spl::JobStore store;
  fs::path work, cmb;
  std::u16string wide;
};

TEST_F(WorkFolderTest, ClearWithoutAFolder) {
  Build();
  doc.GetCombinedJob()->SetFourPageOrder(2);
  ASSERT_FALSE(fs::exists(cmb));
  doc.ClearWorkFolder(&tree);
  EXPECT_EQ(doc.GetCombinedJob()->GetNodeCount(), 0);
  EXPECT_EQ(doc.GetCombinedJob()->GetFourPageOrderValue(), 0u);
}

TEST_F(WorkFolderTest, ClearDeletesOnlyItsFilesAndFollowsNoLink) {
  const fs::path outside = work / "outside.tmp";
  std::ofstream(outside) << "keep";
  fs::create_directories(cmb / "sub.tmp");
  for (const char* f : {"a.bmp", "B.TMP", "c.zcj", "d.txt", "e.tmpx"}) std::ofstream(cmb / f) << f;
  fs::create_symlink(outside, cmb / "link.tmp");
  doc.ClearWorkFolder(&tree);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(cmb)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"d.txt", "e.tmpx", "sub.tmp"}));
  EXPECT_EQ(Read(outside), "keep");
  // Emptied of the rest, the folder goes.
  fs::remove(cmb / "d.txt");
  fs::remove(cmb / "e.tmpx");
  fs::remove(cmb / "sub.tmp");
  doc.ClearWorkFolder(&tree);
  EXPECT_FALSE(fs::exists(cmb));
  // The folder a link: neither it nor its target is touched.
  fs::create_directories(work / "real");
  std::ofstream(work / "real" / "x.tmp") << "x";
  fs::create_directory_symlink(work / "real", cmb);
  doc.ClearWorkFolder(&tree);
  EXPECT_TRUE(fs::exists(work / "real" / "x.tmp"));
}

TEST_F(WorkFolderTest, Copies) {
  fs::create_directories(cmb);
  std::ofstream(cmb / "RSN0001.tmp") << "page bytes";
  std::ofstream(work / "RSN0002.tmp") << "store page";
  std::u16string name = u"RSN0001.tmp", source, made;
  ASSERT_EQ(doc.CopyWithinWorkFolder(wide, &name, &source, &made, u"ROTATE"), 0);
  EXPECT_EQ(source, wide + u"\\CMB_FOLDER\\RSN0001.tmp");
  EXPECT_EQ(made, wide + u"\\CMB_FOLDER\\" + name);
  EXPECT_EQ(name.rfind(u"ROT", 0), 0u) << U16ToMb(name);
  EXPECT_EQ(name.find(u'\\'), std::u16string::npos);
  EXPECT_EQ(Read(cmb / U16ToMb(name)), "page bytes");
  EXPECT_EQ(Read(cmb / "RSN0001.tmp"), "page bytes");
  EXPECT_EQ(fs::status(cmb / U16ToMb(name)).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  name = u"RSN0002.tmp";
  ASSERT_EQ(doc.CopyIntoWorkFolder(wide, &name, &source, &made), 0);
  EXPECT_EQ(name.rfind(u"CMB", 0), 0u);
  EXPECT_EQ(Read(cmb / U16ToMb(name)), "store page");

  // A missing source: the copy fails and leaves no new file behind.
  const size_t before = std::distance(fs::directory_iterator(cmb), fs::directory_iterator());
  name = u"missing.tmp";
  EXPECT_EQ(doc.CopyWithinWorkFolder(wide, &name, &source, &made, u"CMB"), kCopyFailed);
  EXPECT_EQ(name, u"missing.tmp");
  EXPECT_EQ(size_t(std::distance(fs::directory_iterator(cmb), fs::directory_iterator())), before);
  // A source that is a link is not copied.
  fs::create_symlink(work / "RSN0002.tmp", cmb / "link.tmp");
  name = u"link.tmp";
  EXPECT_EQ(doc.CopyWithinWorkFolder(wide, &name, &source, &made, u"CMB"), kCopyFailed);
  // No folder to make the name in.
  fs::remove_all(cmb);
  name = u"RSN0002.tmp";
  EXPECT_EQ(doc.CopyIntoWorkFolder(wide, &name, &source, &made), kCopyNoName);
  EXPECT_EQ(doc.CopyIntoWorkFolder(wide, nullptr, &source, &made), 0);
}

TEST_F(WorkFolderTest, DeleteWorkFile) {
  fs::create_directories(cmb);
  std::ofstream(cmb / "x.tmp") << "x";
  std::ofstream(work / "target.tmp") << "t";
  fs::create_symlink(work / "target.tmp", cmb / "l.tmp");
  std::u16string path;
  EXPECT_EQ(doc.DeleteWorkFile(wide, u"x.tmp", &path), 0);
  EXPECT_EQ(path, wide + u"\\CMB_FOLDER\\x.tmp");
  EXPECT_FALSE(fs::exists(cmb / "x.tmp"));
  EXPECT_EQ(doc.DeleteWorkFile(wide, u"x.tmp", &path), 0);  // gone already
  EXPECT_EQ(doc.DeleteWorkFile(wide, u"l.tmp", &path), 0);
  EXPECT_TRUE(fs::exists(work / "target.tmp"));
  if (::geteuid() != 0) {
    std::ofstream(cmb / "y.tmp") << "y";
    fs::permissions(cmb, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(doc.DeleteWorkFile(wide, u"y.tmp", &path), kDeleteDenied);
    fs::permissions(cmb, fs::perms::owner_all);
  }
}

TEST_F(WorkFolderTest, NamesAndLookups) {
  std::u16string p = u"a\\b\\file.tmp";
  EXPECT_EQ(COrleskDoc::KeepFileName(&p), 4u);
  EXPECT_EQ(p, u"file.tmp");
  p = u"file.tmp";
  EXPECT_EQ(COrleskDoc::KeepFileName(&p), 0u);
  EXPECT_EQ(p, u"file.tmp");

  EXPECT_EQ(doc.HasStoredCombinedJob(), 0);
  fs::create_directories(work / "ZVCJ");
  EXPECT_EQ(COrleskDoc::FileExists(wide + u"\\ZVCJ\\*"), 0);  // a folder alone
  std::ofstream(work / "ZVCJ" / "zvCombinedJob") << "cab";
  EXPECT_EQ(doc.HasStoredCombinedJob(), 1);
  EXPECT_EQ(COrleskDoc::FileExists(wide + u"\\ZVCJ\\zv*Job"), 1);
  EXPECT_EQ(COrleskDoc::FileExists(wide + u"\\ZVCJ\\*.zcj"), 0);
  EXPECT_EQ(COrleskDoc::FileExists(wide + u"\\ZVCJ"), 0);

  ArrangerIni ini;
  ini.path = wide + u"\\ZVCJ";
  ini.defPath = u"C:\\Documents";
  COrleskDoc withIni(app, &ini);
  OPENFILENAMEW ofn{};
  withIni.GetSaveFolder(&ofn);
  EXPECT_EQ(std::u16string(ofn.lpstrInitialDir), ini.path);
  ini.path = wide + u"\\gone";
  withIni.GetSaveFolder(&ofn);
  EXPECT_EQ(std::u16string(ofn.lpstrInitialDir), ini.defPath);
}

TEST_F(WorkFolderTest, CheckCombinable) {
  app.supportedPaper = {{9, u"A4"}, {8, u"A3"}};
  struct Case {
    std::vector<std::pair<uint32_t, int>> pages;  // paper, resolution
    int result, reason;
  } cases[] = {
      {{{9, 600}, {8, 600}}, 1, 0},
      {{{9, 600}, {9, 300}}, 0, 16},  // the second page at 300 dpi
      {{{13, 600}, {9, 300}}, 0, 1},  // the first failing page decides
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CJobData> j(NewJob("j"));
    for (auto [paper, dpi] : c.pages) AddPage(j.get(), "p", paper, dpi);
    int reason = -1;
    EXPECT_EQ(doc.CheckCombinable(j.get(), &reason), c.result);
    EXPECT_EQ(reason, c.reason);
  }
  std::unique_ptr<CJobData> j(NewJob("j"));
  AddPage(j.get(), "p", 12, 600);
  int reason = -1;
  EXPECT_EQ(doc.CheckCombinable(j->GetFirstPage(), &reason), 0);
  EXPECT_EQ(reason, 1);
  app.supportedPaper.clear();
  AddPage(j.get(), "q", 9, 600);
  EXPECT_EQ(doc.CheckCombinable(CJobData::Next(j->GetFirstPage()), &reason), 0);
  EXPECT_EQ(doc.CheckCombinable(nullptr, nullptr), 0);
}

TEST(ArrangerDocumentProgram, RunsByAbsolutePathWithATimeOut) {
  DWORD code = 99;
  EXPECT_EQ(COrleskDoc::RunProgram("sh", {"sh", "-c", "exit 0"}, 5000, &code), -1);
  EXPECT_EQ(COrleskDoc::RunProgram("/bin/sh", {"sh", "-c", "exit 3"}, 5000, &code), 0);
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(COrleskDoc::RunProgram("/bin/sh", {"sh", "-c", "sleep 5"}, 100, &code), -3);
  EXPECT_EQ(COrleskDoc::RunProgram("/nonexistent/tool", {"tool"}, 100, &code), -2);
}

TEST(ArrangerDocumentPort, ReadPortName) {
  spl::test::Machine m;
  ArrangerContext app;
  COrleskDoc doc(app, nullptr);
  doc.SetPrinterName(m.printerName);
  EXPECT_EQ(doc.ReadPortName(), 0);
  // The file port's name as the spooler reports it.
  const std::u16string port = doc.PortName();
  EXPECT_NE(port.find(u"port.prn"), std::u16string::npos) << U16ToMb(port);
  // A printer that cannot be opened leaves the name.
  doc.SetPrinterName(u"No Such Printer");
  EXPECT_EQ(doc.ReadPortName(), 0);
  EXPECT_EQ(doc.PortName(), port);
}

}  // namespace
}  // namespace zv::arr::test
