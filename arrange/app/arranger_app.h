// The job arranger's application object: what zvarrange works out at
// start-up and keeps for the whole process, and what it gives back at the
// end.
//
// Start-up, in order, each "end" ending the program without a message: the
// one argument split into key, printer, user and keyword (every field made
// file-safe for the instance name and the store, the printer opened by the
// name given); a field empty: end; another copy holding the instance mutex:
// end; the maker's all-users folder "<common application data>\ZAVRO"
// (created when missing; failure: end); the instance mutex; the job exchange
// store of printer and user (failure: end); the per-user work folder emptied
// but ZVMI.INI at its top; index word 2 set to 1; ZVMI.INI read or made; the
// printer opened and its driver's data file taken; the driver's device
// capabilities probed (page language, colour, duplex, the papers it supports
// and has ready); the driver UI library bound (failure: end).
//
// The destructor gives the store back: ZVMI.INI written, word 0 set to 0,
// the work folder emptied, word 2 set to 0, the work folder emptied again;
// then the mutex, the printer and the UI binding are released.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "arrange/app/command_line.h"
#include "arrange/engine/context.h"
#include "arrange/engine/drv_ui_dll.h"
#include "platform/spool/printerui.h"
#include "platform/window/window.h"
#include "spool/job_store.h"

namespace zv::arr {

class CMainFrame;
class COrleskDoc;
class COrleskView1;
class COrleskView2;
class COrleskViewBase;
class IDocumentView;
class IntakeStore;
class StoreReader;

// The values of ZVMI.INI (section "ZVMI INFO"): only version 1 is read.
struct ArrangerIni {
  int version = 1;
  std::u16string path;     // the archive dialogs' last folder
  std::u16string defPath;  // their default folder
};
inline constexpr char16_t kIniSection[] = u"ZVMI INFO";
// Longer PATH values are refused (left empty), never cut.
constexpr size_t kIniPathMax = 260;

class COrleskApp {
 public:
  enum class Start { Started, Ended, SecondInstance };

  COrleskApp();
  ~COrleskApp();
  COrleskApp(const COrleskApp&) = delete;
  COrleskApp& operator=(const COrleskApp&) = delete;

  // The start-up up to and with the UI binding (see above).
  Start StartUp(const std::string& argument);
  // The whole start-up: StartUp, then the common controls and the
  // platform's object support, the document, the frame and its view (a
  // failure: end), the frame shown with the printer's name as its status
  // text, and the running flag set.
  Start InitInstance(const std::string& argument);
  CMainFrame* MainFrame() const { return frame_.get(); }
  // The job list view, or null while the layout view is shown.
  COrleskView1* View() const { return view_.get(); }
  // The layout view, or null while the job list view is shown.
  COrleskView2* LayoutView() const { return layout_.get(); }
  COrleskViewBase* ActiveView() const;
  // Replaces the active view by the layout view (true) or the job list view
  // in the frame's first pane, for the same document; nothing when that
  // view is shown already. The old view's window goes after the new one is
  // shown. The views ask for it through the frame's commands 1012 (layout)
  // and 1011 (job list), posted, so that no view is destroyed inside its
  // own handler.
  bool SwitchToView(bool layout);
  // Keys of the active view before they are dispatched: true when consumed.
  bool PreTranslateMessage(const MSG& msg);
  COrleskDoc* Document() const { return document_.get(); }

  // ZVMI.INI in the store's common work folder.
  void ReadIniFile();
  void CreateIniFile();
  void WriteIniFile();
  std::u16string IniFilePath() const;
  // Empties the per-user work folder but ZVMI.INI at its top; links are
  // removed, never followed. Nothing without a store.
  void ClearWorkFolder();
  // The driver's answers through its UserIFModule's DrvDeviceCapabilities;
  // nothing when the printer, the module or the export is missing.
  void ProbeDeviceCapabilities();
  // Those of A3 (8), A4 (9), B4 (12) and B5 (13) that the printer both
  // supports (capabilities 2 and 16) and has ready (capability 29).
  void BuildSupportedPaperMap(PFN_DrvDeviceCapabilities caps);

  // Help on the main window: the contents of the UI library's help file;
  // a topic of it ("<help path>::/html/<topic>#<anchor>"), the contents
  // for an empty or missing topic.
  void OnHelp();
  // An idle pass with a main window: the frame's title again (a failure
  // there closes the main window), the layout view's buttons enabled.
  void OnIdle(CMainFrame* frame);
  // The About box, modal over the main window; its end code.
  INT_PTR OnAppAbout();
  // The application's message map, after the document's file commands:
  // 57664 About, 32799 Help, 1011 and 1012 the views.
  bool OnCommand(UINT id, UINT code = 0);
  // A close request another process made of the frame (zvhost, a test's
  // end) is the frame's own close, posted: a changed combined job is asked
  // about as on the user's close (Cancel keeps the program, Yes saves
  // first), never dropped unasked. True when one was taken.
  bool TakeCloseRequest();
  // The view the document's file commands use (the active one).
  void SetDocumentView(std::unique_ptr<IDocumentView> view);
  void ShowHelpTopic(const char16_t* topic, const char16_t* anchor);

  uint32_t GetLanguageFlag() const { return ctx_.languageFlag; }
  uint32_t IsColorDevice() const { return ctx_.colorDevice; }
  uint32_t IsDuplexCapable() const { return ctx_.duplexCapable; }
  bool IsRunning() const { return running_; }
  bool* RunningFlag() { return &running_; }
  void SetRunning(bool running) { running_ = running; }

  ArrangerContext& Context() { return ctx_; }
  const ArrangerContext& Context() const { return ctx_; }
  const ArrangerArgument& Argument() const { return arg_; }
  const ArrangerIni& Ini() const { return ini_; }
  ArrangerIni& MutableIni() { return ini_; }
  const std::u16string& MakerFolder() const { return makerFolder_; }
  const spl::JobStore* Store() const { return store_.get(); }
  CDrvUIDll* Ui() const { return ui_.get(); }

 private:
  ArrangerContext ctx_;
  std::unique_ptr<CDrvUIDll> ui_;
  // Made last, gone first: the windows before the store is given back.
  std::unique_ptr<COrleskDoc> document_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<IntakeStore> intakeStore_;
  std::unique_ptr<COrleskView1> view_;
  std::unique_ptr<COrleskView2> layout_;
  class ViewSwitch;
  std::unique_ptr<ViewSwitch> switch_;
  std::unique_ptr<IDocumentView> activeView_;  // the view the file commands use
  bool comInitialised_ = false;
  std::unique_ptr<spl::JobStore> store_;
  std::unique_ptr<StoreReader> reader_;
  HANDLE mutex_ = nullptr;
  ArrangerArgument arg_;
  ArrangerIni ini_;
  std::u16string makerFolder_;
  bool running_ = false;
};

}  // namespace zv::arr
