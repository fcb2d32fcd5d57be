// zvhost show-ui, preview, export-resources, xml2csv and autocheck: the
// configuration and translation tools' exports of zvui, bound by name from
// the built module as such a tool binds them. The folder browser and the
// open dialog they may show are answered with --choose (a path) or left to
// cancel; sheets and dialogs take the script file's steps and are rendered.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/dialog_results.h"
#include "platform/base/strings.h"
#include "platform/gdi/measure.h"
#include "platform/module/module.h"
#include "platform/window/commdlg.h"
#include "platform/window/input.h"
#include "platform/window/render.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/sheet_renders.h"
#include "tools/zvhost/window_events.h"
#include "ui/module/uitool_abi.h"

namespace zvhost {
namespace {

// Runs the UI tool exports of the built module from the command line. Each command checks its
// arguments, binds one export by name, queues the input or answers its dialogs will need, and then
// makes the call, which returns only when those dialogs are done. Input, folder and file answers
// and observers therefore have to be set before the call. Afterwards the window events and the raw
// result are printed first, and only then is the result turned into an exit code.
constexpr const char* kExportUsage = "usage: zvhost export-resources FOLDER MODULE | export-resources --choose FOLDER";
constexpr const char* kCsvUsage = "usage: zvhost xml2csv TEMPLATE | xml2csv --choose TEMPLATE";

// zvui of the build, and one of its exports.
template <class Fn>
Fn Export(const char* cmd, const char* name) {
  // The module handle is never released, so the returned function pointer stays valid for the rest
  // of the run.
  const std::string path = std::string(ZV_DEFAULT_MODULES_DIR) + "/zvui.so";
  HMODULE ui = LoadLibraryA(path.c_str());
  if (ui == nullptr) Fail(3, std::string(cmd) + ": cannot load " + path);
  // Nothing checks the cast: Fn has to match the export's real signature, which is why callers
  // take the types from the ABI header.
  auto fn = reinterpret_cast<Fn>(GetProcAddress(ui, name));
  if (fn == nullptr) Fail(3, std::string(cmd) + ": " + path + " does not export " + name);
  return fn;
}

LANGID Language(const char* cmd, const std::string& text) {
  try {
    size_t used = 0;
    const unsigned long v = std::stoul(text, &used, 0);
    // The whole text must be used, so 1033x is refused, and 0x411 gives 1041. A negative number
    // wraps to a huge value and fails the range test.
    if (used == text.size() && v <= 0xFFFF) return LANGID(v);
  } catch (...) {
  }
  // Reached both from a value out of range and from an exception of stoul. It stands after the try
  // block, where catch (...) cannot swallow what it raises.
  Fail(1, std::string(cmd) + ": --lang takes a language id (1033, 0x411)");
}

// The defaults carry meaning: language 0 is none asked for, and dialog -1 means the whole sheet,
// as 0 is a number the parser accepts.
struct SheetArgs {
  std::string target, script, png;
  LANGID language = 0;
  long dialog = -1;
};

SheetArgs ParseSheetArgs(const char* cmd, const char* usage, const std::vector<std::string>& a, bool preview) {
  SheetArgs o;
  if (a.empty() || a[0].empty() || a[0][0] == '-') Fail(1, usage);
  o.target = a[0];
  for (size_t k = 1; k < a.size(); ++k) {
    // Each option here takes a value, so a last argument standing alone is a usage error and the
    // ++k below stays within the list.
    if (k + 1 >= a.size()) Fail(1, usage);
    // --lang and --dialog are accepted only for preview. The dialog id goes through the language
    // parser, which limits it to 0xFFFF.
    if (a[k] == "--script") o.script = a[++k];
    else if (a[k] == "--png") o.png = a[++k];
    else if (preview && a[k] == "--lang") o.language = Language(cmd, a[++k]);
    else if (preview && a[k] == "--dialog") o.dialog = long(Language(cmd, a[++k]));
    else Fail(1, usage);
  }
  return o;
}

int ShowUi(const std::vector<std::string>& a) {
  const char* usage = "usage: zvhost show-ui PRINTER [--script FILE] [--png DIR]";
  const SheetArgs o = ParseSheetArgs("show-ui", usage, a, false);
  auto fn = Export<zv::uitool::ShowUIfromCFGXFn>("show-ui", "ShowUIfromCFGX");
  LoadScript("show-ui", o.script);
  int result = 0;
  bool failed = false;
  {
    // The object has to exist while the sheet runs, as it collects the page renders. Its failure
    // flag is copied out before the block ends and destroys it.
    PageRenders renders("show-ui", o.png);
    result = fn(nullptr, zv::ToU16(o.target).c_str());
    failed = renders.Failed();
  }
  PrintWindowEvents({});
  // Printed before any failure is raised, so the export's own value is visible whatever the exit
  // code.
  std::printf("Result: %d\n", result);
  // A rendering failure is tested first: if a page failed and the result is -1 as well, the
  // command exits with 4, not 2.
  if (failed) Fail(4, "show-ui: a page could not be rendered");
  // Only -1 and -11 count as failures here; any other result, including that of a cancelled sheet,
  // exits with 0.
  if (result == -1 || result == -11) Fail(2, "show-ui: the printer's sheet could not be shown");
  return 0;
}

int Preview(const std::vector<std::string>& a) {
  const char* usage = "usage: zvhost preview TEMPLATE [--lang L] [--dialog ID] [--script FILE] [--png DIR]";
  const SheetArgs o = ParseSheetArgs("preview", usage, a, true);
  LoadScript("preview", o.script);
  int result = 0;
  bool failed = false;
  // A negative id means that --dialog was not given, so the whole sheet is shown; otherwise the
  // single dialog is.
  if (o.dialog < 0) {
    auto fn = Export<zv::uitool::PreviewUIFn>("preview", "PreviewUI");
    PageRenders renders("preview", o.png);
    result = fn(o.target.c_str(), o.language);
    failed = renders.Failed();
  } else {
    auto fn = Export<zv::uitool::PreviewDialogFn>("preview", "PreviewDialog");
    // The dialog as it stands after each step of the script.
    std::filesystem::path file;
    // Without --png the path stays empty, no observer is set, and the emptiness is tested again
    // before the file is reported.
    if (!o.png.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(o.png, ec);
      file = std::filesystem::path(o.png) / ("dialog-" + std::to_string(o.dialog) + ".png");
      // Each step overwrites the same file, so it ends up showing the dialog after the last step.
      // The lambda refers to the locals file and failed and must be removed before they go out of
      // scope.
      zv::SetInputObserver([&](HWND dialog, const zv::InputStep&) {
        if (!zv::RenderWindowPng(dialog, file)) failed = true;
      });
    }
    result = fn(o.target.c_str(), o.language, DWORD(o.dialog));
    zv::SetInputObserver(nullptr);
    if (!file.empty() && !failed && result) std::printf("Dialog %ld rendered to %s\n", o.dialog, file.string().c_str());
  }
  PrintWindowEvents({});
  std::printf("Result: %d\n", result);
  if (failed) Fail(4, "preview: could not render");
  if (!result) Fail(2, "preview: nothing was shown (the path needs its folder, the file set its templates)");
  return 0;
}

int ExportResources(const std::vector<std::string>& a) {
  // Bound before the arguments are looked at, so a module that cannot be loaded gives exit 3 even
  // when the arguments are wrong too.
  auto fn = Export<zv::uitool::CreateXMLFromUIResourceModuleFn>("export-resources", "CreateXMLFromUIResourceModule");
  int result = 0;
  if (a.size() == 2 && a[0] == "--choose") {
    // Queued before the call: with null arguments the export asks for the folder through the
    // browser, which then takes this answer.
    zv::QueueFolderAnswer(zv::ToU16(a[1]));
    result = fn(nullptr, nullptr);
  } else if (a.size() == 2 && a[0][0] != '-' && a[1][0] != '-') {
    result = fn(a[1].c_str(), a[0].c_str());
  } else {
    Fail(1, kExportUsage);
  }
  PrintWindowEvents({});
  std::printf("Result: %d\n", result);
  if (!result) Fail(2, "export-resources: no module was exported (a folder ends with its separator and is named by a language code)");
  return 0;
}

int XmlToCsv(const std::vector<std::string>& a) {
  auto fn = Export<zv::uitool::ConvertXML2CSVFn>("xml2csv", "ConvertXML2CSV");
  int result = 0;
  if (a.size() == 2 && a[0] == "--choose") {
    // As with the folder browser, the answer has to be waiting before the null argument makes the
    // export show its open dialog.
    zv::QueueFileAnswer(zv::ToU16(a[1]));
    result = fn(nullptr);
  } else if (a.size() == 1 && a[0][0] != '-') {
    result = fn(a[0].c_str());
  } else {
    Fail(1, kCsvUsage);
  }
  PrintWindowEvents({});
  std::printf("Result: %d\n", result);
  if (!result) Fail(2, "xml2csv: not every language was converted");
  return 0;
}

int AutoCheck(const std::vector<std::string>& a) {
  const char* usage = "usage: zvhost autocheck TEMPLATE [--lang L] [--previews] [--metrics fixed|fonts]";
  if (a.empty() || a[0].empty() || a[0][0] == '-') Fail(1, usage);
  LANGID language = 0;
  bool previews = false;
  zv::TextMetricsKind metrics = zv::TextMetricsKind::Fonts;
  for (size_t k = 1; k < a.size(); ++k) {
    // --previews is the one option without a value, so the k + 1 test is made per option here and
    // not once for the loop.
    if (a[k] == "--previews") previews = true;
    else if (a[k] == "--lang" && k + 1 < a.size()) language = Language("autocheck", a[++k]);
    else if (a[k] == "--metrics" && k + 1 < a.size()) {
      if (!zv::ParseTextMetricsKind(a[++k], &metrics)) Fail(1, "autocheck: --metrics takes fixed or fonts");
    } else Fail(1, usage);
  }
  // Set before the export runs, as the widths it compares depend on the metrics in force.
  zv::SetTextMetricsKind(metrics);
  auto fn = Export<zv::uitool::AutoCheckStringFn>("autocheck", "AutoCheckString");
  // Each language's preview sheet is shown and closed.
  zv::ClearInput();
  zv::InputScript close;
  close.caption = u"Preview";
  zv::InputStep cancel;
  cancel.op = zv::InputStep::Click;
  cancel.control = IDCANCEL;
  close.steps.push_back(cancel);
  // The script is matched by caption and clicks Cancel, so a preview sheet closes itself instead
  // of waiting for input.
  zv::SetDialogInput(close);
  const int result = fn(a[0].c_str(), previews ? 1 : 0, language);
  PrintWindowEvents({});
  std::printf("Result: %d\n", result);
  if (!result) Fail(2, "autocheck: the check could not run (the path needs its folder, the file set its string data)");
  // The log lies in the template's folder: for models/ABCDE.CFX it is models/AutoCheck.txt.
  const std::filesystem::path log = std::filesystem::path(a[0]).parent_path() / "AutoCheck.txt";
  std::error_code ec;
  // The overload with an error code does not throw. Having no log is a valid outcome and still
  // exits with 0.
  if (!std::filesystem::exists(log, ec)) {
    std::printf("No log was written (no dialog was checked, and the save dialog was not answered)\n");
    return 0;
  }
  std::printf("%s:\n", log.string().c_str());
  std::fflush(stdout);
  // The log is in the ANSI code page; shown as UTF-8.
  const std::string text = zv::ToUtf8(zv::MbToU16(zv::ReadWholeFile(log).value_or("")));
  // Written by length, so a zero character in the log does not cut the output short. A log that
  // cannot be read comes out as empty text.
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

// The commands here that take a PRINTER pass true before their function; those that work on a
// template or folder alone pass false.
CommandRegistrar showUiCmd{
    {"show-ui",
     "  show-ui PRINTER [--script FILE] [--png DIR]\n"
     "                      the printer's document property sheet in inspection mode, as a\n"
     "                      configuration tool shows it (no parent window); a sheet that\n"
     "                      does not end with OK leaves the settings as they were; each page\n"
     "                      rendered into DIR as page-N.png once shown\n",
     26, true, ShowUi}};

CommandRegistrar previewCmd{
    {"preview",
     "  preview TEMPLATE [--lang L] [--dialog ID] [--script FILE] [--png DIR]\n"
     "                      the property sheet (or, with --dialog, one dialog without\n"
     "                      behaviour) built from the UI resource files beside TEMPLATE\n"
     "                      (their names share its first five characters), no printer\n"
     "                      needed; pages rendered as page-N.png, a dialog as dialog-ID.png\n",
     26, false, Preview}};

CommandRegistrar exportResourcesCmd{
    {"export-resources",
     "  export-resources FOLDER MODULE | export-resources --choose FOLDER\n"
     "                      the UI resource module FOLDER/MODULE (FOLDER ends with its\n"
     "                      separator, its name a language code: us, ja, ...) as the\n"
     "                      dialog-template and string XML beside it (ZV0000X4.E.CFX,\n"
     "                      ZV0000XS.CFX); --choose answers the folder browser with FOLDER\n"
     "                      and exports every *bc.dll below it (modules are read as data)\n",
     26, false, ExportResources}};

CommandRegistrar autocheckCmd{
    {"autocheck",
     "  autocheck TEMPLATE [--lang L] [--previews] [--metrics fixed|fonts]\n"
     "                      the text-fit check of the UI resource files beside TEMPLATE: each\n"
     "                      button and static text wider than its control, per language\n"
     "                      (or L only), written to AutoCheck.txt beside it and printed;\n"
     "                      widths are measured with this system's fonts (the faces the\n"
     "                      templates name mapped to installed ones), so the lines tell what\n"
     "                      does not fit here; --metrics fixed uses the fixed test metrics;\n"
     "                      --previews shows (and closes) each language's property sheet\n",
     26, false, AutoCheck}};

CommandRegistrar xmlToCsvCmd{
    {"xml2csv",
     "  xml2csv TEMPLATE | xml2csv --choose TEMPLATE\n"
     "                      one UTF-16 CSV table of dialogs and controls per language of the\n"
     "                      string data beside TEMPLATE (TEMPLATE.0x409.txt, ...); --choose\n"
     "                      answers the open dialog with TEMPLATE\n",
     26, false, XmlToCsv}};

}  // namespace
}  // namespace zvhost
