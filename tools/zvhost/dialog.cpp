// zvhost dialog: one dialog of a printer's UI as the driver runs it.  A UI
// process manager is opened for the printer, a modal dialog object is made
// for the template and run on the headless window system with the script's
// steps (without a script the tool renders the dialog and ends it with
// Cancel).  The tool prints what the dialog object was sent and routed,
// the message boxes, menus, help requests and tooltip texts, and the
// dialog's result; it renders the dialog after WM_INITDIALOG and, with
// --png-each, after every step.
//
// The control objects come from the settings controls' factory, installed
// as the driver's UI module installs it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/strings.h"
#include "platform/gdi/measure.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "platform/window/render.h"
#include "ui/formdlg/formcontrols.h"
#include "ui/formdlg/formdialogs.h"
#include "ui/controls/factory.h"
#include "ui/controls/freesize.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uiprocmgr.h"

#include "tools/zvhost/host.h"
#include "tools/zvhost/message_dialog.h"
#include "ui/framework/dlgservices.h"
#include "tools/zvhost/window_events.h"

namespace zvhost {
namespace {

namespace fs = std::filesystem;

// Reads a decimal, 0x or octal number from 0 to most: "1243" and "0x4DB" give the same dialog. The
// minus sign is tested by hand because strtoul accepts it and wraps the value round. Empty text is
// tested too, as its *end is already 0.
DWORD Number(const std::string& text, DWORD most) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (text.empty() || *end != 0 || text[0] == '-' || v > most)
    Fail(1, "dialog: '" + text + "' is not a number up to " + std::to_string(most));
  return DWORD(v);
}


// Null marks a notification that is not named here, and Describe then prints nothing for it.
const char* NotifyName(UINT code) {
  switch (code) {
    case PSN_SETACTIVE: return "PSN_SETACTIVE";
    case PSN_KILLACTIVE: return "PSN_KILLACTIVE";
    case PSN_APPLY: return "PSN_APPLY";
    case PSN_HELP: return "PSN_HELP";
    case PSN_QUERYCANCEL: return "PSN_QUERYCANCEL";
    case TTN_GETDISPINFOW: return "TTN_GETDISPINFOW";
    default: return nullptr;
  }
}

// The dialog object of the tool: the base dialog, whose InitDialog makes
// the controls, and which prints what it is sent.
// The dialog the tool runs: a plain dialog object over the template, or the
// dialog class of the template (the user paper-size dialog binds the
// document paper sizes as the paper-size control opens it).
template <class Base>
class HostDialog : public Base {
 public:
  // The arguments after png go to Base unchanged, because the dialog classes differ in their
  // constructors: the free-size dialog takes no id and the form view dialog takes one argument
  // more than the other form dialogs.
  template <class... Args>
  explicit HostDialog(std::string png, Args&&... args) : Base(std::forward<Args>(args)...), png_(std::move(png)) {}

  // Makes the control objects and reports how many there are. The result is 1 even when they could
  // not be made, so that failure is printed and not passed on to the caller.
  int InitDialog() override {
    bool made = true;
    // The plain dialog object needs the separate CreateControls call, and without a control
    // factory it is left out. The dialog classes of their own take the other branch, where their
    // InitDialog result says whether it worked.
    if constexpr (std::is_same_v<Base, UIProc::CPsDlgObj>) {
      UIProc::CPsDlgObj::InitDialog();
      if (!UIProc::HasControlFactory())
        std::printf("No control factory: the dialog shows its windows without control objects\n");
      else
        made = this->CreateControls() != 0;
    } else {
      made = Base::InitDialog() != 0;
    }
    if (!made) std::printf("The dialog has no control table or its controls could not be made\n");
    std::printf("Control objects: %zu\n", this->Controls().size());
    return 1;
  }

  // Called from outside the class by the step observer in RunHostDialog, which takes null to mean
  // that there is no window to render.
  HWND GetHwnd() { return Base::GetHwnd(); }

  // The message is described before Base handles it, so its line stands above whatever the handler
  // prints. The picture and the tooltip text come after Base, because both show what the handler
  // has done.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    Describe(msg, wParam, lParam);
    const LRESULT result = Base::WindowProc(hwnd, msg, wParam, lParam);
    if (msg == WM_INITDIALOG && !png_.empty()) {
      // A dialog need not be visible yet during WM_INITDIALOG, so it is shown before the picture
      // is taken.
      ShowWindow(hwnd, SW_SHOW);
      Render(png_);
    }
    // By now Base has had its chance to answer the request, so szText can be read from the same
    // structure.
    if (msg == WM_NOTIFY && lParam != 0 && reinterpret_cast<NMHDR*>(lParam)->code == TTN_GETDISPINFOW) {
      const auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
      // With TTF_IDISHWND set, idFrom holds the tool's window handle and not a number; otherwise
      // the sender's window is used to find the control id.
      HWND tool = (info->uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(info->hdr.idFrom) : info->hdr.hwndFrom;
      std::printf("Tooltip of control %d: \"%s\"\n", GetDlgCtrlID(tool), ToUtf8(info->szText).c_str());
    }
    return result;
  }

  // A failure is printed and remembered but does not stop the dialog; RunHostDialog turns the flag
  // into exit code 3 once the dialog has ended. The client rectangle is read for the printed size
  // and has no part in the rendering.
  void Render(const std::string& file) {
    RECT r{};
    GetClientRect(GetHwnd(), &r);
    if (!zv::RenderWindowPng(GetHwnd(), file)) {
      std::printf("Cannot render to %s\n", file.c_str());
      renderFailed_ = true;
      return;
    }
    std::printf("Rendered %ld x %ld pixels to %s\n", long(r.right), long(r.bottom), file.c_str());
  }
  bool RenderFailed() const { return renderFailed_; }

 private:
  // Writes the line for a message before it is dispatched. Messages not listed pass silently, as
  // does a WM_NOTIFY whose code NotifyName does not know.
  static void Describe(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      case WM_INITDIALOG: std::printf("WM_INITDIALOG -> OnInitDialog\n"); break;
      case WM_DESTROY: std::printf("WM_DESTROY -> OnDestroy\n"); break;
      case WM_COMMAND:
        // The low word of wParam is the control id and the high word the notification: 0x000103E9
        // is control 1001 with notification 1.
        std::printf("WM_COMMAND control %u notification %s -> OnCommand\n", unsigned(LOWORD(wParam)),
                    HexWord(HIWORD(wParam)).c_str());
        break;
      case WM_HSCROLL:
      case WM_VSCROLL:
        std::printf("%s control %d -> OnScroll\n", msg == WM_HSCROLL ? "WM_HSCROLL" : "WM_VSCROLL",
                    GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
        break;
      case WM_DRAWITEM: std::printf("WM_DRAWITEM control %u -> OnDrawItem\n", unsigned(wParam)); break;
      case WM_MEASUREITEM: std::printf("WM_MEASUREITEM control %u -> OnMeasureItem\n", unsigned(wParam)); break;
      case WM_HELP: std::printf("WM_HELP -> OnHelp\n"); break;
      case WM_CONTEXTMENU:
        // The coordinates are signed 16-bit values, so the casts through short turn 0xFFFF into
        // -1, which is what a menu opened from the keyboard sends for both.
        std::printf("WM_CONTEXTMENU at %d,%d -> OnContextMenu\n", int(short(LOWORD(lParam))),
                    int(short(HIWORD(lParam))));
        break;
      case WM_NOTIFY:
        if (lParam != 0) {
          const auto* header = reinterpret_cast<const NMHDR*>(lParam);
          const char* name = NotifyName(header->code);
          if (name != nullptr) std::printf("WM_NOTIFY %s\n", name);
        }
        break;
      default: break;
    }
  }
  std::string png_;
  bool renderFailed_ = false;
};

// Declared ahead because RunDialog, which chooses the dialog class, comes before the definition.
template <class Dialog>
int RunHostDialog(Dialog& dialog, UIProc::CUIProcMgr& manager, const std::string& printer, unsigned long id, HWND host,
                  const std::string& pngEach, const std::string& png, const std::string& scriptFile);

// Checks the arguments and the script before it opens the printer, so a mistake in them costs no
// work on the driver's data. Then it opens the manager, makes sure that the template exists, hands
// over the input and picks the dialog class by id. From there RunHostDialog runs the dialog,
// except with --message, which goes to RunHideableMessage.
int RunDialog(const std::vector<std::string>& args) {
  // The control factory and the form classes are registered before any dialog object is made. A
  // factory that is already in place is kept.
  if (!UIProc::HasControlFactory()) UIProc::InstallControlFactory();
  // The resident-form dialogs and their controls, as the UI module has them.
  UIProc::RegisterFormDialogClasses();
  UIProc::RegisterFormControls();
  const char* usage =
      "usage: zvhost dialog PRINTER ID [--lang L] [--inspect] [--script FILE] [--png FILE] [--png-each DIR] "
      "[--metrics fixed|fonts] [--message ID]";
  if (args.size() < 2) Fail(1, usage);
  const DWORD id = Number(args[1], 0xFFFF);
  // Number accepts 0, so the lower bound needs its own test.
  if (id == 0) Fail(1, "dialog: the dialog id must not be 0");
  LANGID language = 0;
  bool inspect = false, metricsSet = false;
  // -1 means that --message was not given, since 0 is accepted as a message id. The limit of
  // 0x7FFFFFFF below keeps a given id from turning negative.
  long message = -1;
  std::string scriptFile, png, pngEach;
  for (size_t k = 2; k < args.size(); ++k) {
    if (args[k] == "--lang" && k + 1 < args.size()) language = LANGID(Number(args[++k], 0xFFFF));
    else if (args[k] == "--inspect") inspect = true;
    else if (args[k] == "--script" && k + 1 < args.size()) scriptFile = args[++k];
    else if (args[k] == "--png" && k + 1 < args.size()) png = args[++k];
    else if (args[k] == "--png-each" && k + 1 < args.size()) pngEach = args[++k];
    else if (args[k] == "--message" && k + 1 < args.size()) message = long(Number(args[++k], 0x7FFFFFFF));
    else if (args[k] == "--metrics" && k + 1 < args.size()) {
      zv::TextMetricsKind kind;
      if (!zv::ParseTextMetricsKind(args[++k], &kind)) Fail(1, "dialog: --metrics takes fixed or fonts");
      zv::SetTextMetricsKind(kind);
      metricsSet = true;
    } else Fail(1, "unknown argument '" + args[k] + "' to dialog\n" + usage);
  }
  // A person looks at the pictures: real fonts unless asked otherwise.
  if (!metricsSet) zv::SetTextMetricsKind(zv::TextMetricsKind::Fonts);

  std::vector<zv::InputScript> scripts;
  if (!scriptFile.empty()) {
    const std::string text = ReadScriptFile("dialog", scriptFile);
    std::string error;
    if (!zv::ParseInputScripts(text, &scripts, &error)) Fail(1, "dialog: " + scriptFile + ": " + error);
    // A render step writes its picture beside those of --png or --png-each, so without either it
    // has no folder. It is refused here with its line number, before the dialog runs.
    for (const zv::InputScript& s : scripts)
      for (const zv::InputStep& st : s.steps)
        if (st.op == zv::InputStep::Render && png.empty() && pngEach.empty())
          Fail(1, "dialog: " + scriptFile + ": line " + std::to_string(st.line) + ": a render step needs --png or --png-each");
  } else {
    // The tool's own input: the dialog is shown, then cancelled.
    zv::InputScript own;
    // The input is tied to a dialog by template id, so the built-in script has to carry the id
    // that is about to be opened.
    own.templateId = id;
    zv::InputStep cancel;
    cancel.op = zv::InputStep::End;
    cancel.value = IDCANCEL;
    own.steps.push_back(cancel);
    scripts.push_back(own);
  }
  if (!pngEach.empty()) {
    std::error_code ec;
    // A folder that exists already is no error for create_directories; ec is set when the path
    // cannot be made.
    fs::create_directories(pngEach, ec);
    if (ec) Fail(3, "dialog: cannot make the folder " + pngEach);
  }

  const std::u16string name = ToU16(args[0]);
  // Declared before the manager, which is given its handle, and therefore closed after the manager
  // is destroyed.
  Printer pr(name);
  UIProc::CUIProcMgr manager(name.c_str(), pr.get(), 0, 0);
  if (!manager.Initialize(nullptr, 1, nullptr, nullptr, 0, language))
    Fail(3, "dialog: the UI process manager of '" + args[0] +
                "' cannot be opened (its model data, string data, dialog templates or dependency data are missing)");
  // Set after Initialize and before a dialog object is made, so the dialog meets the inspection
  // mode from its start.
  if (inspect) manager.SetUIMode(UIProc::kUIModeInspect);
  const BYTE* block = nullptr;
  size_t size = 0;
  // Asking for the template here lets a wrong id end with a clear message. The same bytes then
  // serve to read the style below.
  if (!manager.Templates().GetDlgTemplate(&manager.Resources(), id, &block, &size) || block == nullptr)
    Fail(3, "dialog: the dialog templates of '" + args[0] + "' have no dialog " + std::to_string(id));
  // A property page is a child dialog: it gets a window to sit in, as a
  // sheet would give it.
  zv::DialogTemplate parsed;
  // If the template cannot be parsed, child is false and the dialog is run without a host window.
  const bool child = zv::ParseDialogTemplate(block, size, &parsed, nullptr) && (parsed.style & WS_CHILD);
  HWND host = child ? zv::CreateTestWindow(nullptr, 1, 1, GetSysColor(COLOR_BTNFACE)) : nullptr;

  // The input has to be in place before the dialog starts, because DoModal does not return until
  // the dialog has ended.
  for (zv::InputScript& s : scripts) zv::SetDialogInput(s);
  if (message >= 0) {
    if (id != UIProc::kNextHideMessageDialog)
      Fail(1, "dialog: --message opens the notice of dialog " + std::to_string(UIProc::kNextHideMessageDialog));
    return RunHideableMessage(manager, int(message), png, !scriptFile.empty());
  }
  // This dialog is recognised by the template id of its own class, which is why its constructor is
  // given no id.
  if (id == UIProc::CFreeSizeDlg::kTemplate) {
    HostDialog<UIProc::CFreeSizeDlg> dialog(png, &manager, 0, nullptr);
    return RunHostDialog(dialog, manager, args[0], id, host, pngEach, png, scriptFile);
  }
  // The resident-form dialogs hold what their controls share.
  auto form = [&](auto* kind) {
    // kind carries just a type: the callers pass a typed null pointer, which is never
    // dereferenced, and decltype turns it into the class to create. That keeps one body for the
    // five dialogs that share the same constructor arguments.
    HostDialog<std::remove_pointer_t<decltype(kind)>> dialog(png, &manager, WORD(id), 0);
    return RunHostDialog(dialog, manager, args[0], id, host, pngEach, png, scriptFile);
  };
  switch (id) {
    case UIProc::kFormSelectDialog: return form(static_cast<UIProc::CFormSelectDlg*>(nullptr));
    case UIProc::kFormPresetDialog: return form(static_cast<UIProc::CFormPresetDlg*>(nullptr));
    case UIProc::kFormEditDialog: return form(static_cast<UIProc::CFormEditDlg*>(nullptr));
    case UIProc::kFormRegisterDialog: return form(static_cast<UIProc::CEmbedFormRegDlg*>(nullptr));
    case UIProc::kFormFolderDialog: return form(static_cast<UIProc::CEmbedFormFldDlg*>(nullptr));
    case UIProc::kFormViewDialog: {
      // Opened on its own it has no opener: its image area draws nothing
      // (the selection dialog's previews open it with their side).
      HostDialog<UIProc::CFormViewDlg> view(png, &manager, WORD(id), 0, 0);
      return RunHostDialog(view, manager, args[0], id, host, pngEach, png, scriptFile);
    }
    default: break;
  }
  // Ids without a class of their own run as the plain dialog object, whose controls HostDialog
  // makes through CreateControls.
  HostDialog<UIProc::CPsDlgObj> dialog(png, &manager, WORD(id), 0);
  return RunHostDialog(dialog, manager, args[0], id, host, pngEach, png, scriptFile);
}

// Installs an observer that reports each step, runs the dialog to its end and turns what was noted
// on the way into the exit code. It is a template because each HostDialog instance is a separate
// type, and it needs the dialog's own Render and RenderFailed.
template <class Dialog>
int RunHostDialog(Dialog& dialog, UIProc::CUIProcMgr& manager, const std::string& printer, unsigned long id, HWND host,
                  const std::string& pngEach, const std::string& png, const std::string& scriptFile) {
  // Counts the played steps apart from render steps, and gives the --png-each pictures their
  // numbers.
  int step = 0;
  // Line of the first step whose control the dialog lacks, 0 while there is none. It is noted
  // during the run and reported after it, when the dialog has ended and the host window is gone.
  int badLine = 0;
  bool renderFailed = false;
  // Render steps go beside the other pictures.
  const fs::path renderDir = !pngEach.empty() ? fs::path(pngEach) : fs::path(png).parent_path();
  // The lambda refers to locals of this function and to the dialog, so it must be taken out again
  // before they go out of scope.
  zv::SetInputObserver([&](HWND dlg, const zv::InputStep& played) {
    // Called ahead of both branches, so the window events stand above the line of the step. The
    // second call after DoModal does the same for what follows the last step.
    PrintWindowEvents({.steps = false, .helpWindowType = true});
    // A render step pictures dlg, the window the step was played in, and returns before the
    // counter moves. With --png out/a.png, the step "render b" writes out/b.png, and the numbering
    // of the other pictures stays the same.
    if (played.op == zv::InputStep::Render) {
      const fs::path file = renderDir / (ToUtf8(played.text) + ".png");
      RECT r{};
      GetClientRect(dlg, &r);
      if (zv::RenderWindowPng(dlg, file))
        std::printf("Rendered '%s' %ld x %ld pixels to %s\n", ToUtf8(played.text).c_str(), long(r.right),
                    long(r.bottom), file.string().c_str());
      else
        renderFailed = true;
      return;
    }
    ++step;
    // A control number of 0 means that the step names no control. The badLine == 0 test keeps the
    // first bad line when several steps are wrong.
    if (played.control != 0 && GetDlgItem(dlg, played.control) == nullptr && badLine == 0) badLine = played.line;
    if (played.line > 0) std::printf("Step %d (line %d) done\n", step, played.line);
    // A step can end the dialog, so the window is checked before it is rendered.
    if (!pngEach.empty() && dialog.GetHwnd() != nullptr) {
      char file[32];
      // Two digits keep the files in order up to step-99.png; from 100 on the name simply grows,
      // and the buffer has room for any int.
      std::snprintf(file, sizeof file, "step-%02d.png", step);
      dialog.Render((fs::path(pngEach) / file).string());
    }
  });
  std::printf("Dialog %u of %s, UI mode %u\n", unsigned(id), printer.c_str(), unsigned(manager.UIMode()));
  const INT_PTR result = dialog.DoModal(host);
  // Removed straight after the modal run, ahead of the Fail calls and the return below.
  zv::SetInputObserver(nullptr);
  PrintWindowEvents({.steps = false, .helpWindowType = true});
  // The host goes after its child dialog has ended. It is null for a dialog that is not a child.
  if (host) DestroyWindow(host);
  // Tested before the result, so a script that names a missing control is reported with its line
  // even if the dialog itself ended normally.
  if (badLine != 0)
    Fail(3, "dialog: " + scriptFile + ": line " + std::to_string(badLine) + ": the dialog has no control for this step");
  // 0 and -1 are both failures to run, told apart so that the message can name the cause; other
  // values are the dialog's own result.
  if (result == 0) Fail(3, "dialog: the dialog could not be run (no UI core for its snapshot)");
  if (result == -1) Fail(3, "dialog: the window system cannot make dialog " + std::to_string(id));
  std::printf("Dialog ended with %d\n", int(result));
  // The || binds tighter than the ?:, so a failed picture of either kind, from the dialog's Render
  // or from a render step, gives 3 although the dialog ended normally.
  return dialog.RenderFailed() || renderFailed ? 3 : 0;
}

CommandRegistrar dialogCmd{
    {"dialog",
     "  dialog PRINTER ID [--lang L] [--inspect] [--script FILE] [--png FILE]\n"
     "         [--png-each DIR] [--metrics fixed|fonts] [--message ID]\n"
     "                      run dialog ID of the printer's UI as a modal dialog object of its UI\n"
     "                      process manager on the headless window system, with the script's\n"
     "                      steps (without one: shown, then cancelled); prints the messages the\n"
     "                      dialog routes, boxes, menus, help requests, tooltip texts and the\n"
     "                      result; --png renders it after WM_INITDIALOG, --png-each DIR after\n"
     "                      every step (a \"render NAME\" step writes NAME.png beside them);\n"
     "                      --inspect runs it in the inspection mode (UI mode 2);\n"
     "                      --message ID opens dialog 1243 as the notice of message ID that the\n"
     "                      user can hide (nothing is shown once it is hidden)\n",
     26, true, RunDialog}};

}  // namespace
}  // namespace zvhost
