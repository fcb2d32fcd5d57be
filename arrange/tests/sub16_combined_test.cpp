// The combined job: list operations with their codes and counters, the
// flattened page walk and the sheet walks, the four-up order and the duplex
// questions.
#include <gtest/gtest.h>

#include <vector>

#include "arrange/engine/combined_job.h"

namespace zv::arr {
namespace {

// Nodes made with a key (jobs get `pages` pages keyed key*10+1...).
CJobData* Job(uint64_t key, int pages = 0, uint32_t pps = 1) {
  auto* j = new CJobData(nullptr, nullptr);
  j->SetKey(key);
  j->SetPagesPerSheet(pps);
  for (int i = 1; i <= pages; ++i) {
    auto* p = new CPageData;
    p->SetKey(key * 10 + i);
    p->SetNumber(i);
    p->SetPagesPerSheet(pps);
    j->LinkPageAtFront(p);
  }
  // LinkPageAtFront reverses: put them back in order.
  CPageData* prev = nullptr;
  for (CPageData* p = j->GetFirstPage(); p;) {
    CPageData* next = CJobData::Next(p);
    p->SetNext(prev);
    prev = p;
    p = next;
  }
  j->SetFirstPage(prev);
  return j;
}
CPageData* Page(uint64_t key, uint32_t pps = 1, uint32_t position = 0) {
  auto* p = new CPageData;
  p->SetKey(key);
  p->SetPagesPerSheet(pps);
  p->SetPageFlags(position << kPagePositionShift);
  return p;
}

std::string TopKeys(const CCombinedJob& c) {
  std::string s;
  for (COrleskData* n = c.GetFirstNode(); n; n = n->GetNext()) s += std::to_string(n->GetKey()) + ",";
  return s;
}
std::string PageKeys(const CCombinedJob& c) {
  std::string s;
  for (CPageData* p = c.GetFirstPage(); p; p = c.GetNextPage(p)) s += std::to_string(p->GetKey()) + ",";
  return s;
}

TEST(ArrCombined, InsertionsAndSerialCounters) {
  CCombinedJob c;
  EXPECT_EQ(c.InsertNode(kJobNode, Job(1), 0, true), 1);
  EXPECT_EQ(c.GetFirstNode()->GetKey(), 1u);
  c.DeleteNode(1);
  EXPECT_EQ(c.GetNodeCount(), 0);
  EXPECT_EQ(c.InsertNode(kPageNode, Page(2), 0, false), 2);  // the serial never goes back
  EXPECT_EQ(c.InsertNode(kPageNode, Page(3), 2, false), 3);
  EXPECT_EQ(c.InsertNode(kPageNode, Page(4), 2, false), 4);   // behind 2
  EXPECT_EQ(c.InsertNode(kPageNode, Page(5), 2, true), 5);    // the end flag wins
  EXPECT_EQ(c.InsertNode(kPageNode, Page(6), 999, false), 6); // unknown key: the end
  EXPECT_EQ(TopKeys(c), "2,4,3,5,6,");
  EXPECT_EQ(c.InsertNode(kPageNode, nullptr, 0, false), -3);
  EXPECT_EQ(c.InsertNodeAfterKey(nullptr, 0), -1);
  CJobData* job = Job(7);
  EXPECT_EQ(c.InsertNodeAfterKey(job, 2), 7);
  EXPECT_EQ(job->GetType(), kPageNode);  // a job node turned into a page node
  job->SetType(kJobNode);
  EXPECT_EQ(c.GetNodeCount(), 6);
  EXPECT_EQ(c.GetSerial(), 7u);

  // LinkNodeAtFront raises the node count only, LinkNodeAfter both.
  ASSERT_EQ(c.UnlinkNode(7), 0);
  EXPECT_EQ(c.GetNodeCount(), 5);
  EXPECT_EQ(c.UnlinkNode(7), -6);
  EXPECT_EQ(c.LinkNodeAtFront(job), 0);
  EXPECT_EQ(c.GetNodeCount(), 6);
  EXPECT_EQ(c.GetSerial(), 7u);
  CPageData* eight = Page(8);
  EXPECT_EQ(c.LinkNodeAfter(eight, 999), -7);
  EXPECT_EQ(c.LinkNodeAfter(nullptr, 7), -7);
  EXPECT_EQ(c.LinkNodeAfter(eight, 7), 0);
  EXPECT_EQ(c.GetNodeCount(), 7);
  EXPECT_EQ(c.GetSerial(), 8u);
  EXPECT_EQ(TopKeys(c), "7,8,2,4,3,5,6,");

  // Moves.
  COrleskData* five = c.FindNode(5);
  COrleskData* three = c.FindNode(3);
  EXPECT_EQ(c.MoveNode(7, three, five), 0);
  EXPECT_EQ(TopKeys(c), "7,5,8,2,4,3,6,");
  EXPECT_EQ(c.MoveNode(999, c.FindNode(7), five), -5);
  EXPECT_EQ(c.MoveNode(5, c.FindNode(7), five), -5);  // its own key is no target
  EXPECT_EQ(TopKeys(c), "7,5,8,2,4,3,6,");
  EXPECT_EQ(c.MoveNode(6, c.FindNode(7), c.FindNode(7)), 0);  // the head
  EXPECT_EQ(TopKeys(c), "5,8,2,4,3,6,7,");
  EXPECT_EQ(c.MoveNodeToFront(c.FindNode(6), c.FindNode(7)), 0);
  EXPECT_EQ(TopKeys(c), "7,5,8,2,4,3,6,");
  EXPECT_EQ(c.MoveNodeToFront(c.FindNode(7), c.FindNode(7)), -3);
  EXPECT_EQ(c.GetNextTopNode(nullptr), c.FindNode(7));
  EXPECT_EQ(c.GetNextTopNode(c.FindNode(6)), nullptr);
  CPageData outside;
  EXPECT_EQ(c.GetNextTopNode(&outside), nullptr);

  // Names.
  struct Name {
    std::u16string in;
    bool cut;
    std::u16string out;
  } names[] = {{u"abc.zcj", true, u"abc"}, {u"abc", true, u"abc"}, {u".zcj", true, u""},
               {u"abc.zcj", false, u"abc.zcj"}, {u"ab.cdef", true, u"ab.cdef"}};
  for (const Name& n : names) {
    CCombinedJob named;
    named.SetName(n.in, n.cut);
    EXPECT_EQ(named.GetName(), n.out);
    EXPECT_TRUE(named.IsModified());
  }
}

TEST(ArrCombined, PageWalksAndDeepSearch) {
  CCombinedJob c;
  c.InsertNode(kJobNode, Job(1, 2), 0, true);   // pages 11, 12
  c.InsertNode(kPageNode, Page(2), 0, true);
  c.InsertNode(kJobNode, Job(3, 0), 0, true);   // no pages
  c.InsertNode(kJobNode, Job(4, 1), 0, true);   // page 41
  static_cast<CJobData*>(c.FindNode(1))->SetPageCount(2);
  static_cast<CJobData*>(c.FindNode(4))->SetPageCount(1);
  EXPECT_EQ(c.GetPageCount(), 4);
  // The walk stops at a job without pages after a page node.
  EXPECT_EQ(PageKeys(c), "11,12,2,");
  EXPECT_EQ(c.GetNextPage(static_cast<CPageData*>(c.FindNodeDeep(12)))->GetKey(), 2u);
  EXPECT_EQ(c.GetPrevPage(c.FindNodeDeep(41))->GetKey(), 2u);
  EXPECT_EQ(c.GetPrevPage(c.FindNodeDeep(11)), nullptr);
  CPageData outside;
  EXPECT_EQ(c.GetPrevPage(&outside), nullptr);
  EXPECT_EQ(c.FindOwnerJob(static_cast<CPageData*>(c.FindNodeDeep(12))), c.FindNode(1));
  EXPECT_EQ(c.FindOwnerJob(static_cast<CPageData*>(c.FindNode(2))), nullptr);
  EXPECT_TRUE(c.ContainsNode(c.FindNodeDeep(41)));
  EXPECT_FALSE(c.ContainsNode(&outside));
  EXPECT_EQ(c.FindNodeDeep(999), nullptr);
  EXPECT_EQ(c.FindNode(11), nullptr);  // pages are not top-level
  // A job's last page whose next node is a job without pages: null.
  CCombinedJob d;
  d.InsertNode(kJobNode, Job(1, 1), 0, true);
  d.InsertNode(kJobNode, Job(2, 0), 0, true);
  EXPECT_EQ(d.GetNextPage(d.GetFirstPage()), nullptr);

  // Flags over every page.
  c.FindNodeDeep(12)->SetFlags(kNodeReselect | kNodeExpanded);
  c.FindNode(2)->SetFlags(kNodeReselect);
  c.ClearPageFlag2();
  EXPECT_EQ(c.FindNodeDeep(12)->GetFlags(), kNodeExpanded);
  EXPECT_EQ(c.FindNode(2)->GetFlags(), 0u);
}

TEST(ArrCombined, SheetWalks) {
  // Two-up sheets from positions: [11 12] [13] [2 41] with a lone page 5.
  CCombinedJob c;
  CJobData* j = Job(1, 3, 2);
  int pos[] = {0, 1, 0};
  int i = 0;
  for (CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p)) p->SetPageFlags(pos[i++] << kPagePositionShift);
  c.InsertNode(kJobNode, j, 0, true);
  c.InsertNode(kPageNode, Page(2, 2, 1), 0, true);
  c.InsertNode(kPageNode, Page(5, 1, 0), 0, true);
  auto key = [&](CPageData* p) { return p ? static_cast<int>(p->GetKey()) : 0; };
  auto page = [&](uint64_t k) { return static_cast<CPageData*>(c.FindNodeDeep(k)); };
  struct Case {
    uint64_t page;
    int lead, last, prevLast, nextFirst;
  } cases[] = {
      {11, 11, 12, 0, 13},
      {12, 11, 12, 0, 13},
      // 13 starts a sheet of position 0 followed by page 2 of position 1:
      // page 2 is the sheet's last (position 1 of two).
      {13, 13, 2, 12, 5},
      {2, 13, 2, 12, 5},
      {5, 5, 5, 2, 0},
  };
  for (const Case& t : cases) {
    EXPECT_EQ(key(c.GetSheetLeadPage(page(t.page))), t.lead) << t.page;
    EXPECT_EQ(key(c.GetSheetLastPage(page(t.page))), t.last) << t.page;
    EXPECT_EQ(key(c.GetPrevSheetLastPage(page(t.page))), t.prevLast) << t.page;
    EXPECT_EQ(key(c.GetNextSheetFirstPage(page(t.page))), t.nextFirst) << t.page;
  }
  // A walk back that runs off the start: no lead.
  CCombinedJob d;
  d.InsertNode(kPageNode, Page(1, 4, 2), 0, true);
  EXPECT_EQ(d.GetSheetLeadPage(static_cast<CPageData*>(d.GetFirstNode())), nullptr);
}

TEST(ArrCombined, FourPageOrderAndDuplex) {
  CCombinedJob c;
  c.InsertNode(kJobNode, Job(1, 2, 4), 0, true);
  c.InsertNode(kPageNode, Page(2, 4), 0, true);
  c.InsertNode(kPageNode, Page(3, 1), 0, true);
  EXPECT_TRUE(c.HasFourUpPage());
  EXPECT_TRUE(c.SetFourPageOrder(2));
  EXPECT_EQ(static_cast<CJobData*>(c.FindNode(1))->GetFourPageOrder(), 2u);
  EXPECT_EQ(static_cast<CPageData*>(c.FindNodeDeep(12))->GetLayoutOrder(), 2u);
  EXPECT_EQ(static_cast<CPageData*>(c.FindNode(3))->GetLayoutOrder(), 4u);  // one-up untouched
  EXPECT_FALSE(c.SetFourPageOrder(2));
  EXPECT_TRUE(c.SetFourPageOrder(1));  // 1 stores 0
  EXPECT_EQ(c.GetFourPageOrderValue(), 0u);
  EXPECT_EQ(static_cast<CPageData*>(c.FindNode(2))->GetLayoutOrder(), 0u);

  EXPECT_FALSE(c.HasDuplexPage());
  EXPECT_FALSE(c.HasMixedDuplex());
  static_cast<CPageData*>(c.FindNode(3))->SetDuplex(2);
  EXPECT_TRUE(c.HasDuplexPage());
  EXPECT_TRUE(c.HasMixedDuplex());
  CCombinedJob one;
  one.InsertNode(kPageNode, Page(1, 1), 0, true);
  EXPECT_FALSE(one.HasFourUpPage());
  EXPECT_FALSE(one.SetFourPageOrder(2));
}

}  // namespace
}  // namespace zv::arr
