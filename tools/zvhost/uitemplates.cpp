// zvhost ui-string and dialog-template: the UI strings, dynamic data and
// dialog templates of a printer's model files as the driver's UI resolves
// them: the string data and dialog-template XML the printer's driver INI
// names, in the display language the driver would choose (or --lang).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "platform/gdi/measure.h"
#include "platform/window/dialog.h"
#include "platform/window/dlgtemplate.h"
#include "platform/window/input.h"
#include "platform/window/render.h"
#include "ui/core/inireader.h"
#include "ui/ddi/convdlgtmpl.h"
#include "ui/ddi/pagedata.h"
#include "ui/ddi/uipageresource.h"
#include "ui/manager/uicoremgr.h"

#include "tools/zvhost/host.h"
#include "tools/zvhost/template_render.h"
#include "tools/zvhost/window_events.h"

namespace zvhost {
namespace {

// Resolves strings and dialogs from a printer's model files and prints, saves or renders them.
// Both commands first parse their numbers, then go from printer to driver INI to string data,
// which settles the language used from there on. The dialog command has the XML converted to a
// template block, and the file output, the rendering and the binding list all work on that one
// block. Rendering makes a real dialog on the headless window system, so creation, script steps,
// drawing and destruction have to keep their order.
DWORD Number(const std::string& cmd, const std::string& text, DWORD most) {
  char* end = nullptr;
  // Base 0 lets the prefix choose: 1033 and 0x409 both work, and a leading 0 means octal, so 010
  // is 8.
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  // strtoul accepts a minus sign and wraps the value, hence the separate test for it. Empty text
  // needs its own test too, since it leaves end on the terminator just as a full parse does.
  if (text.empty() || *end != 0 || text[0] == '-' || v > most) Fail(1, cmd + ": '" + text + "' is not a number up to " + std::to_string(most));
  return DWORD(v);
}

// Filled in by OpenUiFiles through a pointer and then kept in the caller's frame, so the paths and
// the string data last for the whole command.
struct UiFiles {
  std::u16string printer;
  std::u16string ini;
  CFilePagePath paths;
  UIProc::CUIPageResource res;
};

// The printer's INI, file paths and string data, in the language asked for.
void OpenUiFiles(const std::string& cmd, const std::string& printer, LANGID language, UiFiles* f) {
  f->printer = ToU16(printer);
  Printer pr(f->printer);
  f->ini = DataFileOf(pr.get());
  if (f->ini.empty()) Fail(3, cmd + ": the driver of '" + printer + "' names no data file");
  // The paths are bound to the printer and its INI first; the string data lookup below depends on
  // that.
  f->paths.BindPrinter(f->printer.c_str(), f->ini.c_str());
  WCHAR path[MAX_PATH] = {};
  if (!f->paths.GetFilePath(kFileKindStringData, path, MAX_PATH, 1, 1))
    Fail(3, cmd + ": the driver INI " + ToUtf8(f->ini) + " names no string data (StringData) that exists");
  // A language of 0, the callers' default when --lang is absent, leaves the choice to the string
  // data object. Callers read the outcome back with GetLangID.
  f->res.SetStringData(path, language);
  // A language id of 0 after loading is the sign of failure here, so callers can count on a
  // nonzero one.
  if (f->res.GetLangID() == 0) Fail(3, cmd + ": the string data " + ToUtf8(path) + " cannot be read or has no language");
}

int UiString(const std::vector<std::string>& args) {
  const char* usage = "usage: zvhost ui-string PRINTER ID [--lang L] [--dynamic]";
  if (args.size() < 2) Fail(1, usage);
  const DWORD id = Number("ui-string", args[1], 0xFFFFFFFFu);
  LANGID language = 0;
  bool dynamic = false;
  for (size_t k = 2; k < args.size(); ++k) {
    // The limit of 0xFFFF keeps the cast to the 16-bit LANGID from cutting off bits: 0x10409 is
    // refused instead of becoming 0x409.
    if (args[k] == "--lang" && k + 1 < args.size()) language = LANGID(Number("ui-string", args[++k], 0xFFFF));
    else if (args[k] == "--dynamic") dynamic = true;
    else Fail(1, "unknown argument '" + args[k] + "' to ui-string\n" + usage);
  }
  UiFiles f;
  OpenUiFiles("ui-string", args[0], language, &f);
  std::u16string text;
  const LANGID shown = f.res.GetLangID();
  // GetString works in the language already set in f.res, while GetDynamicData has to be told it;
  // passing shown makes both look in the same one.
  const int found = dynamic ? f.res.GetDynamicData(id, &text, shown) : f.res.GetString(id, &text);
  if (!found) Fail(3, std::string("ui-string: no ") + (dynamic ? "dynamic data " : "string ") + std::to_string(id) +
                          " in language 0x" + [&] { char b[8]; std::snprintf(b, sizeof b, "%X", shown); return std::string(b); }());
  std::printf("%s\n", ToUtf8(text).c_str());
  return 0;
}


int DialogTemplate(const std::vector<std::string>& args) {
  const char* usage =
      "usage: zvhost dialog-template PRINTER ID [--lang L] [--out FILE] [--table] [--png FILE [--script FILE] "
      "[--metrics fixed|fonts]]";
  if (args.size() < 2) Fail(1, usage);
  const DWORD id = Number("dialog-template", args[1], 0xFFFF);
  if (id == 0) Fail(1, "dialog-template: the dialog id must not be 0");
  LANGID language = 0;
  std::string out, png, script;
  bool table = false, metricsSet = false;
  for (size_t k = 2; k < args.size(); ++k) {
    if (args[k] == "--lang" && k + 1 < args.size()) language = LANGID(Number("dialog-template", args[++k], 0xFFFF));
    else if (args[k] == "--out" && k + 1 < args.size()) out = args[++k];
    else if (args[k] == "--table") table = true;
    else if (args[k] == "--png" && k + 1 < args.size()) png = args[++k];
    else if (args[k] == "--script" && k + 1 < args.size()) script = args[++k];
    else if (args[k] == "--metrics" && k + 1 < args.size()) {
      // The setting is made at once, during parsing; metricsSet records it so that the default
      // further down does not overwrite it.
      zv::TextMetricsKind kind;
      if (!zv::ParseTextMetricsKind(args[++k], &kind)) Fail(1, "dialog-template: --metrics takes fixed or fonts");
      zv::SetTextMetricsKind(kind);
      metricsSet = true;
    } else Fail(1, "unknown argument '" + args[k] + "' to dialog-template\n" + usage);
  }
  // Only the rendering uses a script or metrics, so giving them without --png is refused rather
  // than silently ignored.
  if (png.empty() && (!script.empty() || metricsSet)) Fail(1, "dialog-template: --script and --metrics go with --png");
  // A person looks at the picture: real fonts unless asked otherwise.
  if (!metricsSet) zv::SetTextMetricsKind(zv::TextMetricsKind::Fonts);
  UiFiles f;
  OpenUiFiles("dialog-template", args[0], language, &f);
  UIProc::CConvDlgTmpl conv;
  // Takes the language the string data settled on, not the one asked for, so that the template and
  // its strings agree even when --lang was left out.
  conv.SetSource(f.printer.c_str(), f.ini.c_str(), nullptr, f.res.GetLangID());
  // The block is not freed here. conv stays in scope until the command ends, past the last use of
  // the block.
  const BYTE* block = nullptr;
  size_t size = 0;
  if (!conv.GetDlgTemplate(&f.res, id, &block, &size))
    Fail(3, "dialog-template: the dialog-template XML (DlgTmpl) of '" + args[0] + "' cannot be read or has no dialog " +
                std::to_string(id) + " in a language it can show");
  std::printf("Dialog %u: %zu bytes, language %s\n", id, size, HexWord(f.res.GetLangID()).c_str());
  if (!out.empty()) {
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(block), std::streamsize(size));
    if (!file) Fail(3, "dialog-template: cannot write " + out);
    std::printf("Written to %s\n", out.c_str());
  }
  if (!png.empty()) RenderTemplate("dialog-template", block, size, id, png, script);
  // Without --table the command ends here, and the printer's UI core is never opened.
  if (!table) return 0;

  // The page data's bindings come from the whole document over the
  // printer's UI core.
  CUIPageData page;
  UserIF::CUICoreManager manager;
  Printer pr(f.printer);
  // The conversion runs only if the core opened. The result is kept rather than acted on, because
  // the control table below does not need the core and is printed either way.
  const bool bound = manager.Open(pr.get(), nullptr, 0, 0) && conv.ConvertXMLToCtrlTbl(&page, manager.Core());
  std::printf("Control table:\n  %-8s %-9s %-8s %-8s %-8s %-6s %s\n", "control", "companion", "help", "help2",
              "tooltip", "create", "kind");
  // An entry with control id 0 ends the table. If the dialog has no table, only the heading is
  // printed.
  for (const ControlTableEntry* e = f.res.FindControlTable(id); e != nullptr && e->controlId != 0; ++e)
    std::printf("  %-8u %-9u %-8u %-8u %-8u %-6u %u\n", e->controlId, e->companionId, e->helpId, e->helpIdAlt,
                e->tooltipId, e->create, e->kind);
  if (!bound) {
    std::printf("Bindings: the printer's UI core cannot be opened\n");
    return 0;
  }
  std::printf("Bindings (control: function, item value):\n");
  // The loop refers to a member of the temporary Walk returns, which keeps the whole temporary
  // alive until the loop ends.
  for (const zv::dlg::Item& it : zv::dlg::Walk(block, size).items) {
    const ControlBinding b = page.GetControlData(it.id);
    // Controls whose function id is 0 have no binding and are left out. An item value of
    // 0xFFFFFFFF is shown as -1, the current item.
    if (b.functionId != 0)
      std::printf("  %-8u function %u, item %s\n", it.id, b.functionId,
                  b.itemValue == DWORD(-1) ? "-1 (the current item)" : std::to_string(b.itemValue).c_str());
  }
  return 0;
}

CommandRegistrar uiStringCmd{
    {"ui-string",
     "  ui-string PRINTER ID [--lang L] [--dynamic]\n"
     "                      the UI string ID (or dynamic-data entry) of the printer's model as\n"
     "                      the driver resolves it, in the display language it would choose\n",
     24, true, UiString}};

CommandRegistrar dialogTemplateCmd{
    {"dialog-template",
     "  dialog-template PRINTER ID [--lang L] [--out FILE] [--table]\n"
     "                  [--png FILE [--script FILE] [--metrics fixed|fonts]]\n"
     "                      build dialog ID from the model's dialog-template XML as a property\n"
     "                      page gets it; --out writes the template's bytes, --table prints\n"
     "                      its control table and the page-data bindings of its controls;\n"
     "                      --png makes the dialog on the headless window system (default\n"
     "                      dialog procedure), plays the script file's steps and renders it\n"
     "                      (text with the installed fonts, or the fixed test metrics)\n",
     25, true, DialogTemplate}};

}  // namespace

// Creates the template on the headless window system with the default
// dialog procedure, plays the script, renders the dialog as a PNG. The
// exit code: 0, or 3 when the dialog cannot be made or written.
int RenderTemplate(const std::string& cmd, const BYTE* block, size_t size, DWORD id, const std::string& png,
                   const std::string& scriptFile) {
  std::vector<zv::InputScript> scripts;
  if (!scriptFile.empty()) {
    const std::string text = ReadScriptFile(cmd, scriptFile);
    std::string error;
    // A script that does not parse is a usage error, exit 1, and is found before any window
    // exists.
    if (!zv::ParseInputScripts(text, &scripts, &error)) Fail(1, cmd + ": " + scriptFile + ": " + error);
  }
  // Has to come before the dialog is created, since it applies to the next one made.
  zv::SetNextDialogId(id);
  // A property page is a child dialog: it gets a window of the model to
  // sit in, as a sheet would give it.
  zv::DialogTemplate parsed;
  // If the block does not parse, child is false and creation is still tried without a host; the
  // error then comes from the window system.
  const bool child = zv::ParseDialogTemplate(block, size, &parsed, nullptr) && (parsed.style & WS_CHILD);
  HWND host = child ? zv::CreateTestWindow(nullptr, 1, 1, GetSysColor(COLOR_BTNFACE)) : nullptr;
  HWND dlg = zv::CreateDialogFromBytes(nullptr, block, size, host, nullptr, 0);
  if (!dlg) Fail(3, cmd + ": the window system cannot make dialog " + std::to_string(id) + ": " +
                        Win32Text(GetLastError()));
  ShowWindow(dlg, SW_SHOW);
  // The steps for this dialog: those naming it, else those naming none.
  const zv::InputScript* script = nullptr;
  WCHAR caption[256] = {};
  GetWindowTextW(dlg, caption, 256);
  // The caption must be non-empty to match, or a dialog without a caption would match every script
  // that names none. With no break, the last matching script wins; in the next loop the !script
  // test makes the first one win.
  for (const auto& s : scripts)
    if ((s.templateId && s.templateId == id) || (!s.caption.empty() && s.caption == caption)) script = &s;
  for (const auto& s : scripts)
    if (!script && !s.templateId && s.caption.empty()) script = &s;
  INT_PTR result = 0;
  bool ended = false;
  if (script)
    for (const zv::InputStep& step : script->steps) {
      if (!zv::PerformInputStep(dlg, step)) {
        DestroyWindow(dlg);
        Fail(3, cmd + ": " + scriptFile + ": line " + std::to_string(step.line) +
                    ": the dialog has no control for this step");
      }
      // The assignment is intended: once a step ends the dialog, as a click on OK may, the
      // remaining steps are not played and the result is kept for the last line.
      if ((ended = zv::DialogEnded(dlg, &result))) break;
    }
  PrintWindowEvents({.steps = true, .helpWindowType = false});
  RECT r{};
  // Read while the window still exists. A client rectangle starts at 0,0, so right and bottom are
  // the width and height reported below.
  GetClientRect(dlg, &r);
  const bool written = zv::RenderWindowPng(dlg, png);
  // The child goes before its host, because destroying the host would destroy the child with it
  // and leave dlg stale.
  DestroyWindow(dlg);
  if (host) DestroyWindow(host);
  // Checked only after both windows are gone, so a failed write leaves none behind.
  if (!written) Fail(3, cmd + ": cannot write " + png);
  std::printf("Rendered %ld x %ld pixels to %s\n", long(r.right), long(r.bottom), png.c_str());
  if (ended) std::printf("Dialog ended with %d\n", int(result));
  return 0;
}

}  // namespace zvhost
