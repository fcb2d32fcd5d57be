/*
 * Brings the program up in a fixed order, keeps what that yields for the whole process and takes
 * it down again. StartUp gets the mutex, the job store, the printer and the UI library;
 * InitInstance adds COM, the document, the frame and the first view. What they share is gathered
 * in one context, handed to the document, the frame, the views and the dialogs when they are made.
 * A menu command goes from the frame to the document, then to the application, then to the view
 * shown. Of the two views one is kept at a time, except for the moment of switching.
 */
#include "arrange/app/arranger_app.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "arrange/app/about_dlg.h"
#include "arrange/app/help_topic.h"
#include "arrange/app/document_view.h"
#include "arrange/app/main_frame.h"
#include "arrange/app/job_list_view.h"
#include "arrange/app/layout_view.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/app/print_dlg.h"
#include "arrange/engine/driver_modules.h"
#include "arrange/engine/store_reader.h"
#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/base/proc_cast.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "platform/sync/sync.h"
#include "platform/com/com.h"
#include "platform/window/commctrl.h"
#include "platform/window/htmlhelp.h"
#include "platform/window/toplevel.h"

namespace zv::arr {

namespace {

constexpr WORD kCapPapers = 2, kCapDuplex = 7, kCapPaperNames = 16, kCapLanguages = 25, kCapReadyForms = 29,
               kCapColor = 32;
constexpr size_t kNameChars = 64;  // each paper or form name of the capabilities

// The folder is created when missing. A failed call or an empty path both give an empty string,
// which callers test for to end or to take another folder.
std::u16string KnownFolder(int csidl) {
  WCHAR path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)) || !path[0])
    return {};
  return path;
}

// The names of a name-list capability (64 characters each), or none.
std::vector<std::u16string> NameList(PFN_DrvDeviceCapabilities caps, HANDLE printer, WORD capability) {
  // Asked twice: without a buffer for the number of names, then with one for the names themselves.
  // The limit of 0x10000 names bounds the buffer at 4,194,304 characters should the driver answer
  // nonsense.
  const DWORD n = caps(printer, nullptr, capability, nullptr, nullptr);
  if (n == 0 || n == static_cast<DWORD>(-1) || n > 0x10000) return {};
  std::vector<WCHAR> buffer(static_cast<size_t>(n) * kNameChars, 0);
  const DWORD got = caps(printer, nullptr, capability, buffer.data(), nullptr);
  if (got == static_cast<DWORD>(-1)) return {};
  std::vector<std::u16string> names;
  // The second answer may differ from the first; the smaller of the two keeps the loop inside the
  // buffer.
  for (DWORD i = 0; i < std::min(n, got); ++i) {
    const WCHAR* p = buffer.data() + i * kNameChars;
    size_t len = 0;
    while (len < kNameChars && p[len]) ++len;
    // A name that fills all 64 characters has no terminator, so the length is passed explicitly.
    names.emplace_back(p, len);
  }
  return names;
}

// The job list view as the file commands see it: its form, its tree 1001,
// and the tree made anew from the combined job.
class JobListDocumentView : public IDocumentView {
 public:
  // The view is borrowed, not owned: this object has to be replaced or dropped before anything
  // uses it after the view is gone. SwitchToView therefore sets a new one before it frees the old
  // view.
  explicit JobListDocumentView(COrleskView1* view) : view_(view) {}
  HWND ViewWindow() const override { return view_->Hwnd(); }
  // The id of the other view's tree gives null, so a caller has to be ready for a tree that is not
  // there.
  CMultiTree* TreeControl(int id) override { return id == kJobListTreeId ? view_->GetTreeCtrl() : nullptr; }
  // The tree made anew, and the sheets its pages lie on (after an open, a
  // new combined job).
  void RebuildCombinedJobTree() override {
    view_->BuildCombinedJobTree();
    view_->RecomputeSheetMarks();
  }

 private:
  COrleskView1* view_;
};

// The layout view likewise: its form, its tree 1003, the tree (and with it
// the sheet list) made anew.
class LayoutDocumentView : public IDocumentView {
 public:
  explicit LayoutDocumentView(COrleskView2* view) : view_(view) {}
  HWND ViewWindow() const override { return view_->Hwnd(); }
  CMultiTree* TreeControl(int id) override { return id == kLayoutTreeId ? view_->GetTreeCtrl() : nullptr; }
  void RebuildCombinedJobTree() override { view_->BuildTree(); }
  void ResetPageList() override { view_->ScrollListToTop(); }

 private:
  COrleskView2* view_;
};

}  // namespace

// The views' requests for the other view, posted to the frame as its
// commands 1011 and 1012.
class COrleskApp::ViewSwitch : public JobListOperations, public LayoutViewOperations {
 public:
  ViewSwitch(COrleskApp* app, CMainFrame* frame) : app_(app), frame_(frame) {}
  void ShowLayoutView() override { Post(kLayoutSwitch); }
  void ShowJobListView() override { Post(kListSwitch); }
  // The job list view's print: the print dialog, then the print.
  void Print(const PrintRequest& request) override {
    // The context's main window is set only after the frame has been created, hence the fallback
    // to the frame's own handle.
    const ArrangerContext& ctx = app_->Context();
    RunPrintDialog(ctx, app_->Document(), ctx.mainWindow ? ctx.mainWindow : (frame_ ? frame_->Hwnd() : nullptr),
                   request);
  }
  // The layout view's print: the same dialog and print.
  void Print() override { Print(MakePrintRequest(app_->Document())); }
  // The layout view's quick archive: the document's, through the layout
  // view's tree (the view rebuilds itself after a load).
  void QuickSave(const std::u16string& folder, const std::u16string& name) override {
    // The archive works through the layout view's tree, so nothing happens while the job list view
    // is shown.
    if (COrleskDoc* doc = app_->Document(); doc && app_->layout_) doc->SaveQuickArchive(folder, name, app_->layout_->GetTreeCtrl());
  }
  void QuickLoad(const std::u16string& folder, const std::u16string& name) override {
    if (COrleskDoc* doc = app_->Document(); doc && app_->layout_) doc->LoadQuickArchive(folder, name, app_->layout_->GetTreeCtrl());
  }

 private:
  void Post(int id) {
    if (frame_ && frame_->Hwnd()) PostMessageW(frame_->Hwnd(), WM_COMMAND, WPARAM(id), 0);
  }
  COrleskApp* app_;
  CMainFrame* frame_;
};

COrleskApp::COrleskApp() = default;

// Also runs after a start-up that ended halfway, so each release depends on whether its part was
// obtained. The windows go before the document they point to, and the store goes after both.
COrleskApp::~COrleskApp() {
  layout_.reset();
  if (document_) {
    // The document holds plain pointers to the adapter freed just below; they are cleared first so
    // that it is not left with dangling ones.
    document_->activeView = nullptr;
    document_->views.clear();
  }
  activeView_.reset();
  view_.reset();
  intakeStore_.reset();
  frame_.reset();
  document_.reset();
  ctx_.mainWindow = nullptr;
  // Only a successful CoInitialize may be balanced, and only after the document and the windows
  // are gone.
  if (comInitialised_) CoUninitialize();
  if (store_) {
    // Has to come before the store is released, because the path of the file is taken from the
    // store.
    WriteIniFile();
    reader_->SetStoreState(0);
    ClearWorkFolder();
    reader_->SetStoreArrangerWord(0);
    ClearWorkFolder();
    // The reader was built on the store object, so it goes first.
    reader_.reset();
    ctx_.store = nullptr;
    store_.reset();
  }
  if (mutex_) CloseHandle(mutex_);
  if (ctx_.printer) ClosePrinter(ctx_.printer);
  // The context only borrows the UI library; its pointer is cleared before the owner frees the
  // object.
  ctx_.ui = nullptr;
  ui_.reset();
}

// Each step relies on those before it. On an early return the parts already obtained stay in the
// members, and the destructor gives them back.
COrleskApp::Start COrleskApp::StartUp(const std::string& argument) {
  if (!ParseArrangerArgument(argument, &arg_)) return Start::Ended;
  ctx_.idDisplay = arg_.idDisplay;
  ctx_.key = MbToU16(arg_.key);
  ctx_.printerName = MbToU16(arg_.printer);
  // Opening the mutex only tells whether it exists, so the handle is closed at once. The test
  // stands before the store is opened and the work folder emptied, so a second copy leaves without
  // touching either.
  if (HANDLE other = OpenMutexA(SYNCHRONIZE, FALSE, arg_.instanceName.c_str())) {
    CloseHandle(other);
    return Start::SecondInstance;
  }
  const std::u16string common = KnownFolder(CSIDL_COMMON_APPDATA);
  if (common.empty()) return Start::Ended;
  makerFolder_ = common + u"\\ZAVRO";
  mutex_ = CreateMutexA(nullptr, FALSE, arg_.instanceName.c_str());
  if (!mutex_) return Start::Ended;

  auto store = std::make_unique<spl::JobStore>();
  const std::string user = spl::FileSafeName(arg_.user);
  if (!spl::SplOpenJobStore(*store, arg_.printer.c_str(), arg_.printer.size(), user.c_str())) return Start::Ended;
  // The member is set only once the store is open. The destructor takes a non-null store as the
  // sign to write the INI file and clear the folder, which must not happen for one that failed to
  // open.
  store_ = std::move(store);
  ctx_.store = store_.get();
  reader_ = std::make_unique<StoreReader>(*store_);
  ClearWorkFolder();
  reader_->SetStoreArrangerWord(1);
  ReadIniFile();

  // The printer by the name given (A!B opens A"B); without it, no data file.
  std::u16string printer = ctx_.printerName;
  // OpenPrinterW takes a writable string, hence the copy of the name. A printer that cannot be
  // opened does not end the start-up.
  if (OpenPrinterW(printer.data(), &ctx_.printer, nullptr)) {
    DWORD need = 0;
    // This call is expected to fail: it only reports the buffer size. `need` stays 0 when the
    // driver cannot be asked at all, and the second call is then skipped.
    GetPrinterDriverW(ctx_.printer, nullptr, 2, nullptr, 0, &need);
    std::vector<BYTE> info(need ? need : 1);
    if (need && GetPrinterDriverW(ctx_.printer, nullptr, 2, info.data(), need, &need)) {
      const auto* d = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
      // The name lies inside `info`, so it is converted into a string of the context before that
      // buffer goes.
      if (d->pDataFile) ctx_.driverDataFile = U16ToMb(d->pDataFile);
    }
  } else {
    ctx_.printer = nullptr;
  }
  // Needs the printer handle and the data file name set just above, and does nothing when either
  // is missing.
  ProbeDeviceCapabilities();

  ui_ = std::make_unique<CDrvUIDll>(ctx_);
  if (!ui_->Load()) return Start::Ended;
  // Set only after a successful load, so a non-null `ui` in the context means a bound library.
  ctx_.ui = ui_.get();
  return Start::Started;
}

COrleskApp::Start COrleskApp::InitInstance(const std::string& argument) {
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  const Start start = StartUp(argument);
  if (start != Start::Started) return start;
  // S_FALSE, for a thread already initialised, counts as success here and needs its CoUninitialize
  // too.
  if (FAILED(CoInitialize(nullptr))) return Start::Ended;
  comInitialised_ = true;
  document_ = std::make_unique<COrleskDoc>(ctx_, &ini_);
  if (!document_->OnNewDocument()) return Start::Ended;
  document_->SetPrinterName(ctx_.printerName);
  document_->ReadPortName();
  frame_ = std::make_unique<CMainFrame>(ctx_, store_->storeName);
  if (!frame_->Create()) return Start::Ended;
  ctx_.mainWindow = frame_->Hwnd();
  // The frame and the view get the address of the flag, not its value, so both see it turn true at
  // the end of the start-up.
  frame_->SetRunningFlag(&running_);
  frame_->SetCommandHandler(
      [](void* app, UINT id, UINT code) { return static_cast<COrleskApp*>(app)->OnCommand(id, code); }, this);
  intakeStore_ = std::make_unique<ReaderIntakeStore>(*reader_);
  switch_ = std::make_unique<ViewSwitch>(this, frame_.get());
  view_ = std::make_unique<COrleskView1>(ctx_, document_.get(), frame_.get(), intakeStore_.get(), &running_);
  if (!view_->CreateIn(frame_->Hwnd())) return Start::Ended;
  // The operations are in place before the first update, so the view has them from its first
  // filling on.
  view_->SetOperations(switch_.get());
  view_->OnInitialUpdate();
  // The file commands work on the job list view's tree; the frame's close
  // asks whether to save.
  SetDocumentView(std::make_unique<JobListDocumentView>(view_.get()));
  // A plain function pointer with a separate argument, so the lambda captures nothing. The
  // document pointer stays valid because the destructor frees the frame before the document.
  frame_->SetCloseQuery([](void* doc) { return static_cast<COrleskDoc*>(doc)->QueryClose(); }, document_.get());
  ShowWindow(frame_->Hwnd(), SW_SHOW);
  UpdateWindow(frame_->Hwnd());
  frame_->SetStatusText(u"%s", ctx_.printerName.c_str());
  // Set last: messages handled while the windows are being made still find it false.
  running_ = true;
  return Start::Started;
}

void COrleskApp::OnIdle(CMainFrame* frame) {
  if (!frame || !frame->Hwnd() || !IsWindow(frame->Hwnd())) return;
  try {
    frame->UpdateTitle();
  } catch (...) {
    PostMessageW(frame->Hwnd(), WM_CLOSE, 0, 0);
  }
  // The layout view is asked first, in the same order as in ActiveView, so idle work and commands
  // go to the same view.
  if (layout_) {
    layout_->UpdatePrintButton();
    layout_->UpdateArchiveButtons();
  } else if (view_) {
    view_->UpdateArchiveButtons();
  }
}

bool COrleskApp::TakeCloseRequest() {
  const HWND frame = frame_ ? frame_->Hwnd() : nullptr;
  if (!frame || !zv::TakeCloseRequests(frame)) return false;
  PostMessageW(frame, WM_CLOSE, 0, 0);
  return true;
}

// While SwitchToView runs, both views exist for a moment. The layout view wins then, whichever way
// the switch goes.
COrleskViewBase* COrleskApp::ActiveView() const {
  if (layout_) return layout_.get();
  return view_.get();
}

bool COrleskApp::PreTranslateMessage(const MSG& msg) {
  if (layout_) return layout_->PreTranslateMessage(msg);
  return view_ && view_->PreTranslateMessage(msg);
}

// The new view is made completely before the old one is given up, so a failure leaves the old view
// working. The result is true only when the view has really changed.
bool COrleskApp::SwitchToView(bool layout) {
  COrleskViewBase* active = ActiveView();
  if (!frame_ || !frame_->Hwnd() || !active || !document_) return false;
  if (active->IsLayoutView() == layout) return false;
  // The old view gives up the pane's id before the new one takes it.
  SetWindowLongPtrW(active->Hwnd(), GWLP_ID, 0);
  // Generic so that it serves both view classes. When the window cannot be made, the old view gets
  // its pane id back and an empty pointer of the same type is returned.
  auto made = [&](auto next) {
    if (!next->CreateIn(frame_->Hwnd())) {
      SetWindowLongPtrW(active->Hwnd(), GWLP_ID, LONG_PTR(kViewId));
      return decltype(next){};
    }
    next->SetOperations(switch_.get());
    ShowWindow(next->Hwnd(), SW_SHOW);
    next->OnInitialUpdate();
    return next;
  };
  if (layout) {
    auto next = made(std::make_unique<COrleskView2>(ctx_, document_.get(), frame_.get()));
    if (!next) return false;
    layout_ = std::move(next);
  } else {
    auto next = made(std::make_unique<COrleskView1>(ctx_, document_.get(), frame_.get(), intakeStore_.get(), &running_));
    if (!next) return false;
    view_ = std::move(next);
  }
  // Only now does the new window hold the pane's id and have its content, so the frame can place
  // it where the old one was.
  frame_->RecalcLayout();
  // The file commands follow the view shown; the old view's window goes last.
  if (layout)
    SetDocumentView(std::make_unique<LayoutDocumentView>(layout_.get()));
  else
    SetDocumentView(std::make_unique<JobListDocumentView>(view_.get()));
  // The document's adapter already points to the new view here; freeing the old view earlier would
  // leave that adapter with a dead pointer.
  if (layout)
    view_.reset();
  else
    layout_.reset();
  return true;
}

void COrleskApp::SetDocumentView(std::unique_ptr<IDocumentView> view) {
  // This frees the previous adapter, which the document still names, so both of its pointers are
  // renewed directly below.
  activeView_ = std::move(view);
  if (!document_) return;
  document_->activeView = activeView_.get();
  document_->views = {activeView_.get()};
}

// True means handled. A non-zero code is a control's notification and skips the document and the
// application altogether.
bool COrleskApp::OnCommand(UINT id, UINT code) {
  // A choice's notification is the layout view's alone.
  if (code != 0) return layout_ && layout_->OnFrameCommand(id, code);
  // Commands reach the document before the application.
  if (document_ && document_->OnCommand(id)) return true;
  switch (id) {
    case 57664:
      OnAppAbout();
      return true;
    case 32799:
      OnHelp();
      return true;
    case kListSwitch:
    case kLayoutSwitch:
      // The result is ignored: a request for the view already shown counts as handled and changes
      // nothing.
      SwitchToView(id == kLayoutSwitch);
      return true;
  }
  // The rest is the active view's (the tool bar's and the menus' editing
  // commands).
  if (layout_) return layout_->OnFrameCommand(id, 0);
  return view_ && view_->OnCommand(id);
}

INT_PTR COrleskApp::OnAppAbout() {
  CAboutDlg about(ctx_, ctx_.mainWindow);
  return about.DoModal();
}

void COrleskApp::OnHelp() {
  if (!ui_) return;
  const std::u16string path = ui_->GetHelpPath();
  HtmlHelpW(ctx_.mainWindow, path.c_str(), HH_DISPLAY_TOC, 0);
}

void COrleskApp::ShowHelpTopic(const char16_t* topic, const char16_t* anchor) {
  if (!topic || !*topic) {
    OnHelp();
    return;
  }
  ShowHelpPage(ctx_, topic, anchor);
}

std::u16string COrleskApp::IniFilePath() const {
  // Without a store there is no path; the reading and writing functions take the empty string as
  // the sign to leave the file alone.
  if (!store_) return {};
  return MbToU16(store_->commonJobCombine) + u"\\" + MbToU16(spl::kKeptFile);
}

// A missing file and one whose VER is not 1 are treated alike: both are replaced by a new one with
// default folders, and old values are not carried over.
void COrleskApp::ReadIniFile() {
  const std::u16string file = IniFilePath();
  if (file.empty()) return;
  if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES ||
      GetPrivateProfileIntW(kIniSection, u"VER", 0, file.c_str()) != 1) {
    CreateIniFile();
    return;
  }
  ini_.version = 1;
  // One character more than the longest accepted folder: a longer value
  // fills the buffer and is refused whole.
  std::vector<WCHAR> buffer(kIniPathMax + 2, 0);
  // The buffer has 262 places and the call returns at most 261 characters. A folder of 260 is
  // taken; a longer one returns 261, exceeds the limit and gives an empty path.
  const DWORD n = GetPrivateProfileStringW(kIniSection, u"PATH", u"", buffer.data(),
                                           static_cast<DWORD>(buffer.size()), file.c_str());
  ini_.path = n <= kIniPathMax ? std::u16string(buffer.data(), n) : std::u16string();
  ini_.defPath = KnownFolder(CSIDL_PERSONAL);
  // The file's DEF_PATH counts only when the personal folder cannot be found; otherwise the
  // current folder wins over the stored one.
  if (ini_.defPath.empty()) {
    const DWORD d = GetPrivateProfileStringW(kIniSection, u"DEF_PATH", u"", buffer.data(),
                                             static_cast<DWORD>(buffer.size()), file.c_str());
    ini_.defPath = d <= kIniPathMax ? std::u16string(buffer.data(), d) : std::u16string();
  }
}

void COrleskApp::CreateIniFile() {
  ini_.version = 1;
  std::u16string folder = KnownFolder(CSIDL_PERSONAL);
  if (folder.empty() && store_) folder = MbToU16(store_->commonJobCombine);
  // The values are set before the path is checked, so the process has its defaults even when no
  // file can be written.
  ini_.path = ini_.defPath = folder;
  const std::u16string file = IniFilePath();
  if (file.empty()) return;
  // Replaced by an empty file of the store's kind: the account's own, never
  // written through a link.
  if (!spl::ReplaceStoreFile(U16ToMb(file), {})) return;
  WriteIniFile();
}

void COrleskApp::WriteIniFile() {
  const std::u16string file = IniFilePath();
  if (file.empty()) return;
  // A missing file is made the account's own before the profile calls
  // write it (they keep the mode of the file they replace).
  if (!spl::CreateStoreFile(U16ToMb(file))) return;
  const std::u16string version = MbToU16(std::to_string(ini_.version));
  WritePrivateProfileStringW(kIniSection, u"VER", version.c_str(), file.c_str());
  WritePrivateProfileStringW(kIniSection, u"PATH", ini_.path.c_str(), file.c_str());
  WritePrivateProfileStringW(kIniSection, u"DEF_PATH", ini_.defPath.c_str(), file.c_str());
}

void COrleskApp::ClearWorkFolder() {
  if (store_) spl::EmptyJobCombineFolder(*store_);
}

// The driver module is loaded only for these questions. `caps` points into it, so everything is
// asked, and the answers stored as numbers and strings, before it is freed.
void COrleskApp::ProbeDeviceCapabilities() {
  if (!ctx_.printer || ctx_.driverDataFile.empty()) return;
  char path[MAX_PATH] = {};
  if (!GetDriverModulePath(kUserIFModule, path, ctx_.driverDataFile.c_str())) return;
  HMODULE module = LoadLibraryA(path);
  if (!module) return;
  auto caps = ProcCast<PFN_DrvDeviceCapabilities>(GetProcAddress(module, "DrvDeviceCapabilities"));
  if (caps) {
    const std::vector<std::u16string> languages = NameList(caps, ctx_.printer, kCapLanguages);
    // The condition takes in the whole comparison: 8 when the first language has this name,
    // otherwise 0, also for an empty list.
    ctx_.languageFlag = !languages.empty() && languages[0] == u"VKX/PageS" ? 8 : 0;
    ctx_.colorDevice = caps(ctx_.printer, nullptr, kCapColor, nullptr, nullptr);
    ctx_.duplexCapable = caps(ctx_.printer, nullptr, kCapDuplex, nullptr, nullptr);
    BuildSupportedPaperMap(caps);
  }
  FreeLibrary(module);
}

void COrleskApp::BuildSupportedPaperMap(PFN_DrvDeviceCapabilities caps) {
  const DWORD n = caps(ctx_.printer, nullptr, kCapPapers, nullptr, nullptr);
  if (n == 0 || n == static_cast<DWORD>(-1) || n > 0x10000) return;
  std::vector<WORD> codes(n, 0);
  if (caps(ctx_.printer, nullptr, kCapPapers, codes.data(), nullptr) == static_cast<DWORD>(-1)) return;
  const std::vector<std::u16string> names = NameList(caps, ctx_.printer, kCapPaperNames);
  std::map<uint32_t, std::u16string> noted;
  // Codes and names are parallel lists matched by index; the shorter one ends the loop.
  for (size_t i = 0; i < codes.size() && i < names.size(); ++i) {
    const WORD c = codes[i];
    // When the driver lists a code twice, its first name counts.
    if ((c == 8 || c == 9 || c == 12 || c == 13) && !noted.count(c)) noted[c] = names[i];
  }
  // Ready forms come as names without codes, so they are matched by text. With codes 8 and 9 named
  // "A3" and "A4" and only "A4" ready, the map gets the single entry 9, "A4".
  for (const std::u16string& ready : NameList(caps, ctx_.printer, kCapReadyForms))
    for (const auto& [code, name] : noted)
      if (name == ready) ctx_.supportedPaper[code] = name;
}

}  // namespace zv::arr
