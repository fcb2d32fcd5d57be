// zvhost ui-manager and docevents: the driver's UI side as a property sheet
// and as a printing application meet it, without a window.
//  - ui-manager opens a UI process manager on a printer as the document
//    sheet does and shows what it found: its flags, the functions it set,
//    the help file, the image lists and the printer-side libraries.
//  - docevents prints a document of one empty page through the graphics
//    interface, which raises the document events in the driver's
//    configuration module, and shows the events, the job's DEVMODE and the
//    status utility's transcript entry.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/gdi/docevent.h"
#include "platform/gdi/gdi.h"
#include "platform/spool/spool.h"
#include "tools/zvhost/host.h"
#include "ui/framework/uiprocmgr.h"

namespace zvhost {
namespace {

// Two commands drive the driver's UI side without a window. The manager command opens one UI
// process manager over a printer handle and then only reads from it. The events command installs
// an observer, prints through a printer DC, reads the spooled job back while the document is still
// open, and finally polls the transcript file for text added since it started. The observer has to
// be set before the DC is created and cleared after it is deleted, or the first and last events go
// unheard.
const char* kManagerUsage =
    "  ui-manager PRINTER  open a UI process manager on PRINTER as the document\n"
    "                      sheet does (no window) and show its flags, the functions\n"
    "                      it sets, the help file, the image lists and the\n"
    "                      printer-side libraries it found\n";
const char* kEventsUsage =
    "  docevents PRINTER [--devmode FILE] [--document NAME] [--job-devmode FILE]\n"
    "                      print one empty page through the graphics interface and\n"
    "                      show the document events the driver heard, the job's\n"
    "                      DEVMODE (written to --job-devmode) and the status\n"
    "                      utility's transcript entry\n";

// The index is the event number itself, so slot 0 is a filler: 5 gives STARTDOC and 14 gives
// QUERYFILTER. A new event needs both an entry at its own number and a higher upper bound in the
// range test.
const char* EventName(INT e) {
  static const char* const names[] = {"?",         "CREATEDCPRE", "CREATEDCPOST", "RESETDCPRE", "RESETDCPOST",
                                      "STARTDOC",  "STARTPAGE",   "ENDPAGE",      "ENDDOC",     "ABORTDOC",
                                      "DELETEDC",  "ESCAPE",      "ENDDOCPOST",   "STARTDOCPOST", "QUERYFILTER"};
  return e >= 1 && e <= 14 ? names[e] : "?";
}

int RunManager(const std::vector<std::string>& args) {
  NeedArgs("ui-manager", args, 1);
  const std::u16string name = ToU16(args[0]);
  Printer pr(name);
  // The manager gets the raw handle of pr. Since pr is declared first it is destroyed last, so the
  // handle outlives the manager; keep this order.
  UIProc::CUIProcMgr manager(name.c_str(), pr.get(), 0, 0);
  if (!manager.Initialize(nullptr, 0))
    Fail(3, "ui-manager: the UI process manager of '" + args[0] +
                "' cannot be opened (its model data, string data, dialog templates or dependency data are missing)");
  const DWORD flags = manager.Flags();
  std::printf("UI process manager of %s\n", args[0].c_str());
  std::printf("Flags: 0x%02X", unsigned(flags));
  // Printing follows the order of this table. A bit without an entry here still shows in the
  // hexadecimal value above, but gets no name.
  const struct {
    DWORD bit;
    const char* name;
  } bits[] = {{UIProc::kMgrStatusUtility, "status-utility"}, {UIProc::kMgrUsbMemoryPort, "usb-memory-port"},
              {UIProc::kMgrFilePort, "file-port"},           {UIProc::kMgrAdministrator, "administrator-or-network"},
              {UIProc::kMgrAcquireOnActivate, "acquire"},    {UIProc::kMgrNulPort, "nul-port"}};
  for (const auto& b : bits)
    if (flags & b.bit) std::printf(" %s", b.name);
  std::printf("\nPermission flag: %u\n", unsigned(manager.Permission()));
  std::printf("Functions (current item of items):\n");
  UICore::IUICore* core = manager.Core();
  for (DWORD fid : {582u, 583u, 584u, 594u, 561u, 831u, 245u, 562u, 251u}) {
    std::vector<DWORD> items;
    DWORD current = 0;
    // No core, a function the core does not know and a function without items all give the same
    // line, so the code below can rely on at least one item.
    if (core == nullptr || !core->GetItemIds(fid, items) || items.empty()) {
      std::printf("  %u: not in the model\n", unsigned(fid));
      continue;
    }
    std::string list;
    for (DWORD i : items) list += (list.empty() ? "" : " ") + std::to_string(i);
    // A function may have items and yet no current one. Then current still holds its initial 0,
    // which is no item, so the line says none.
    if (core->GetCurrentItemId(fid, &current))
      std::printf("  %u: %u of %s\n", unsigned(fid), unsigned(current), list.c_str());
    else
      std::printf("  %u: none of %s\n", unsigned(fid), list.c_str());
  }
  std::printf("Help file: %s\n", manager.Help().path.empty() ? "(none)" : ToUtf8(manager.Help().path).c_str());
  std::printf("Image lists:");
  for (int list = 1; list <= 5; ++list) {
    // A null list prints as none, which keeps it apart from a list that exists but holds 0 images.
    const UIProc::CImageList* images = manager.ImageList(list);
    if (images) std::printf(" %d=%d", list, images->Count());
    else std::printf(" %d=none", list);
  }
  std::printf("\nOverlay-form library: %s\n", manager.FormLibrary() ? "found" : "not found");
  // Both tests are needed: the pointer may be null, and an object may exist whose utility is not
  // available. Kind 4 is shown as wide and every other kind as ANSI.
  const UIProc::COstrel* utility = manager.StatusUtility();
  if (utility && utility->Available())
    std::printf("Status utility: found (%s information block of %zu bytes)\n",
                utility->Kind() == 4 ? "wide" : "ANSI", utility->BlockSize());
  else
    std::printf("Status utility: not found\n");
  std::printf("Bidirectional library: %s\n", manager.BidiLibrary() ? "found" : "not found");
  return 0;
}

// A file that cannot be opened gives an empty string, so a transcript that does not exist yet
// counts as one of 0 bytes. Binary mode keeps sizes and offsets equal to the bytes on disk.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int RunEvents(const std::vector<std::string>& args) {
  if (args.empty()) Fail(1, std::string("docevents: a printer is needed\n") + kEventsUsage);
  std::string devmodeFile, document = "zvhost docevents", jobDevmode;
  for (size_t k = 1; k < args.size(); ++k) {
    // An option given last, without its value, fails the k + 1 test and ends up as an unknown
    // argument.
    if (args[k] == "--devmode" && k + 1 < args.size()) devmodeFile = args[++k];
    else if (args[k] == "--document" && k + 1 < args.size()) document = args[++k];
    else if (args[k] == "--job-devmode" && k + 1 < args.size()) jobDevmode = args[++k];
    else Fail(1, "docevents: unknown argument '" + args[k] + "'\n" + kEventsUsage);
  }
  std::vector<uint8_t> devmode;
  if (!devmodeFile.empty()) devmode = ReadDevmodeFile(devmodeFile);
  const fs::path transcript = zv::MapPathUtf8("C:\\ZVStatus\\transcript.txt");
  // Taken before anything is printed: the text added by this run is later found as whatever
  // follows these bytes.
  const std::string before = ReadText(transcript);

  std::vector<INT> events;
  // The lambda holds a reference to the local events, so the observer must be cleared on each way
  // out, including the failed CreateDCW below.
  zv::SetDocumentEventObserver([&](INT e, INT) { events.push_back(e); });
  const std::u16string name = ToU16(args[0]);
  HDC dc = CreateDCW(nullptr, name.c_str(), nullptr,
                     devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data()));
  if (!dc) {
    zv::SetDocumentEventObserver(nullptr);
    Fail(3, "docevents: cannot open a printer DC on '" + args[0] + "': " + Win32Text(GetLastError()));
  }
  const std::u16string doc = ToU16(document);
  DOCINFOW di{sizeof(DOCINFOW), doc.c_str(), nullptr, nullptr, 0};
  const int job = StartDocW(dc, &di);
  // Once the DC exists, an error is kept as text instead of failing at once. That way EndDoc,
  // DeleteDC and the observer's removal still run and the events are printed before exit 3.
  std::string failure;
  if (job <= 0) {
    failure = "the document cannot be started: " + Win32Text(GetLastError());
  } else {
    StartPage(dc);
    EndPage(dc);
    // While the document is open: the job as the spooler keeps it.
    Printer pr(name);
    DWORD err = 0;
    auto info = Query([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetJobW(pr.get(), DWORD(job), 2, b, cb, n); }, err);
    if (err) {
      failure = "the job cannot be read: " + Win32Text(err);
    } else {
      const auto* ji = reinterpret_cast<const JOB_INFO_2W*>(info.data());
      if (ji->pDevMode == nullptr) {
        std::printf("Job %d: no DEVMODE\n", job);
      } else {
        // A DEVMODE is its public part followed by the driver's private bytes: a dmSize of 220
        // with a dmDriverExtra of 1000 makes 1220 bytes. The pointer leads into info's buffer, so
        // the file is written while info is in scope.
        const size_t size = size_t(ji->pDevMode->dmSize) + ji->pDevMode->dmDriverExtra;
        std::printf("Job %d: DEVMODE of %zu bytes\n", job, size);
        if (!jobDevmode.empty()) {
          if (!WriteOutputFile(fs::path(jobDevmode),
                                     std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(ji->pDevMode), size)))
            failure = "cannot write " + jobDevmode;
          else
            std::printf("Written to %s\n", jobDevmode.c_str());
        }
      }
    }
    // EndDoc runs even if reading the job failed, because the document is open. Its own error is
    // reported only if there is no earlier one.
    if (EndDoc(dc) == SP_ERROR && failure.empty()) failure = "the document cannot be ended: " + Win32Text(GetLastError());
  }
  DeleteDC(dc);
  zv::SetDocumentEventObserver(nullptr);
  std::printf("Events:");
  for (INT e : events) std::printf(" %s", EventName(e));
  std::printf("\n");
  if (!failure.empty()) Fail(3, "docevents: " + failure);
  // The utility runs on its own: give it a moment to write its entry.
  std::string now;
  // At most 200 waits of 10 ms, about 2 seconds. The loop ends early once the file has grown and
  // its last line is "end".
  for (int i = 0; i < 200; ++i) {
    now = ReadText(transcript);
    if (now.size() > before.size() && now.compare(now.size() - 4, 4, "end\n") == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The old text must still be the start of the file. With 300 bytes before and 420 now, the last
  // 120 are printed, even if the closing "end" did not arrive in time.
  if (now.size() > before.size() && now.compare(0, before.size(), before) == 0)
    std::printf("Status utility transcript:\n%s", now.substr(before.size()).c_str());
  else
    std::printf("Status utility: not started\n");
  return 0;
}

// The usage pointers are constant-initialised, so they are set before the constructors of these
// namespace-scope objects read them.
CommandRegistrar managerCmd{{"ui-manager", kManagerUsage, 62, true, RunManager}};
CommandRegistrar eventsCmd{{"docevents", kEventsUsage, 63, true, RunEvents}};

}  // namespace
}  // namespace zvhost
