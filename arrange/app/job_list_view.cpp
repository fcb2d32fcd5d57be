/*
 * Runs the view that holds the list of pooled jobs, the page preview with its navigation buttons,
 * and the tree of the combined job. CreateIn has to come first, since it attaches the controls
 * that OnInitialUpdate then fills; after that, timer ticks drive the intake, and commands,
 * notifications and drags arrive through OnFormMessage. List clicks and the navigation buttons
 * both end in ShowPreviewPage and share the current job, page number, page count and bitmap path,
 * which WM_DRAWITEM reads again on a repaint. List rows carry raw pointers to the pool's nodes and
 * jobs remember their row, so the list has to be refilled whenever the pool changes.
 */
#include "arrange/app/job_list_view.h"

#include <algorithm>
#include <cstdio>

#include "arrange/app/main_frame.h"
#include "arrange/app/command_scope.h"
#include "arrange/app/print_dlg.h"
#include "arrange/app/program_icons.h"
#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/page_prep.h"
#include "arrange/engine/page_preview.h"
#include "arrange/engine/paper_names.h"
#include "arrange/engine/preview_dib.h"
#include "arrange/engine/work_files.h"
#include "platform/gdi/dibits.h"
#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "platform/spool/docprops.h"
#include "platform/spool/printerui.h"
#include "platform/gdi/icon.h"
#include "platform/gdi/imagelist.h"
#include "platform/window/controls.h"
#include "platform/window/cursor.h"
#include "platform/window/listview.h"
#include "platform/window/dialog.h"
#include "platform/window/timer.h"

namespace zv::arr {

namespace {

// A COLORREF is 0x00BBGGRR; this value reads the same in RGB order, with red and blue 204 and
// green 102.
constexpr COLORREF kViewMaskColour = 0xCC66CC;
constexpr UINT kSetRedraw = 0x000B;  // WM_SETREDRAW
// The two offsets hold only for a DEVMODE of exactly this size, so the size is checked before
// either is used.
constexpr size_t kPrintDevmodeSize = 7000, kPrintFlagWord = 2316, kPrintBlock = 2208;
constexpr UINT kViewIconStatus = 145, kViewIconPageMarks = 144;
constexpr UINT kViewTextReady = 10012, kViewTextPrinting = 10014, kViewTextPage = 10109;
constexpr int kContextMaskStart = 1279;
constexpr int kFrameWidth = 820, kFrameHeight = 700, kSmallWidth = 800, kSmallHeight = 600;
// Kept in left-to-right order, because FocusAfterDisabled searches this array forwards and then
// backwards for the next enabled button.
constexpr UINT kNavigation[] = {kPreviewFirst, kPreviewPrevious, kPreviewNext, kPreviewLast};

HINSTANCE Module() { return GetModuleHandleW(nullptr); }

// The images of the bitmaps, their edge of the transparent colour masked.
HIMAGELIST MakeImages(int cx, int cy, std::initializer_list<UINT> bitmaps) {
  HIMAGELIST list = ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, int(bitmaps.size()), 1);
  if (!list) return nullptr;
  for (UINT id : bitmaps) {
    if (HBITMAP b = ProgramBitmap(id)) ImageList_AddMasked(list, b, kViewMaskColour);
  }
  return list;
}

// SetReady uses this to drop double clicks on the view's command buttons; the navigation buttons
// are not in the set.
bool IsButtonId(UINT id) {
  for (UINT b : {kAddButton, kDeleteButton, kListSwitch, kLayoutSwitch, kPrintButton, kKeepButton, kTakeBackButton})
    if (id == b) return true;
  return false;
}

}  // namespace

// Gives the one paper size shared by the pages of the job, or 257 when they differ. Sizes 8, 8
// give 8; sizes 9, 9, 8 give 257. A null job or one without pages gives 9. Jobs inside the
// combined job are walked page by page, while another node counts as a page itself.
uint32_t CommonPaperSize(const CCombinedJob* job) {
  if (!job) return 9;
  bool any = false;
  uint32_t code = 9;
  auto take = [&](const CPageData* p) {
    // A separate flag is needed because code already starts at 9: without it, a job with a single
    // page of size 8 would compare unequal to 9 and be reported as mixed.
    if (!any) {
      code = p->GetPaperSize();
      any = true;
    } else if (p->GetPaperSize() != code) {
      code = 257;
    }
  };
  // Once the code is 257 no later page can change the answer, so both loops stop there.
  for (const COrleskData* n = job->GetFirstNode(); n && code != 257; n = n->GetNext()) {
    if (n->GetType() == kJobNode) {
      for (const CPageData* p = static_cast<const CJobData*>(n)->GetFirstPage(); p && code != 257;
           p = CJobData::Next(p))
        take(p);
    } else {
      take(static_cast<const CPageData*>(n));
    }
  }
  return code;
}

// Gives the factor that fits a w by h bitmap into a W by H area, keeps its proportions and leaves
// a tenth of the limiting side free. For 1000 x 2000 in 400 x 500 the ratios are 0.4 and 0.25, so
// the result is 0.25 * 0.9 = 0.225. An empty side on either gives 0, which DrawPreview takes as
// nothing to draw. Small bitmaps are enlarged, as the factor is not capped at 1.
double PreviewScale(int w, int h, int W, int H) {
  if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return 0;
  const double s = std::min(double(W) / w, double(H) / h);
  return s * 0.9;
}

// Numbers of four digits or more are replaced by dashes: page 3 of 12 gives "3 / 12", page 7 of
// 1200 gives "7 / ---", and page 1000 of 1200 gives "--- / ---". A count of zero or less means no
// preview and gives "- / -".
std::u16string PreviewPositionText(int page, int count) {
  char text[32];
  if (count <= 0)
    std::snprintf(text, sizeof text, "- / -");
  else if (count < 1000)
    std::snprintf(text, sizeof text, "%d / %d", page, count);
  else if (page < 1000)
    std::snprintf(text, sizeof text, "%d / ---", page);
  else
    std::snprintf(text, sizeof text, "--- / ---");
  return MbToU16(text);
}

COrleskView1::COrleskView1(const ArrangerContext& app, COrleskDoc* document, CMainFrame* frame, IntakeStore* store,
                           const bool* running)
    : COrleskViewBase(app, document), doc_(document), frame_(frame), store_(store), running_(running) {}

COrleskView1::~COrleskView1() {
  // The window may never have been created or may already be gone, so the timer is stopped only on
  // a handle that is still a window.
  if (Hwnd() && IsWindow(Hwnd())) KillTimer(Hwnd(), kIntakeTimer);
  buttons_.clear();
  if (listImages_) ImageList_Destroy(listImages_);
  if (treeImages_) ImageList_Destroy(treeImages_);
  if (listDragImage_) ImageList_Destroy(listDragImage_);
}

std::u16string COrleskView1::Text(UINT id) const { return app_.ui ? app_.ui->GetString(id) : std::u16string(); }

bool COrleskView1::CreateIn(HWND frame) {
  if (!Create(frame, RECT{}, 59648, WS_CHILD | WS_VISIBLE)) return false;
  const HWND h = Hwnd();
  list_ = GetDlgItem(h, kJobList);
  if (HWND tree = GetDlgItem(h, kJobTree)) tree_.Attach(tree);
  // The preview area is drawn by the view.
  if (HWND area = GetDlgItem(h, kPreviewArea))
    SetWindowLongPtrW(area, GWL_STYLE, (GetWindowLongPtrW(area, GWL_STYLE) & ~LONG_PTR(SS_TYPEMASK)) | SS_OWNERDRAW);
  // These four get the extended button class. OnInitialUpdate and PrintCommand later find them in
  // buttons_ by a dynamic_cast to that class, so a button that needs a picture from a resource has
  // to be wrapped here.
  for (int id : {kListSwitch, kLayoutSwitch, kPrintButton, kAddButton}) {
    if (HWND b = GetDlgItem(h, id)) {
      auto button = std::make_unique<COrleskButtonEx>(app_);
      button->Attach(b);
      buttons_.push_back(std::move(button));
    }
  }
  for (int id : {kDeleteButton, kKeepButton, kTakeBackButton, kPreviewFirst, kPreviewPrevious, kPreviewNext,
                 kPreviewLast}) {
    if (HWND b = GetDlgItem(h, id)) {
      auto button = std::make_unique<COrleskButton>(app_);
      button->Attach(b);
      buttons_.push_back(std::move(button));
    }
  }
  // Without a store or a job pool there is no intake, and PollJobStore then returns at once on
  // each tick. The page text is looked up once here and handed over.
  if (store_ && doc_ && doc_->GetJobPool())
    intake_ = std::make_unique<JobIntake>(*store_, static_cast<IntakeView&>(*this), *doc_->GetJobPool(), app_.duplexCapable != 0,
                                          Text(kViewTextPage));
  return true;
}

void COrleskView1::SizeFrame() {
  if (!frame_) return;
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  // Either side being too small selects the small size: a 1280 x 680 screen gets 800 x 600. That
  // case also moves the frame to the top left corner, while on larger screens SWP_NOMOVE keeps its
  // position.
  if (w < kFrameWidth || h < kFrameHeight)
    SetWindowPos(frame_->Hwnd(), nullptr, 0, 0, kSmallWidth, kSmallHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  else
    SetWindowPos(frame_->Hwnd(), nullptr, 0, 0, kFrameWidth, kFrameHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  frame_->RecalcLayout();
}

void COrleskView1::OnInitialUpdate() {
  const HWND h = Hwnd();
  if (!frame_ || !doc_ || !h) return;
  // If one of the navigation buttons is absent the view stays unset: no timer, no columns, and
  // initialised_ is not set, so SetReady does nothing either.
  for (UINT id : kNavigation)
    if (!GetDlgItem(h, int(id))) return;
  frame_->ShowLayoutControls(true);
  frame_->RecalcLayout();
  for (UINT id : kNavigation) EnableButton(int(id), false);
  SetTimer(h, kIntakeTimer, kIntakeMs, nullptr);
  previewJob_ = nullptr;
  previewPath_.clear();
  if (tree_.Hwnd()) {
    const LRESULT height = SendMessageW(tree_.Hwnd(), TVM_GETITEMHEIGHT, 0, 0);
    // The tree's rows are made 13 percent higher and the result is cut to a whole number: a height
    // of 16 becomes 18.
    SendMessageW(tree_.Hwnd(), TVM_SETITEMHEIGHT, WPARAM(int(double(height) * 1.13)), 0);
  }
  for (auto& b : buttons_) {
    auto* ex = dynamic_cast<COrleskButtonEx*>(b.get());
    if (!ex) continue;
    const int id = GetDlgCtrlID(ex->Hwnd());
    // The add button is also of the extended class but has no bitmap here; it yields 0 and is left
    // as it is.
    const UINT bitmap = id == kListSwitch ? 149 : id == kLayoutSwitch ? 150 : id == kPrintButton ? 152 : 0;
    if (bitmap) ex->SetBitmapsFromResources(Module(), bitmap, kViewMaskColour);
  }
  // The navigation buttons' icons.
  for (auto [id, icon] : {std::pair{kPreviewFirst, 140}, {kPreviewPrevious, 141}, {kPreviewNext, 142},
                          {kPreviewLast, 143}}) {
    HWND b = GetDlgItem(h, id);
    HICON picture = b ? ProgramIcon(UINT(icon)) : nullptr;
    if (!picture) continue;
    // A button shows the image from BM_SETIMAGE in place of its text only with an image style such
    // as BS_ICON, so the style is added before the icon is sent.
    SetWindowLongPtrW(b, GWL_STYLE, GetWindowLongPtrW(b, GWL_STYLE) | BS_ICON);
    // The program's icons are shared and stay: the one shown before is not
    // the view's to destroy.
    SendMessageW(b, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(picture));
  }
  // The order of the ids matters, since FillJobList picks images by index: 0 and 1 for a colour
  // job and its pages, 2 and 3 for the others. The list is made before FillJobList(true), which
  // hands it to the control again.
  listImages_ = MakeImages(32, 16, {132, 133, 153, 134});
  if (list_) {
    SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(listImages_));
    SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(listImages_));
  }
  FillJobList(true);
  treeImages_ = MakeImages(16, 16, {135, 136, 137, 154, 138});
  if (tree_.Hwnd()) {
    SendMessageW(tree_.Hwnd(), TVM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(treeImages_));
    BuildCombinedJobTree();
  }
  listDrag_ = treeKey_ = shiftDown_ = false;
  busy_ = 0;
  readyState_ = 0;
  contextMask_ = kContextMaskStart;
  frame_->SetUIFlags(int(doc_->GetContextCommandMask(GetTreeCtrl())));
  // The status line, once without comparing.
  if (!statusIcon_) statusIcon_ = ProgramIcon(kViewIconStatus);
  if (HWND icon = GetDlgItem(h, kStatusIcon)) SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(statusIcon_), 0);
  const std::u16string ready = Text(kViewTextReady);
  SetDlgItemTextW(h, kStatusText, ready.c_str());
  SizeFrame();
  // Both buttons wait for SetReady(1). As readyState_ was set to 0 above, that first call counts
  // as a change and enables them.
  EnableButton(kAddButton, false);
  EnableButton(kDeleteButton, false);
  UpdateArchiveButtons();
  // From here on SetReady takes effect; calls made before this point are ignored.
  initialised_ = 1;
  for (int id : {1047, 1048}) {
    HWND c = GetDlgItem(h, id);
    HICON marks = c ? ProgramIcon(kViewIconPageMarks) : nullptr;
    if (!marks) continue;
    SendMessageW(c, STM_SETICON, reinterpret_cast<WPARAM>(marks), 0);
  }
}

// ---- The intake ---------------------------------------------------------------

void COrleskView1::OnTimer() { PollJobStore(); }

void COrleskView1::PollJobStore() {
  if (!doc_ || !frame_ || !GetDlgItem(Hwnd(), kStatusText) || !intake_) return;
  intake_->PollJobStore();
}

// Writes the icon and text only when the text differs from the one on screen, so repeated calls
// with the same id cause no repaint. At most 511 characters are read back for the comparison.
void COrleskView1::ShowStatus(UINT id) {
  const std::u16string text = Text(id);
  WCHAR current[512] = {};
  GetDlgItemTextW(Hwnd(), kStatusText, current, 512);
  if (text == current) return;
  if (!statusIcon_) statusIcon_ = ProgramIcon(kViewIconStatus);
  if (HWND icon = GetDlgItem(Hwnd(), kStatusIcon))
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(statusIcon_), 0);
  SetDlgItemTextW(Hwnd(), kStatusText, text.c_str());
}

int COrleskView1::JobListCount() { return list_ ? int(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)) : 0; }

// The refill deletes each row and with it the selection, so the preview, which follows the
// selection, is reset too. The columns and their widths stay.
void COrleskView1::JobsAdded() {
  FillJobList(false);
  ResetPreview();
}

void COrleskView1::HookIdle() {
  if (frame_) frame_->SetStatusText(u"%s", doc_->PrinterName().c_str());
  doc_->ReadPortName();
}

// Emptying previewPath_ is what leaves the pane grey: ClearPreview only invalidates it, and the
// WM_DRAWITEM that follows draws whatever path is stored.
void COrleskView1::ResetPreview() {
  SetPositionText(PreviewPositionText(0, 0));
  previewPath_.clear();
  previewJob_ = nullptr;
  for (UINT id : kNavigation) EnableButton(int(id), false);
  ClearPreview();
}

// Switches the view between busy and ready; repeating the current state does nothing. On becoming
// ready it first empties the message queue, then sets the cursor and the add and delete buttons.
// Only 1 counts as ready for those two: a value of 2 would clear busy_ but still show the wait
// cursor and keep both buttons disabled.
void COrleskView1::SetReady(int ready, bool cursorChange) {
  if (initialised_ != 1 || ready == readyState_) return;
  // Stored before the messages are pumped, so that a nested SetReady with the same value, reached
  // from a dispatched message, returns at once instead of pumping again.
  readyState_ = ready;
  const bool wait = ready != 1;
  if (ready == 1) {
    ++drains_;
    MSG msg;
    // Keys and left clicks that queued up while the view was busy are thrown away, as they would
    // otherwise act on the buttons enabled below. Other messages, such as paint and timer, are
    // dispatched normally. The loop ends when the queue is empty or the running flag, if there is
    // one, goes false.
    while ((!running_ || *running_) && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_LBUTTONDOWN ||
          msg.message == WM_LBUTTONUP)
        continue;
      // Double clicks are dropped only on the view's own command buttons; one on the job list
      // still gets through.
      if (msg.message == WM_LBUTTONDBLCLK && msg.hwnd && GetParent(msg.hwnd) == Hwnd() &&
          IsButtonId(UINT(GetDlgCtrlID(msg.hwnd))))
        continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (cursorChange && !listDrag_ && waitCursor_ != wait) {
    waitCursor_ = wait;
    SetCursor(LoadCursorW(nullptr, wait ? IDC_WAIT : IDC_ARROW));
  }
  // A dispatched message may have ended the program, in which case the buttons are left alone.
  if (running_ && !*running_) return;
  busy_ = ready ? 0 : 1;
  EnableButton(kAddButton, ready == 1);
  EnableButton(kDeleteButton, ready == 1);
  // Repaints both buttons now instead of waiting for the next WM_PAINT, so their new state shows
  // even if more work follows directly.
  for (int id : {kAddButton, kDeleteButton})
    if (HWND b = GetDlgItem(Hwnd(), id)) UpdateWindow(b);
}

// ---- The job list -------------------------------------------------------------

void COrleskView1::FillJobList(bool rebuildColumns) {
  if (!doc_ || !frame_ || !list_ || !doc_->GetJobPool()) return;
  SendMessageW(list_, kSetRedraw, FALSE, 0);
  SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
  if (rebuildColumns) {
    // Deletes column 0 until the control reports that none is left.
    while (SendMessageW(list_, LVM_DELETECOLUMN, 0, 0)) {
    }
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // The order of the headers must match the column numbers passed to setText below.
    const UINT headers[] = {10017, 10018, 10019, 10020, 10061, 10021, 10022, 10023, 10024};
    for (int i = 0; i < 9; ++i) {
      std::u16string t = Text(headers[i]);
      LVCOLUMNW c{};
      c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
      c.pszText = t.data();
      c.cx = 60;
      c.iSubItem = i;
      SendMessageW(list_, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&c));
    }
    std::vector<int32_t> widths;
    if (app_.ui) app_.ui->GetDynamicList(1000, &widths);
    // The 60 pixels given above are only a default; as many widths as the resource list supplies
    // replace it, up to the nine columns.
    for (size_t i = 0; i < widths.size() && i < 9; ++i)
      SendMessageW(list_, LVM_SETCOLUMNWIDTH, WPARAM(i), LPARAM(widths[i]));
    SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(listImages_));
  }
  auto setText = [&](int row, int column, std::u16string text) {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iItem = row;
    it.iSubItem = column;
    it.pszText = text.data();
    SendMessageW(list_, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  };
  auto insert = [&](int row, const std::u16string& name, int image, LPARAM data) {
    // The item structure wants a pointer to writable text, hence the copy of the const name. The
    // node pointer goes into lParam, where RowData finds it again.
    std::u16string text = name;
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    it.iItem = row;
    it.pszText = text.data();
    it.iImage = image;
    it.lParam = data;
    return int(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  };
  int row = 0;
  int n = 0;
  for (CJobData* j = doc_->GetJobPool()->GetFirstJob(); j && n < doc_->GetJobPool()->GetJobCount();
       j = CJobData::NextJob(j), ++n) {
    const bool colour = j->GetColorMode() == 2;
    const int at = insert(row++, j->GetName(), colour ? 0 : 2, reinterpret_cast<LPARAM>(j));
    // Page rows count as well: if the first job is expanded with three pages, it has row 0, its
    // pages have rows 1 to 3, and the next job gets row 4. Double click, navigation and
    // FindJobByRow depend on this number.
    j->SetRowNumber(uint32_t(at));
    JobSettings s;
    j->GetSettings(&s);
    setText(at, 1, s.dateText);
    setText(at, 2, GetPaperSizeName(app_.ui, &paperName_, j->GetPaperSize()));
    setText(at, 3, Text(colour ? 10040 : 10041));
    setText(at, 4, Text(j->GetResolution() == 300 ? 10062 : j->GetResolution() == 1200 ? 10064 : 10063));
    // Only 300 and 1200 have texts of their own; each other resolution is shown with text 10063.
    // The orientation and pages-per-sheet columns fall back in the same way.
    setText(at, 5, Text(j->GetOrientation() == 1 ? 10043 : j->GetOrientation() == 2 ? 10044 : 10045));
    setText(at, 6, Text(j->GetPagesPerSheet() == 2 ? 10047 : j->GetPagesPerSheet() == 4 ? 10048 : 10046));
    setText(at, 7, Text(j->GetDuplex() != 0 ? 10050 : 10049));
    setText(at, 8, MbToU16(std::to_string(j->GetPageCount())));
    if (!j->IsExpanded()) continue;
    uint32_t p = 0;
    for (CPageData* page = j->GetFirstPage(); page && p < j->GetPageCount(); page = CJobData::Next(page), ++p) {
      const int pr = insert(row++, page->GetName(), colour ? 1 : 3, reinterpret_cast<LPARAM>(page));
      setText(pr, 2, GetPaperSizeName(app_.ui, &paperName_, page->GetPaperSize()));
    }
  }
  // Nothing was painted while redraw was off, so the whole list is invalidated once it is on
  // again.
  SendMessageW(list_, kSetRedraw, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
  UpdateWindow(list_);
}

// Returns the node pointer stored in the row, or 0 when the control has no such row.
LPARAM COrleskView1::RowData(int row) const {
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = row;
  return SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) ? it.lParam : 0;
}

// Null for a page row as well as for a missing row, so callers can use it to tell job rows from
// page rows.
CJobData* COrleskView1::RowJob(int row) const {
  auto* node = reinterpret_cast<COrleskData*>(RowData(row));
  return node && node->GetType() == kJobNode ? static_cast<CJobData*>(node) : nullptr;
}

void COrleskView1::SetRowState(int row, UINT state, UINT mask) {
  LVITEMW it{};
  it.state = state;
  it.stateMask = mask;
  SendMessageW(list_, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&it));
}

void COrleskView1::OnListDoubleClick(int row) {
  CJobData* j = row >= 0 ? RowJob(row) : nullptr;
  if (!j) return;
  SendMessageW(list_, kSetRedraw, FALSE, 0);
  j->SetExpanded(!j->IsExpanded());
  FillJobList(false);
  // The row number is read only after the refill, which has just assigned it anew.
  const int jobRow = int(j->GetRowNumber());
  // Opening a job selects its first page, closing it selects the job itself: a job in row 4 gives
  // row 5 when opened and row 4 when closed.
  const int target = j->IsExpanded() && j->GetFirstPage() ? jobRow + 1 : jobRow;
  // Row -1 applies the change to all items, which clears any earlier selection.
  SetRowState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  SetRowState(target, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SendMessageW(list_, LVM_ENSUREVISIBLE, WPARAM(target), FALSE);
  SendMessageW(list_, kSetRedraw, TRUE, 0);
}

// ---- The preview pane -----------------------------------------------------------

void COrleskView1::OnListClick() {
  if (!list_ || !doc_ || !doc_->GetJobPool()) return;
  const int rows = JobListCount();
  for (int r = 0; r < rows; ++r) {
    if (!(SendMessageW(list_, LVM_GETITEMSTATE, WPARAM(r), LVIS_SELECTED) & LVIS_SELECTED)) continue;
    auto* node = reinterpret_cast<COrleskData*>(RowData(r));
    if (!node) continue;
    if (node->GetType() == kJobNode) {
      auto* j = static_cast<CJobData*>(node);
      if (!j->GetFirstPage()) continue;
      previewJob_ = j;
      previewPage_ = 1;
      previewCount_ = int(j->GetPageCount());
      ShowPreviewPage(j->GetFirstPage());
    } else {
      int up = r - 1;
      while (up >= 0 && !RowJob(up)) --up;
      CJobData* j = up >= 0 ? doc_->GetJobPool()->FindJobByRow(uint32_t(up)) : nullptr;
      if (j) {
        previewJob_ = j;
        previewPage_ = int(static_cast<CPageData*>(node)->GetNumber());
        previewCount_ = int(j->GetPageCount());
        ShowPreviewPage(static_cast<CPageData*>(node));
      }
    }
    break;
  }
  const LRESULT selected = SendMessageW(list_, LVM_GETSELECTEDCOUNT, 0, 0);
  // Only a single selected row keeps its preview; none or several undo what the loop above has
  // set.
  if (selected != 1) {
    previewPath_.clear();
    for (UINT id : kNavigation) EnableButton(int(id), false);
    ClearPreview();
    SetPositionText(PreviewPositionText(0, 0));
    previewJob_ = nullptr;
  }
}

// Finds or makes the bitmap for a page, draws it and sets the position text and buttons. The third
// file name is the finished bitmap; if it is empty, the page file is transformed and rendered, and
// the new name is stored in the page so that the next visit skips this work. After a failure the
// name stays empty and the next visit tries again. Callers set previewPage_ and previewCount_
// first.
void COrleskView1::ShowPreviewPage(CPageData* page) {
  if (!page || !doc_) return;
  const std::u16string before = previewPath_;
  const std::u16string folder = doc_->WorkFolderPath() + u"\\";
  std::u16string path = previewPath_;
  JobFileNames names = page->FileNames();
  if (!names.third.empty()) {
    path = (folder + names.third).substr(0, 260);
  } else if (!doc_->WorkFolderPath().empty()) {
    std::u16string bitmap = names.second;
    // The bitmap is named after the page's second file: "a1.tmp" becomes "a1prev.bmp". The search
    // goes on 8 characters later, just past the inserted text.
    for (size_t at = bitmap.find(u".tmp"); at != std::u16string::npos; at = bitmap.find(u".tmp", at + 8))
      bitmap.replace(at, 4, u"prev.bmp");
    const std::u16string full = folder + bitmap;
    CPooledJob context;  // the rendering's temporary pool
    const std::string dev = U16ToMb(folder + TEMP_DEV_FILE), pageTmp = U16ToMb(folder + TEMP_PAGE_FILE);
    const int resolution = int(page->GetResolution());
    // The rendering reads the two temporary files that the transformation writes, so it runs only
    // if that succeeded.
    if (TransformPageFile(U16ToMb(folder + names.first), U16ToMb(folder + names.second), dev, pageTmp, 0.0, 0.1,
                          resolution, false) &&
        RenderJobPreview(app_, dev, pageTmp, U16ToMb(full), resolution)) {
      path = full;
      names.third = bitmap;
      page->SetFileNames(&names);
    }
  }
  previewPath_ = path;
  // The same path is not drawn again here. Code that needs a fresh drawing of the same page clears
  // previewPath_ beforehand.
  if (path != before) DrawPreview(path);
  SetPositionText(PreviewPositionText(previewPage_, previewCount_));
  const int p = previewPage_, n = previewCount_;
  // A pair is enabled only when both of its buttons are disabled.
  auto pair = [&](int a, int b, bool on) {
    if (on && (IsEnabled(a) || IsEnabled(b))) return;
    EnableButton(a, on);
    EnableButton(b, on);
  };
  // Buttons are enabled only where there is a page to go to: page 1 of 1 has none, 3 of 3 has
  // first and previous, 1 of 3 has next and last, and 2 of 3 has all four.
  if (p == n && n == 1) {
    for (UINT id : kNavigation) EnableButton(int(id), false);
  } else if (p == n) {
    pair(kPreviewFirst, kPreviewPrevious, true);
    pair(kPreviewNext, kPreviewLast, false);
  } else if (p == 1) {
    pair(kPreviewNext, kPreviewLast, true);
    pair(kPreviewFirst, kPreviewPrevious, false);
  } else {
    pair(kPreviewFirst, kPreviewPrevious, true);
    pair(kPreviewNext, kPreviewLast, true);
  }
}

void COrleskView1::ClearPreview() {
  drawn_ = RECT{};
  if (HWND area = GetDlgItem(Hwnd(), kPreviewArea)) InvalidateRect(area, nullptr, TRUE);
}

// Draws into the given device context during WM_DRAWITEM, or into one it gets and releases itself
// when called directly. The bitmap is loaded from disk on each call. An empty path or a failed
// load leaves the grey area and an empty drawn_.
void COrleskView1::DrawPreview(const std::u16string& path, HDC given) {
  HWND area = GetDlgItem(Hwnd(), kPreviewArea);
  if (!area) return;
  RECT r{};
  GetClientRect(area, &r);
  const int W = r.right - r.left, H = r.bottom - r.top;
  HDC dc = given ? given : GetDC(area);
  // Grey first (the area less its 8-pixel edge keeps the frame).
  HBRUSH grey = CreateSolidBrush(0x808080);
  RECT inner{1, 1, std::max<LONG>(1, W - 8) + 1, std::max<LONG>(1, H - 8) + 1};
  FillRect(dc, &inner, grey);
  DeleteObject(grey);
  drawn_ = RECT{};
  CDib dib;
  if (!path.empty() && dib.LoadBitmapFile(U16ToMb(path))) {
    // The height in a DIB header is negative for top-down bitmaps, so its absolute value is used
    // for scaling.
    const int w = dib.GetWidth(), h = std::abs(dib.GetHeight());
    const double s = PreviewScale(w, h, W, H);
    const int dw = int(w * s), dh = int(h * s);
    if (dw > 0 && dh > 0) {
      // Centres the picture: 225 x 450 in an area of 400 x 500 starts at 87, 25.
      const int x = (W - dw) / 2, y = (H - dh) / 2;
      SetStretchBltMode(dc, HALFTONE);
      StretchDIBits(dc, x, y, dw, dh, 0, 0, w, h, dib.GetBits(), reinterpret_cast<const BITMAPINFO*>(dib.Packed().data()),
                    DIB_RGB_COLORS, SRCCOPY);
      drawn_ = RECT{x, y, x + dw, y + dh};
    }
  }
  if (!given) ReleaseDC(area, dc);
}

// Moves the preview within its job and, if the job is expanded, moves the list selection along
// with it. A target outside 1 to previewCount_, or equal to the current page, does nothing.
void COrleskView1::Navigate(UINT id) {
  if (!previewJob_) return;
  const int old = previewPage_;
  int page = old;
  if (id == kPreviewFirst) page = 1;
  if (id == kPreviewPrevious) page = old - 1;
  if (id == kPreviewNext) page = old + 1;
  if (id == kPreviewLast) page = previewCount_;
  if (page < 1 || page > previewCount_ || page == old) return;
  CPageData* target = nullptr;
  for (CPageData* p = previewJob_->GetFirstPage(); p; p = CJobData::Next(p))
    if (int(p->GetNumber()) == page) target = p;
  if (!target) return;
  previewPage_ = page;
  if (previewJob_->IsExpanded() && list_) {
    const int jobRow = int(previewJob_->GetRowNumber());
    SendMessageW(list_, kSetRedraw, FALSE, 0);
    if (SendMessageW(list_, LVM_GETITEMSTATE, WPARAM(jobRow), LVIS_SELECTED | LVIS_FOCUSED) ==
        (LVIS_SELECTED | LVIS_FOCUSED))
      SetRowState(jobRow, 0, LVIS_SELECTED | LVIS_FOCUSED);
    // Page n sits n rows below its job. With the job in row 4, going from page 2 to page 3
    // deselects row 6 and selects row 7. Selecting rows this way sends no NM_CLICK, so OnListClick
    // does not run and the preview is updated by the call below.
    SetRowState(jobRow + old, 0, LVIS_SELECTED | LVIS_FOCUSED);
    SetRowState(jobRow + page, LVIS_SELECTED, LVIS_SELECTED);
    SendMessageW(list_, LVM_SETSELECTIONMARK, 0, jobRow + page);
    SendMessageW(list_, LVM_ENSUREVISIBLE, WPARAM(jobRow + page), FALSE);
    SendMessageW(list_, kSetRedraw, TRUE, 0);
    InvalidateRect(list_, nullptr, TRUE);
  }
  ShowPreviewPage(target);
  // Reaching the first or last page disables the button just used, and a disabled window would
  // hold the keyboard focus without reacting to keys.
  if (!IsEnabled(int(id))) FocusAfterDisabled(int(id));
}

void COrleskView1::FocusAfterDisabled(int id) {
  HWND b = GetDlgItem(Hwnd(), id);
  if (!b || IsWindowEnabled(b)) return;
  const UINT* begin = std::begin(kNavigation);
  const UINT* end = std::end(kNavigation);
  const UINT* at = std::find(begin, end, UINT(id));
  if (at == end) return;
  // Buttons to the right are tried first, then those to the left, nearest first. After Next
  // reaches the last page, Last is disabled too, so the focus goes back to Previous.
  for (const UINT* p = at + 1; p != end; ++p)
    if (IsEnabled(int(*p))) return void(SetFocus(GetDlgItem(Hwnd(), int(*p))));
  for (const UINT* p = at; p != begin;)
    if (IsEnabled(int(*--p))) return void(SetFocus(GetDlgItem(Hwnd(), int(*p))));
}

void COrleskView1::SetPositionText(const std::u16string& text) {
  SetDlgItemTextW(Hwnd(), kPreviewPosition, text.c_str());
}

void COrleskView1::EnableButton(int id, bool enable) {
  if (HWND b = GetDlgItem(Hwnd(), id)) EnableWindow(b, enable ? TRUE : FALSE);
}

// ---- Commands and keys ------------------------------------------------------------

PrintRequest MakePrintRequest(COrleskDoc* doc) {
  PrintRequest request;
  if (!doc) return request;
  request.printer = doc->PrinterName();
  request.port = doc->PortName();
  request.paperSize = CommonPaperSize(doc->GetCombinedJob());
  // The printer's private settings: a DEVMODE of exactly 7,000 bytes gives
  // the dialog bit 11 of its word at 2,316 and its 76 bytes at 2,208.
  std::u16string printer = doc->PrinterName();
  // Called without buffers and with mode 0, DocumentPropertiesW returns the size the driver needs.
  // For another size the private fields of the request keep their initial values.
  if (!printer.empty() &&
      DocumentPropertiesW(nullptr, nullptr, printer.data(), nullptr, nullptr, 0) == LONG(kPrintDevmodeSize)) {
    std::vector<uint8_t> devmode(kPrintDevmodeSize, 0);
    if (DocumentPropertiesW(nullptr, nullptr, printer.data(), reinterpret_cast<PDEVMODEW>(devmode.data()), nullptr,
                            DM_OUT_BUFFER) == IDOK) {
      request.devmodeRead = true;
      // Bit 11 is moved down to bit 0, so a word of 0x0800 gives 1 and one of 0x0400 gives 0.
      request.flagByte = uint8_t((le::get32(devmode.data(), kPrintFlagWord) >> 11) & 1);
      std::copy_n(devmode.data() + kPrintBlock, request.block.size(), request.block.begin());
    }
  }
  return request;
}

void COrleskView1::PrintCommand() {
  if (!doc_ || !frame_) return;
  ShowStatus(kViewTextPrinting);
  // The list switch and the Print button show that a print is under way.
  auto pictures = [&](UINT list, UINT print) {
    for (auto& b : buttons_)
      if (auto* ex = dynamic_cast<COrleskButtonEx*>(b.get())) {
        const int id = GetDlgCtrlID(ex->Hwnd());
        if (id == kListSwitch || id == kPrintButton)
          ex->SetBitmapsFromResources(Module(), id == kListSwitch ? list : print, kViewMaskColour);
      }
  };
  // The second pair of pictures stays until the print call below has returned; then the normal
  // ones, the same as in OnInitialUpdate, are put back.
  pictures(147, 148);
  const PrintRequest request = MakePrintRequest(doc_);
  // If ops_ is set it takes over the print; otherwise the dialog runs, owned by the main window
  // or, without one, by this view.
  if (ops_)
    ops_->Print(request);
  else
    RunPrintDialog(app_, doc_, app_.mainWindow ? app_.mainWindow : Hwnd(), request);
  pictures(149, 152);
  ShowStatus(kViewTextReady);
}

// The kept combined job (1025 keep, 1026 take back): the document's quick
// archive through this view's tree.
void COrleskView1::QuickSave() {
  doc_->SaveQuickArchive(doc_->QuickArchiveFolder(), kStoredJobName, &tree_);
  BuildCombinedJobTree();
  // There may now be a stored job, so the take-back button is checked again.
  UpdateArchiveButtons();
}

void COrleskView1::QuickLoad() {
  {
    // The inner block limits the lifetime of hold: it is destroyed before the sheet marks are
    // recomputed.
    DelayDraw hold(tree_.Hwnd());
    doc_->LoadQuickArchive(doc_->QuickArchiveFolder(), kStoredJobName, &tree_);
    BuildCombinedJobTree();
    if (CCombinedJob* job = doc_->GetCombinedJob()) job->SetModified(true);
  }
  RecomputeSheetMarks();
}

void COrleskView1::UpdateArchiveButtons() {
  EnableButton(kKeepButton, true);
  EnableButton(kTakeBackButton, doc_ && doc_->HasStoredCombinedJob() == 1);
}

bool COrleskView1::OnCommand(UINT id) {
  if (!doc_ || !frame_) return false;
  // The combined job's tree.
  if (OnTreeCommand(id)) return true;
  switch (id) {
    case kLayoutSwitch:
      // Forgetting the path makes the next ShowPreviewPage draw even if it is for the same page.
      previewPath_.clear();
      if (ops_) ops_->ShowLayoutView();
      return true;
    case kPrintButton:
      PrintCommand();
      return true;
    case kKeepButton:
      QuickSave();
      return true;
    case kTakeBackButton:
      QuickLoad();
      return true;
    case kPreviewFirst:
    case kPreviewPrevious:
    case kPreviewNext:
    case kPreviewLast:
      Navigate(id);
      return true;
    case kAddButton:
      AddCommand();
      return true;
    case kDeleteButton:
      DeleteSelectedFromPool();
      return true;
    case kTreeDelete:
    case kToolDelete:
      DeleteTreeSelection();
      return true;
    case kTreeSeparate:
    case kToolSeparate:
      SeparateTreeSelection();
      return true;
    case kTreeBlankPortrait:
    case kToolBlankPortrait:
    case kTreeBlankLandscape:
    case kToolBlankLandscape: {
      const HWND h = tree_.Hwnd();
      if (h) SendMessageW(h, WM_SETREDRAW, FALSE, 0);
      const int r = AddBlankPage(id == kTreeBlankLandscape || id == kToolBlankLandscape);
      if (h) SendMessageW(h, WM_SETREDRAW, TRUE, 0);
      // A result of 0 is taken as a page added; only then is the job marked as modified and are
      // the sheet marks recomputed. Redraw is switched on again before this, whatever the result.
      if (r == 0) {
        if (CCombinedJob* job = doc_->GetCombinedJob()) job->SetModified(true);
        RecomputeSheetMarks();
      }
      frame_->SetUIFlags(int(doc_->GetContextCommandMask(GetTreeCtrl())));
      return true;
    }
  }
  return false;
}

// Gives the control that Tab, or Shift+Tab with back set, moves to. Where a neighbour can be
// disabled, a list of candidates is tried in order: on page 1 of 3, Tab on Delete skips First and
// lands on Next. The navigation buttons are switched in pairs, so a focused First can go straight
// to Previous. An unknown focus leads to the list switch.
int COrleskView1::TabTarget(int focus, bool back) const {
  auto first = [&](std::initializer_list<int> ids) { return FirstEnabled(ids); };
  switch (focus) {
    case kPreviewFirst: return back ? kDeleteButton : kPreviewPrevious;
    case kPreviewPrevious: return back ? kPreviewFirst : first({kPreviewNext, kListSwitch});
    case kPreviewNext: return back ? first({kPreviewPrevious, kDeleteButton}) : kPreviewLast;
    case kPreviewLast: return back ? kPreviewNext : kListSwitch;
    case kListSwitch: return back ? first({kPreviewLast, kPreviewPrevious, kDeleteButton}) : kLayoutSwitch;
    case kLayoutSwitch: return back ? kListSwitch : kPrintButton;
    case kPrintButton: return back ? kLayoutSwitch : first({kKeepButton, kTakeBackButton, kAddButton});
    case kKeepButton: return back ? kPrintButton : first({kTakeBackButton, kAddButton});
    case kTakeBackButton: return back ? first({kKeepButton, kPrintButton}) : kAddButton;
    case kAddButton: return back ? first({kKeepButton, kTakeBackButton, kPrintButton}) : kDeleteButton;
    case kDeleteButton: return back ? kAddButton : first({kPreviewFirst, kPreviewNext, kListSwitch});
  }
  return kListSwitch;
}

bool COrleskView1::PreTranslateMessage(const MSG& msg) {
  // A one-shot flag: the next message to come through updates the frame's command flags and is
  // itself consumed.
  if (treeKey_) {
    treeKey_ = false;
    if (!doc_ || !frame_) return false;
    frame_->SetUIFlags(int(doc_->GetCommandMask(GetTreeCtrl())));
    return true;
  }
  if (!doc_ || !frame_) return false;
  if (msg.message == WM_KEYUP && msg.wParam == VK_SHIFT) shiftDown_ = false;
  if (msg.message != WM_KEYDOWN) return false;
  const HWND focus = GetFocus();
  // The id is 0 when the focus is not on a direct child of the view; Tab then goes to the list
  // switch and Return matches no button.
  const int id = focus && GetParent(focus) == Hwnd() ? GetDlgCtrlID(focus) : 0;
  switch (msg.wParam) {
    case VK_TAB:
      SetFocus(GetDlgItem(Hwnd(), TabTarget(id, shiftDown_)));
      return true;
    case VK_RETURN:
      for (int b : {kPreviewNext, kPreviewLast, kPreviewFirst, kPreviewPrevious, kLayoutSwitch, kPrintButton, kAddButton,
                    kDeleteButton, kKeepButton, kTakeBackButton})
        if (b == id) {
          OnCommand(UINT(id));
          // The command runs for each button listed, but only for these two is the key press also
          // consumed; for the others the message goes on.
          return id == kLayoutSwitch || id == kPrintButton;
        }
      return false;
    case VK_SHIFT:
      shiftDown_ = true;
      return false;
  }
  return false;
}

bool COrleskView1::OnFormMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR* result) {
  // The list drag is asked before all else, so while it handles mouse messages the tree drag below
  // does not see them.
  if (OnListDragMessage(msg, wParam, lParam)) {
    *result = TRUE;
    return true;
  }
  switch (msg) {
    case WM_TIMER:
      OnTimer();
      *result = TRUE;
      return true;
    case WM_COMMAND:
      *result = OnCommand(LOWORD(wParam)) ? TRUE : FALSE;
      return *result != FALSE;
    case WM_DRAWITEM: {
      const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!di || di->CtlID != UINT(kPreviewArea)) return false;
      DrawPreview(previewPath_, di->hDC);
      *result = TRUE;
      return true;
    }
    // The drag inside the combined job's tree.
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      if (!treeDrag_) return false;
      // The casts to short keep the sign: a captured mouse can be left of or above the window,
      // where a low word of 0xFFF6 means -10 and not 65526.
      POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
      ClientToScreen(Hwnd(), &at);
      if (msg == WM_MOUSEMOVE)
        OnTreeDragMove(at);
      else
        OnTreeDragEnd(at);
      *result = TRUE;
      return true;
    }
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
      if (nm && tree_.Hwnd() && nm->hwndFrom == tree_.Hwnd()) return OnTreeNotify(nm, result);
      if (!nm || nm->hwndFrom != list_ || !list_) return false;
      if (nm->code == NM_CLICK || nm->code == NM_RCLICK || nm->code == UINT(LVN_BEGINRDRAG)) {
        OnListClick();
      } else if (nm->code == NM_DBLCLK) {
        OnListDoubleClick(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
      } else if (nm->code == UINT(LVN_KEYDOWN)) {
        // In a dialog procedure the return value only says that the message was handled; the
        // answer to the control has to be stored in DWLP_MSGRESULT.
        SetWindowLongPtrW(Hwnd(), DWLP_MSGRESULT, OnSwallowNotify());
      } else {
        return false;
      }
      *result = TRUE;
      return true;
    }
  }
  return false;
}

}  // namespace zv::arr
