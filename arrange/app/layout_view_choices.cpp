// The layout view's three setting choices on the frame's toolbar (32782
// duplex, 32783 pages per sheet, 32784 paper): the chosen value goes into
// the view's sheet settings and from there, through the document, to every
// selected item; a job whose pages are then only partly selected is
// separated, and the sheets are assembled again.
#include <vector>

#include "arrange/app/command_scope.h"
#include "arrange/app/layout_view.h"
#include "arrange/app/main_frame.h"

namespace zv::arr {

namespace {

constexpr UINT kDuplexChoice = 32782, kPerSheetChoice = 32783, kPaperChoice = 32784;
constexpr uint32_t kMask32807 = 0x2000;

}  // namespace

void COrleskView2::OnChoiceChanged(UINT id) {
  if (id != kDuplexChoice && id != kPerSheetChoice && id != kPaperChoice) return;
  CWaitCursor wait(&waitCursor_);
  DelayDraw hold(tree_.Hwnd(), false);
  CCombinedJob* combined = doc_ ? doc_->GetCombinedJob() : nullptr;
  if (!doc_ || !frame_ || !tree_.Hwnd()) return;
  if (id == kPerSheetChoice && !combined) return;
  const int v = id == kDuplexChoice ? frame_->GetFirstComboData()
                : id == kPerSheetChoice ? frame_->GetSecondComboData()
                                        : frame_->GetThirdComboData();
  int32_t duplex = 4, perSheet = -1, paper = 259;
  GetCommonSettings(&duplex, &perSheet, &paper);
  const int32_t common = id == kDuplexChoice ? duplex : id == kPerSheetChoice ? perSheet : paper;
  if (v == common) return;
  if (v == -1) {
    UpdateSettingChoices();
    return;
  }
  uint32_t apply = 0;
  std::vector<HTREEITEM> items;
  tree_.GetSelectedItems(&items);
  switch (id) {
    case kDuplexChoice:
      sheet_.duplex = v;
      apply = kAttrDuplex;
      break;
    case kPerSheetChoice:
      if (v == 1 || v == 2) {
        sheet_.pagesPerSheet = v;
        sheet_.layoutOrder = sheet_.orientation == 1 ? 4 : 6;
      } else if (v == 4) {
        sheet_.pagesPerSheet = 4;
        sheet_.layoutOrder = int32_t(combined->GetFourPageOrderValue());
      }
      apply = kAttrPagesPerSheet;
      break;
    default:
      sheet_.paperSize = v;
      // The paper's template page: the page before the first selected item.
      if (!items.empty()) doc_->LoadReferencePage(KeyOf(items.front()));
      apply = kAttrPaperSize;
      break;
  }
  const PageAttributes attrs{sheet_.duplex, sheet_.pagesPerSheet, sheet_.layoutOrder, sheet_.orientation,
                             sheet_.paperSize};
  for (HTREEITEM i : items) {
    if (i == root_) continue;
    if (IsTopLevelItem(i))
      doc_->ApplyAttributes(0, KeyOf(i), attrs, &tree_, kMoveTopLevel | apply);
    else
      doc_->ApplyAttributes(KeyOf(tree_.GetParentItem(i)), KeyOf(i), attrs, &tree_, kMoveInJob | apply);
  }
  doc_->SplitPartlySelectedJobs(&tree_);
  if (id == kPerSheetChoice)
    frame_->SetUIFlags(int(doc_->GetCommandMask(&tree_) | (sheet_.pagesPerSheet >= 2 ? kMask32807 : 0)));
  if (combined) combined->SetModified(true);
  RebuildSheetList();
  UpdateSettingChoices();
}

}  // namespace zv::arr
