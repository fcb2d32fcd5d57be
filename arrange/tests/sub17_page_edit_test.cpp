// The document's page attributes and drop moves on a headless tree: the
// attribute edits of pages and jobs with their orientation, turned and link
// marks, the common attributes, the neighbour's settings, and every kind of
// drop with the tree re-keyed to the model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrange/tests/combined_fixture.h"

namespace zv::arr::test {
namespace {

struct PageEditTest : ::testing::Test, CombinedTree {
  // The page's settings changed in place.
  void Set(const std::string& name, int perSheet, int duplex, int orientation, uint32_t pageFlags, bool turned = false,
           uint32_t paper = 9) {
    CPageData* p = Page(name);
    JobSettings s = p->GetSettings();
    s.pagesPerSheet = perSheet;
    s.duplex = duplex;
    s.orientation = orientation;
    s.paperSize = paper;
    p->SetSettings(s);
    p->SetPageFlags(pageFlags);
    p->SetFlags(turned ? p->GetFlags() | kNodeTurned : p->GetFlags() & ~kNodeTurned);
    p->SetModified(0);
  }
  // A new combined job in place of the one shown.
  void Rebuild(const std::string& spec) {
    doc.OnNewDocument();
    SendMessageW(tree.Hwnd(), TVM_DELETEITEM, 0, 0);
    Build(spec);
  }
  bool Turned(const std::string& name) { return Page(name)->GetFlags() & kNodeTurned; }
  int Drop(const std::string& target, const std::vector<std::string>& dragged, uint32_t flags = 1) {
    Select(dragged);
    for (COrleskData* n = doc.GetCombinedJob()->GetFirstNode(); n; n = n->GetNext()) n->SetFlags(n->GetFlags() & ~kNodeReselect);
    doc.GetCombinedJob()->SetModified(false);
    return doc.DropSelection(&tree, Item(target), flags);
  }
};

TEST_F(PageEditTest, PaperOfAPageInsideAJobChangesOnlyItsPaper) {
  Build("J1(a1 a2 a3) P4");
  Set("a2", 2, 0, 2, kPageLinked | 0x10, true);
  doc.LoadReferencePage(Key("J1"));
  Select({"a2"});
  PageAttributes a;
  a.PaperSize = 12;
  EXPECT_EQ(doc.ApplyAttributes(Key("J1"), Key("a2"), a, &tree, kAttrPaperSize), 0);
  EXPECT_EQ(Page("a2")->GetPaperSize(), 12u);
  EXPECT_EQ(Page("a2")->GetOrientation(), 2u);
  EXPECT_TRUE(Turned("a2"));
  // The job is expanded and its selection goes on into its pages: the others
  // keep their paper.
  EXPECT_EQ(Page("a1")->GetPaperSize(), 9u);
  EXPECT_EQ(Page("a3")->GetPaperSize(), 9u);
  // With the job itself selected and collapsed, all its pages change.
  Collapse("J1");
  Select({"J1"});
  EXPECT_EQ(doc.ApplyAttributes(0, Key("J1"), a, &tree, kMoveTopLevel | kAttrPaperSize), 0);
  EXPECT_EQ(Page("a1")->GetPaperSize(), 12u);
  EXPECT_EQ(Page("a3")->GetPaperSize(), 12u);
  EXPECT_EQ(static_cast<CJobData*>(Node("J1"))->GetPaperSize(), 12u);
}

TEST_F(PageEditTest, PaperWithoutAReferencePageChangesNothing) {
  Build("P1 P2");
  Set("P2", 1, 0, 2, 0, true);
  PageAttributes a;
  a.PaperSize = 12;
  doc.ApplyAttributes(0, Key("P2"), a, &tree, kMoveTopLevel | kAttrPaperSize);
  EXPECT_EQ(Page("P2")->GetPaperSize(), 9u);
  EXPECT_TRUE(Turned("P2"));
  // Once loaded: a paper that differs from both the reference and the page
  // before turns the page back to its own orientation.
  doc.LoadReferencePage(Key("P2"));
  ASSERT_NE(doc.ReferencePage(), nullptr);
  EXPECT_EQ(doc.ReferencePage()->GetPaperSize(), 9u);
  doc.ApplyAttributes(0, Key("P2"), a, &tree, kMoveTopLevel | kAttrPaperSize);
  EXPECT_EQ(Page("P2")->GetPaperSize(), 12u);
  EXPECT_EQ(Page("P2")->GetOrientation(), 1u);
  EXPECT_FALSE(Turned("P2"));
  EXPECT_TRUE(Page("P2")->IsModified());
}

TEST_F(PageEditTest, ReferencePageIsTheNodeBeforeOrTheLastPageOfAJob) {
  Build("J1(a1 a2) P3 P4");
  Set("a2", 1, 0, 1, 0, false, 13);
  Set("P3", 1, 0, 1, 0, false, 11);
  doc.LoadReferencePage(Key("P3"));
  EXPECT_EQ(doc.ReferencePage()->GetPaperSize(), 13u);  // a2 stands for J1
  doc.LoadReferencePage(Key("P4"));
  EXPECT_EQ(doc.ReferencePage()->GetPaperSize(), 11u);
  doc.LoadReferencePage(Key("J1"));  // the first node: its own last page
  EXPECT_EQ(doc.ReferencePage()->GetPaperSize(), 13u);
  doc.LoadReferencePage(Key("a1"));  // no top-level node: unchanged
  EXPECT_EQ(doc.ReferencePage()->GetPaperSize(), 13u);
}

TEST_F(PageEditTest, DuplexOffOnALinkedPageClearsTheFollowingLinks) {
  struct Case {
    int perSheet;
    std::string cleared;  // of P2 P3 P4 P5: '1' where 0x1 and 0x8 are gone
  } cases[] = {{2, "1110"}, {4, "1111"}, {1, "1100"}};
  for (const Case& c : cases) {
    Rebuild("P1 P2 P3 P4 P5 P6");
    Set("P1", c.perSheet, 1, 1, 0);
    for (const char* n : {"P2", "P3", "P4", "P5"}) Set(n, c.perSheet, 1, 1, kPageLinked | kPageSheetMark);
    PageAttributes a;
    a.Duplex = 0;
    doc.ApplyAttributes(0, Key("P2"), a, &tree, kMoveTopLevel | kAttrDuplex);
    std::string cleared;
    for (const char* n : {"P2", "P3", "P4", "P5"})
      cleared += (Page(n)->GetPageFlags() & (kPageLinked | kPageSheetMark)) ? '0' : '1';
    EXPECT_EQ(cleared, c.cleared) << c.perSheet;
    EXPECT_EQ(Page("P2")->GetDuplex(), 0u);
  }
}

TEST_F(PageEditTest, PagesPerSheet) {
  struct Case {
    const char* what;
    int beforePerSheet, beforeOrientation;  // of P1
    uint32_t flags;                         // of P2 (own portrait)
    int perSheet, orientation;              // of P2 before
    bool turned;
    int to;
    int orientationAfter, orderAfter;
    bool turnedAfter, markAfter;
  } cases[] = {
      // A linked continuation of a two-up sheet made four-up: its own
      // orientation, not turned, the combined job's four-up order.
      {"continuation to four-up", 2, 1, kPageLinked | kPageSheetMark | 0x10, 2, 2, true, 4, 1, 0, false, false},
      // Linked, opening a sheet behind a one-up page, made two-up: the page
      // before turned, so turned against its own.
      {"linked behind one-up", 1, 1, kPageLinked, 1, 1, false, 2, 2, 6, true, true},
      // Linked behind a two-up page: that page's orientation.
      {"linked behind two-up", 2, 1, kPageLinked, 1, 1, false, 2, 1, 4, false, true},
      // Not linked: back to its own orientation.
      {"not linked", 1, 1, 0, 1, 2, true, 2, 1, 4, false, false},
  };
  for (const Case& c : cases) {
    Rebuild("P1 P2");
    Set("P1", c.beforePerSheet, 0, c.beforeOrientation, 0);
    Set("P2", c.perSheet, 0, c.orientation, c.flags, c.turned);
    PageAttributes a;
    a.PagesPerSheet = c.to;
    doc.ApplyAttributes(0, Key("P2"), a, &tree, kMoveTopLevel | kAttrPagesPerSheet);
    CPageData* p = Page("P2");
    EXPECT_EQ(p->GetPagesPerSheet(), uint32_t(c.to)) << c.what;
    EXPECT_EQ(p->GetOrientation(), uint32_t(c.orientationAfter)) << c.what;
    EXPECT_EQ(p->GetLayoutOrder(), uint32_t(c.orderAfter)) << c.what;
    EXPECT_EQ(Turned("P2"), c.turnedAfter) << c.what;
    EXPECT_EQ((p->GetPageFlags() & kPageSheetMark) != 0, c.markAfter) << c.what;
  }
}

TEST_F(PageEditTest, CommonAttributes) {
  Build("J1(a1 a2) P3 P4");
  Set("a1", 1, 0, 1, 0, false, 9);
  Set("a2", 2, 1, 1, 0, false, 9);
  Set("P3", 1, 0, 1, 0, false, 12);
  Set("P4", 1, 0, 1, 0, false, 9);
  struct Case {
    std::vector<std::string> items;
    int duplex, perSheet;
    uint32_t paper;
  } cases[] = {
      {{"a1", "P4"}, 0, 1, 9},
      {{"a1", "P3"}, 0, 1, 257},
      {{"J1"}, 5, -2, 9},  // a job stands for its pages
      {{}, 4, -1, 259},
      {{"P3", "J1"}, 5, -2, 257},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> keys;
    for (const std::string& n : c.items) keys.push_back(Key(n));
    int d = 0, t = 0;
    uint32_t s = 0;
    doc.GetCommonAttributes(&d, &t, &s, keys);
    EXPECT_EQ(d, c.duplex) << ::testing::PrintToString(c.items);
    EXPECT_EQ(t, c.perSheet) << ::testing::PrintToString(c.items);
    EXPECT_EQ(s, c.paper) << ::testing::PrintToString(c.items);
  }
}

TEST_F(PageEditTest, NodeAttributes) {
  Build("J1(a1) P2");
  Set("a1", 2, 1, 2, 0, false, 12);
  PageAttributes a{7, 7, 7, 7, 7};
  EXPECT_EQ(doc.GetNodeAttributes(&a, Key("J1"), Key("a1"), kMoveInJob), 0);
  EXPECT_EQ(a.Duplex, 1);
  EXPECT_EQ(a.PagesPerSheet, 2);
  EXPECT_EQ(a.PaperSize, 12);
  EXPECT_EQ(a.Orientation, 7);  // a page inside a job gives three values
  EXPECT_EQ(doc.GetNodeAttributes(&a, 0, Key("P2"), kMoveTopLevel), 0);
  EXPECT_EQ(a.Orientation, 1);
  EXPECT_EQ(doc.GetNodeAttributes(&a, Key("J1"), 999, kMoveInJob), -1);
  EXPECT_EQ(doc.GetNodeAttributes(&a, 0, 999, kMoveTopLevel), -1);
  EXPECT_EQ(doc.GetNodeAttributes(nullptr, 0, Key("P2"), kMoveTopLevel), 0);
}

TEST_F(PageEditTest, NeighbourSettings) {
  Build("P1 P2");
  // Variant A, the neighbour ends its sheet: P2 keeps its own orientation
  // and takes the sheet's values.
  Set("P1", 1, 1, 2, 0, false, 12);
  Set("P2", 2, 0, 2, 0, true);
  doc.AdoptNeighbourSettings(0, Page("P1"), Page("P2"));
  EXPECT_EQ(Page("P2")->GetOrientation(), 1u);
  EXPECT_FALSE(Turned("P2"));
  EXPECT_EQ(Page("P2")->GetPagesPerSheet(), 1u);
  EXPECT_EQ(Page("P2")->GetDuplex(), 1u);
  EXPECT_EQ(Page("P2")->GetPaperSize(), 12u);
  EXPECT_EQ(Page("P2")->GetPageFlags() & (kPageLinked | kPageSheetMark), 0u);
  // Variant B on a linked two-up neighbour: the page joins it, turned.
  Set("P1", 2, 1, 2, kPageLinked | 0x10);
  Set("P2", 1, 0, 1, 0);
  doc.AdoptNeighbourSettings(kAdoptLinked, Page("P1"), Page("P2"));
  EXPECT_EQ(Page("P2")->GetPagesPerSheet(), 2u);
  EXPECT_EQ(Page("P2")->GetOrientation(), 2u);
  EXPECT_TRUE(Turned("P2"));
  EXPECT_EQ(Page("P2")->GetPageFlags() & (kPageLinked | kPageSheetMark), kPageLinked | kPageSheetMark);
  // Another colour mode: nothing.
  JobSettings mono = Page("P1")->GetSettings();
  mono.colorMode = 1;
  Page("P1")->SetSettings(mono);
  Set("P2", 4, 0, 1, 0);
  doc.AdoptNeighbourSettings(kAdoptLinked, Page("P1"), Page("P2"));
  EXPECT_EQ(Page("P2")->GetPagesPerSheet(), 4u);
}

TEST_F(PageEditTest, Drops) {
  struct Case {
    const char* what;
    std::string start, target;
    std::vector<std::string> dragged;
    uint32_t flags;
    int result;
    std::string after;
  } cases[] = {
      {"the first node onto the root ends the drop", "J1(a1) P2 P3", "root", {"J1", "P3"}, 1, -1, "J1(a1) P2 P3"},
      {"a later node onto the root goes first", "J1(a1) P2 P3", "root", {"P3"}, 1, 0, "P3 J1(a1) P2"},
      {"a job with some of its pages moves the job", "J1(a1 a2) P2 P3", "P3", {"J1", "a2"}, 1, 0, "P2 P3 J1(a1 a2)"},
      {"three pages keep their order", "J1(a1 a2 a3 a4) P2", "a4", {"a1", "a2", "a3"}, 1, 0, "J1(a4 a1 a2 a3) P2"},
      {"a page onto its own job goes first", "J1(a1 a2 a3) P2", "J1", {"a3"}, 1, 0, "J1(a3 a1 a2) P2"},
      {"a page onto the root becomes the first node", "J1(a1 a2) P2", "root", {"a2"}, 1, 0, "a2 J1(a1) P2"},
      {"a page behind a top-level node", "J1(a1 a2) P2 P3", "P2", {"a1"}, 1, 0, "J1(a2) P2 a1 P3"},
      {"a page node onto an expanded job goes first", "J1(a1 a2) P2", "J1", {"P2"}, 1, 0, "J1(P2 a1 a2)"},
      {"a page node behind a page of a job", "J1(a1 a2) P2", "a1", {"P2"}, 1, 0, "J1(a1 P2 a2)"},
      {"a page into another job", "J1(a1 a2) J2(b1)", "b1", {"a1"}, 1, 0, "J1(a2) J2(b1 a1)"},
      {"a page onto another expanded job", "J1(a1 a2) J2(b1)", "J2", {"a2"}, 1, 0, "J1(a1) J2(a2 b1)"},
      {"a job onto a page of another job", "J1(a1 a2) J2(b1 b2)", "a1", {"J2"}, 1, 0, "J1(a1 b1 b2 a2)"},
      {"a node behind a node", "P1 P2 P3", "P3", {"P1"}, 1, 0, "P2 P3 P1"},
      {"onto a dragged item", "P1 P2 P3", "P2", {"P1", "P2"}, 1, kDropRefused, "P1 P2 P3"},
      {"onto a page of a dragged job", "J1(a1 a2) P2", "a1", {"J1"}, 1, kDropRefused, "J1(a1 a2) P2"},
      {"only the root dragged", "P1 P2", "P2", {"root"}, 1, kDropRefused, "P1 P2"},
      {"nothing dragged", "P1 P2", "P2", {}, 1, -1, "P1 P2"},
  };
  for (const Case& c : cases) {
    Rebuild(c.start);
    EXPECT_EQ(Drop(c.target, c.dragged, c.flags), c.result) << c.what;
    EXPECT_EQ(Model(), c.after) << c.what;
    EXPECT_EQ(Tree(), Model()) << c.what;
    EXPECT_EQ(COrleskDoc::CountPages(doc.GetCombinedJob()), doc.GetCombinedJob()->GetPageCount()) << c.what;
    EXPECT_EQ(doc.GetCombinedJob()->IsModified(), c.result == 0) << c.what;
    if (c.result != 0) continue;
    for (const std::string& d : c.dragged) {
      if (Node(d) && d != "a2") {
        EXPECT_TRUE(Node(d)->GetFlags() & kNodeReselect) << c.what << " " << d;
      }
    }
  }
}

TEST_F(PageEditTest, PagesLeavingAJobMarkItForSeparation) {
  Build("J1(a1 a2 a3) J2(b1) P3");
  EXPECT_EQ(Drop("P3", {"a2"}), 0);
  EXPECT_TRUE(Node("J1")->GetFlags() & kNodeReceivedDrop);
  EXPECT_FALSE(Node("J2")->GetFlags() & kNodeReceivedDrop);
  EXPECT_EQ(Drop("b1", {"a1"}), 0);
  EXPECT_TRUE(Node("J2")->GetFlags() & kNodeReceivedDrop);
  EXPECT_EQ(Model(), "J1(a3) J2(b1 a1) P3 a2");
  EXPECT_EQ(static_cast<CJobData*>(Node("J1"))->GetPageCount(), 1u);
  EXPECT_EQ(static_cast<CJobData*>(Node("J2"))->GetPageCount(), 2u);
}

TEST_F(PageEditTest, DropBehindTheEndOfAJob) {
  struct Case {
    const char* what;
    int paperOfA2;  // the dragged page
    std::string after;
  } cases[] = {
      // The page after the target page belongs to the dragged page's job and
      // the page matches the target: first in its own job.
      {"matching", 9, "J1(b1) J2(a2 a1)"},
      // Not matching: a top-level page node right behind the target's job.
      {"not matching", 12, "J1(b1) a2 J2(a1)"},
  };
  for (const Case& c : cases) {
    Rebuild("J1(b1) J2(a1 a2)");
    Set("a2", 1, 0, 1, 0, false, uint32_t(c.paperOfA2));
    EXPECT_EQ(Drop("b1", {"a2"}, 1 | kDropAdopt), 0) << c.what;
    EXPECT_EQ(Model(), c.after) << c.what;
    EXPECT_EQ(Tree(), Model()) << c.what;
    EXPECT_FALSE(Node("J1")->GetFlags() & kNodeReceivedDrop) << c.what;
  }
  // Without flag 0x2 the page goes into the target's job.
  Rebuild("J1(b1) J2(a1 a2)");
  EXPECT_EQ(Drop("b1", {"a2"}, 1), 0);
  EXPECT_EQ(Model(), "J1(b1 a2) J2(a1)");
}

}  // namespace
}  // namespace zv::arr::test

namespace zv::arr::test {
namespace {

// With drop flag 0x2 a moved page takes the sheet settings of the page it
// lands behind (the neighbour's sheet goes on: its orientation too).
TEST_F(PageEditTest, DroppedPageAdoptsItsNeighbour) {
  Build("P1 P2 P3");
  Set("P3", 2, 1, 2, 0, false, 12);
  Set("P1", 1, 0, 1, kPageLinked | kPageSheetMark);
  EXPECT_EQ(Drop("P3", {"P1"}, 1 | kDropAdopt), 0);
  EXPECT_EQ(Model(), "P2 P3 P1");
  CPageData* p = Page("P1");
  EXPECT_EQ(p->GetPagesPerSheet(), 2u);
  EXPECT_EQ(p->GetDuplex(), 1u);
  EXPECT_EQ(p->GetPaperSize(), 12u);
  EXPECT_EQ(p->GetOrientation(), 2u);
  EXPECT_TRUE(Turned("P1"));
  EXPECT_EQ(p->GetPageFlags() & (kPageLinked | kPageSheetMark), 0u);
  // Without the flag the page keeps its own settings.
  Rebuild("P1 P2 P3");
  Set("P3", 2, 1, 2, 0, false, 12);
  EXPECT_EQ(Drop("P3", {"P1"}, 1), 0);
  EXPECT_EQ(Page("P1")->GetPaperSize(), 9u);
  EXPECT_EQ(Page("P1")->GetPagesPerSheet(), 1u);
}

}  // namespace
}  // namespace zv::arr::test
