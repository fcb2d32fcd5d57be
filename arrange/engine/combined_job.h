// The combined job the user builds: an ordered list of top-level nodes, each
// a whole job (CJobData with its pages) or a single page (CPageData), with a
// name, a modified mark, the tree root and the order used for four pages to
// a sheet; a flattened walk over all pages (a page node stands for itself, a
// job node for its pages) and the sheet walks of N-up layout. It owns its
// nodes. List operations: 0 success; -1, -3 bad arguments; -5 target not
// found; -6 node not found; -7 bad argument or target not found.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "arrange/engine/job_data.h"
#include "arrange/engine/page_data.h"

namespace zv::arr {

class CDrvUIDll;

class CCombinedJob {
 public:
  // The name is UI text 10016 of the library (empty without one).
  explicit CCombinedJob(const CDrvUIDll* ui = nullptr);
  virtual ~CCombinedJob();
  CCombinedJob(const CCombinedJob&) = delete;
  CCombinedJob& operator=(const CCombinedJob&) = delete;

  int InsertNode(uint32_t type, COrleskData* node, uint64_t key, bool toEnd);
  int InsertNodeAfterKey(COrleskData* node, uint64_t key);
  void DeleteNode(uint64_t key);
  COrleskData* FindNode(uint64_t key) const;
  COrleskData* FindNodeDeep(uint64_t key) const;
  bool ContainsNode(const COrleskData* node) const;
  COrleskData* GetFirstNode() const { return first_; }
  // The head of the list for a caller that relinks its nodes in place (the
  // document's moves); the nodes and their count stay the same.
  void SetFirstNode(COrleskData* node) { first_ = node; }
  int GetNodeCount() const { return nodeCount_; }
  uint32_t GetSerial() const { return serial_; }
  void SetTreeRoot(uint64_t root) { treeRoot_ = root; }
  uint64_t GetTreeRoot() const { return treeRoot_; }
  COrleskData* GetNextTopNode(const COrleskData* node) const;
  int MoveNode(uint64_t key, COrleskData* before, COrleskData* node);
  int MoveNodeToFront(COrleskData* before, COrleskData* node);
  int UnlinkNode(uint64_t key);
  int LinkNodeAfter(COrleskData* node, uint64_t key);
  int LinkNodeAtFront(COrleskData* node);
  void SetName(const std::u16string& name, bool cutExtension);
  const std::u16string& GetName() const { return name_; }
  bool IsModified() const { return modified_ != 0; }
  void SetModified(bool m) { modified_ = m ? 1 : 0; }
  uint32_t GetFourPageOrderValue() const { return fourPageOrder_; }

  // Page and sheet walks over the flattened page order.
  CPageData* GetFirstPage() const;
  CPageData* GetNextPage(const CPageData* page) const;
  CPageData* GetPrevPage(const COrleskData* node) const;
  int GetPageCount() const;
  CJobData* FindOwnerJob(const CPageData* page) const;
  CPageData* GetSheetLeadPage(const CPageData* page) const;
  CPageData* GetSheetLastPage(const CPageData* page) const;
  CPageData* GetPrevSheetLastPage(const CPageData* page) const;
  CPageData* GetNextSheetFirstPage(const CPageData* page) const;
  bool SetFourPageOrder(uint32_t order);
  bool HasFourUpPage() const;
  void ClearPageFlag2();
  bool HasMixedDuplex() const;
  bool HasDuplexPage() const;

 private:
  // Whether the test holds for some page (in jobs and at the top level).
  bool AnyPage(const std::function<bool(const CPageData&)>& test) const;
  COrleskData* FindTop(uint64_t key, const COrleskData* except = nullptr) const;
  void LinkBehind(COrleskData* target, COrleskData* node);
  void LinkAtEnd(COrleskData* node);
  void UnlinkTop(COrleskData* before, COrleskData* node);
  // The first page a top-level node stands for (null for a job without pages).
  static CPageData* FirstPageOf(COrleskData* node);

  std::u16string name_;
  int nodeCount_ = 0;
  uint32_t serial_ = 0;
  uint64_t treeRoot_ = 0;
  COrleskData* first_ = nullptr;
  int modified_ = 0;
  uint32_t fourPageOrder_ = 0;
};

}  // namespace zv::arr
