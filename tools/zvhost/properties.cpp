// zvhost properties and printer-properties: the printing application's
// document properties and the printer's property sheet, through the
// spooler's client and the common property-sheet UI, on the headless window
// system.  The script plays the person at the sheet ("page N" moves between
// pages; a step's control is the sheet's button or the shown page's); every
// page is rendered once it is shown, and again as it is left when the script
// acted on it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/gdi/measure.h"
#include "platform/spool/docprops.h"
#include "platform/spool/printerui.h"
#include "platform/spool/spool.h"
#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "platform/window/propsheet.h"
#include "platform/window/render.h"

#include "tools/zvhost/host.h"
#include "tools/zvhost/sheet_renders.h"
#include "tools/zvhost/subdialogs.h"
#include "tools/zvhost/window_events.h"

namespace zvhost {
namespace {

namespace fs = std::filesystem;

// Filled by both commands' own parsers; an empty string means the option was not given. The
// printer-properties parser leaves devmode and noUi at their defaults, since it takes neither
// option.
struct SheetOptions {
  std::string script, pngDir, out, devmode;
  bool noUi = false, dialogs = false;
};

// The checks of the options that the script's steps need.
void CheckRenderOptions(const std::string& cmd, const SheetOptions& o, bool scriptRenders) {
  // scriptRenders is what LoadScript returned, so the script has to be loaded before this check
  // can run. A script without render steps passes with no folder at all.
  if (scriptRenders && o.pngDir.empty()) Fail(1, cmd + ": the script's render steps need --png DIR");
  if (o.dialogs && o.pngDir.empty()) Fail(1, cmd + ": --dialogs needs --png DIR");
}

// The byte count is printed after the write has succeeded, so a line on stdout means that the file
// is there. Failure ends with code 4, apart from the 1 of usage errors and the 3 of printer and
// driver errors.
void WriteFileOrFail(const std::string& cmd, const std::string& file, const uint8_t* bytes, size_t size) {
  if (!WriteOutputFile(fs::path(file), std::span<const uint8_t>(bytes, size)))
    Fail(4, cmd + ": cannot write " + file);
  std::printf("%zu bytes written to %s\n", size, file.c_str());
}

// Settles the options and the input DEVMODE, asks the driver for its size, then runs the sheet (or
// the path without one) in a single DocumentPropertiesW call. IDOK and IDCANCEL both return 0; the
// printed "OK" or "cancelled" tells them apart.
int RunProperties(const std::vector<std::string>& args) {
  const char* usage =
      "usage: zvhost properties PRINTER [--devmode IN] [--out OUT] [--script FILE] [--png DIR] [--dialogs] "
      "[--no-ui] [--metrics fixed|fonts]";
  if (args.empty()) Fail(1, usage);
  SheetOptions o;
  // A person looks at the pictures: real fonts unless asked otherwise.
  zv::TextMetricsKind metrics = zv::TextMetricsKind::Fonts;
  // args[0] is the printer, so parsing starts at 1. An option with a value takes the next argument
  // through ++k; as the last argument it fails the k + 1 test and falls through to "unknown
  // argument". A repeated option keeps its last value.
  for (size_t k = 1; k < args.size(); ++k) {
    if (args[k] == "--devmode" && k + 1 < args.size()) o.devmode = args[++k];
    else if (args[k] == "--out" && k + 1 < args.size()) o.out = args[++k];
    else if (args[k] == "--script" && k + 1 < args.size()) o.script = args[++k];
    else if (args[k] == "--png" && k + 1 < args.size()) o.pngDir = args[++k];
    else if (args[k] == "--no-ui") o.noUi = true;
    else if (args[k] == "--dialogs") o.dialogs = true;
    else if (args[k] == "--metrics" && k + 1 < args.size()) {
      if (!zv::ParseTextMetricsKind(args[++k], &metrics)) Fail(1, "properties: --metrics takes fixed or fonts");
    } else Fail(1, "unknown argument '" + args[k] + "' to properties\n" + usage);
  }
  // --devmode and --out stay allowed with --no-ui: the path without a sheet still merges an input
  // DEVMODE and gives an output one.
  if (o.noUi && (!o.script.empty() || !o.pngDir.empty() || o.dialogs))
    Fail(1, "properties: --no-ui shows no sheet to script or render");
  // Set before the first driver call, so whatever the sheet measures uses the chosen kind from the
  // start.
  zv::SetTextMetricsKind(metrics);
  std::u16string name = ToU16(args[0]);
  Printer pr(name);
  // With --devmode the printer's stored DEVMODE is not read at all; the printer is still opened,
  // as the driver is reached through its handle.
  const std::vector<uint8_t> input = o.devmode.empty() ? StoredPrinterDevmode(pr.get(), args[0]) : ReadDevmodeFile(o.devmode);
  if (input.empty()) Fail(3, "properties: printer '" + args[0] + "' has no stored DEVMODE (give one with --devmode)");
  // As an application does: the size first, then the buffer of that size.
  const LONG size = DocumentPropertiesW(nullptr, pr.get(), name.data(), nullptr, nullptr, 0);
  // A mode of 0 makes DocumentPropertiesW return the byte size of the driver's DEVMODE, private
  // part included. A negative answer is an error, and it must be refused before the conversion to
  // size_t below would turn it into a huge allocation.
  if (size <= 0) Fail(3, "properties: the driver of '" + args[0] + "' does not answer the DEVMODE's size");
  std::printf("DEVMODE size %ld\n", long(size));
  // in is a copy because the API takes a non-const pointer. out has exactly the size the driver
  // answered and starts as zeros.
  std::vector<uint8_t> in = input, out(size_t(size), 0);
  // With the sheet the mode is 8 | 2 | 4 = 14; --no-ui leaves out DM_IN_PROMPT (4), giving 10, and
  // the driver goes from input to output without asking.
  DWORD mode = DM_IN_BUFFER | DM_OUT_BUFFER | (o.noUi ? 0 : DM_IN_PROMPT);
  // The script is read and checked before the sheet opens, so a missing --png ends the command
  // with no page shown. --no-ui skips this, having no sheet to play a script at.
  if (!o.noUi) CheckRenderOptions("properties", o, LoadScript("properties", o.script, o.dialogs));
  LONG result;
  {
    // Declared before renders, which is given its raw pointer: locals are destroyed in reverse
    // order, so the sub-dialog object outlives its user. Without --dialogs the pointer stays null.
    std::unique_ptr<SubDialogRenders> dialogs;
    if (o.dialogs) dialogs = std::make_unique<SubDialogRenders>("properties", name, pr.get());
    PageRenders renders("properties", o.pngDir, dialogs.get());
    if (o.dialogs) renders.RenderDialogs();
    // The sheet runs inside this call and returns when it is closed, so renders has to exist
    // before the call and through it.
    result = DocumentPropertiesW(nullptr, pr.get(), name.data(), reinterpret_cast<PDEVMODEW>(out.data()),
                                 reinterpret_cast<PDEVMODEW>(in.data()), mode);
    // Printed before the check for failed rendering, so the events are reported in that case too.
    PrintWindowEvents({.steps = false, .helpWindowType = true});
    if (renders.Failed()) Fail(3, "properties: a page could not be rendered");
  }
  zv::ClearInput();
  // Cancel is an ordinary outcome: exit code 0, and nothing is written even when --out was given.
  if (result == IDCANCEL) {
    std::printf("cancelled\n");
    return 0;
  }
  if (result != IDOK) Fail(3, "properties: the document properties of '" + args[0] + "' failed (" + std::to_string(result) + ")");
  std::printf("OK\n");
  // The whole buffer goes to the file, so its length equals the size printed earlier: an answer of
  // 1500 gives a file of 1500 bytes.
  if (!o.out.empty()) WriteFileOrFail("properties", o.out, out.data(), out.size());
  return 0;
}

// Works on a raw printer handle instead of the Printer object of RunProperties, because it asks
// for administrator access. Once the sheet has run, each way out closes that handle by hand; a new
// exit there has to do the same.
int RunPrinterProperties(const std::vector<std::string>& args) {
  const char* usage =
      "usage: zvhost printer-properties PRINTER [--script FILE] [--png DIR] [--dialogs] [--out FILE]";
  if (args.empty()) Fail(1, usage);
  SheetOptions o;
  for (size_t k = 1; k < args.size(); ++k) {
    if (args[k] == "--out" && k + 1 < args.size()) o.out = args[++k];
    else if (args[k] == "--script" && k + 1 < args.size()) o.script = args[++k];
    else if (args[k] == "--png" && k + 1 < args.size()) o.pngDir = args[++k];
    else if (args[k] == "--dialogs") o.dialogs = true;
    else Fail(1, "unknown argument '" + args[k] + "' to printer-properties\n" + usage);
  }
  zv::SetTextMetricsKind(zv::TextMetricsKind::Fonts);
  std::u16string name = ToU16(args[0]);
  // The tool stands for the printer's administrator.
  HANDLE printer = nullptr;
  // The two nulls leave the data type and DEVMODE at their defaults; only the access is asked for.
  // Without PRINTER_ACCESS_ADMINISTER the handle could not be used to change the printer's
  // settings.
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  if (!OpenPrinterW(name.data(), &printer, &d))
    Fail(3, "printer '" + args[0] + "': " + Win32Text(GetLastError()));
  CheckRenderOptions("printer-properties", o, LoadScript("printer-properties", o.script, o.dialogs));
  BOOL ran;
  {
    // The sub-dialog object is given the open handle, so on the ordinary path this block ends it
    // before ClosePrinter runs.
    std::unique_ptr<SubDialogRenders> dialogs;
    if (o.dialogs) dialogs = std::make_unique<SubDialogRenders>("printer-properties", name, printer);
    PageRenders renders("printer-properties", o.pngDir, dialogs.get());
    if (o.dialogs) renders.RenderDialogs();
    // The result says only whether the sheet ran, not whether it ended with OK or Cancel. That is
    // why there is no "cancelled" case here and --out reads the printer's data after either.
    ran = PrinterProperties(nullptr, printer);
    PrintWindowEvents({.steps = false, .helpWindowType = true});
    if (renders.Failed()) {
      ClosePrinter(printer);
      Fail(3, "printer-properties: a page could not be rendered");
    }
  }
  zv::ClearInput();
  if (!ran) {
    ClosePrinter(printer);
    Fail(3, "printer-properties: the printer's property sheet of '" + args[0] + "' could not run");
  }
  for (DWORD action : zv::spool::DirectoryServiceActions(name))
    std::printf("Directory service told: action %lu\n", static_cast<unsigned long>(action));
  if (!o.out.empty()) {
    // A fixed buffer with no size query first: a value over 4096 bytes gives ERROR_MORE_DATA and
    // so ends in the failure below. The type is received but not looked at.
    std::vector<uint8_t> data(4096);
    DWORD type = 0, needed = 0;
    const DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(u"ZVDeviceProperty"), &type, data.data(),
                                     DWORD(data.size()), &needed);
    // The handle can be closed before rc is examined, because GetPrinterDataW returns its error
    // code directly instead of through GetLastError.
    ClosePrinter(printer);
    if (rc != ERROR_SUCCESS) Fail(3, "printer-properties: the printer has no \"ZVDeviceProperty\": " + Win32Text(rc));
    // On success needed holds the value's real length: with 300 bytes stored, 300 are written and
    // not the buffer's 4096.
    WriteFileOrFail("printer-properties", o.out, data.data(), needed);
    return 0;
  }
  ClosePrinter(printer);
  std::printf("done\n");
  return 0;
}

// A namespace-scope object, so the command is registered while the program starts, before main.
// The help text repeats the option list of the parser and its usage string, so a new option has to
// be added in all three places.
CommandRegistrar propertiesCmd{
    {"properties",
     "  properties PRINTER [--devmode IN] [--out OUT] [--script FILE] [--png DIR] [--dialogs]\n"
     "             [--no-ui] [--metrics fixed|fonts]\n"
     "                      the application's document properties: the DEVMODE's size, then the\n"
     "                      driver's document property sheet on the input DEVMODE (the printer's\n"
     "                      stored one by default), played by the script (\"page N\", clicks, keys,\n"
     "                      ending with OK or Cancel; without one the sheet is cancelled); every\n"
     "                      page rendered into DIR as page-N.png once shown, and a page the\n"
     "                      script acted on again as page-N-after.png as it is left or the sheet\n"
     "                      ends (the last state it showed); --dialogs also opens every\n"
     "                      sub-dialog a control of a shown page opens (both variants) over\n"
     "                      its page, renders it as DIR/dialog-ID.png and cancels it\n"
     "                      (without a script every page is shown before the Cancel), and\n"
     "                      renders every sub-dialog the script opens as it opens\n"
     "                      (dialog-ID.png, a template's further runs dialog-ID-2.png ...);\n"
     "                      a script's \"render NAME\" step writes DIR/NAME.png; writes the output\n"
     "                      DEVMODE after OK, says \"cancelled\" and writes nothing after Cancel;\n"
     "                      --no-ui takes the path without a sheet; --metrics picks the text\n"
     "                      measurer (the fonts by default, fixed for pictures tests compare)\n",
     27, true, RunProperties}};

// --devmode, --no-ui and --metrics are missing here on purpose: this command's parser rejects
// them, and its text measurer is always the fonts.
CommandRegistrar printerPropertiesCmd{
    {"printer-properties",
     "  printer-properties PRINTER [--script FILE] [--png DIR] [--dialogs] [--out FILE]\n"
     "                      the printer's property sheet as its administrator, played by the\n"
     "                      script, pages and sub-dialogs rendered as with properties; --out\n"
     "                      writes the printer's \"ZVDeviceProperty\" afterwards\n",
     27, true, RunPrinterProperties}};

}  // namespace
}  // namespace zvhost
