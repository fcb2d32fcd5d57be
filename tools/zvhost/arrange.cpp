// zvhost arrange ...: the job arranger's engine on the machine.
//   arrange pool PRINTER [--user NAME]: opens the printer's job exchange
//   store as the arranger does (no index word is set) and lists its store
//   jobs as the job intake takes them: store and pool numbers, the document
//   name, the job's files, and per page the settings summary and its files.
//   A store or a file that cannot be read ends it with exit status 3.
//   arrange transform SETTINGS PAGE OUT-SETTINGS OUT-PAGE (--angle A --scale S
//   [--fit] [--resolution DPI] | --turn 90|-90|180|0 [--scale S]): a page's
//   settings file and page file rotated and scaled (or turned) into new files;
//   the new page file's head names the new settings file.
//   arrange grey PAGE OUT-PAGE: the page's grey copy.
//   arrange blank SETTINGS PAGE --orientation 1|2 OUT-DIR [--colour]
//   [--language N]: a blank page made from a page, written as two new "RSN"
//   files in OUT-DIR. A page the operation refuses (a record running past the
//   end, counts that break a record's rules) ends with exit status 2 and no
//   output file.
//   arrange print PRINTER --jobs N[,N...] [--pages J:P[,J:P...]] [--copies N]
//   [--mono] [--source BIN] [--user NAME]: what the arranger's views do
//   without windows: the store's jobs taken into a pool as the intake takes
//   them, the chosen jobs and pages added to a combined job (their files
//   copied into CMB_FOLDER), the sheet marks computed, the print dialog's
//   values filled from the options and the jobs' own settings, and the
//   combined job printed through the spooler hook. Each job keeps the layout
//   it was spooled with (pages per sheet, duplex, paper, order). A print that
//   fails prints its result code and ends with exit status 4.
//   With --dialog SCRIPT the print dialog (template 156 of the printer's UI
//   library) opens on the combined job instead and plays the script's
//   "dialog" sections (the extended settings are dialog 157); its values,
//   once it ends with OK, are the print's; --png DIR takes NNN-dialog-ID.png
//   of every dialog when it opens and after each of its steps.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "arrange/app/job_list_view.h"
#include "arrange/app/print_dlg.h"
#include "arrange/engine/combined_job.h"
#include "arrange/engine/context.h"
#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/grey_copy.h"
#include "arrange/engine/print_handover.h"
#include "arrange/engine/sheet_marks.h"
#include "arrange/engine/page_prep.h"
#include "arrange/engine/page_preview.h"
#include "arrange/engine/pooled_job.h"
#include "arrange/engine/preview_dib.h"
#include "arrange/engine/record_file.h"
#include "arrange/engine/work_files.h"
#include "arrange/engine/store_jobs.h"
#include "arrange/engine/store_reader.h"
#include "arrange/engine/thumb_layout.h"
#include "platform/base/files.h"
#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/docevent.h"
#include "platform/gdi/gdi.h"
#include "platform/module/module.h"
#include "platform/spool/printerui.h"
#include "platform/spool/spool.h"
#include "platform/window/toplevel.h"
#include "platform/window/commctrl.h"
#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "platform/window/render.h"
#include "spool/job_store.h"
#include "tools/zvhost/arrange_run.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/template_render.h"

namespace zvhost {
namespace {

namespace fs = std::filesystem;

// The driver's output dialog, which the print dialog opens from its button.
constexpr unsigned kOutputDialog = 1246;

// Most commands fail with this whole text, or add it in brackets after a more exact message. It is
// kept apart from the help text in the registrar at the end, so a new option has to be entered in
// both.
constexpr char kUsage[] =
    "usage: zvhost arrange pool PRINTER [--user NAME]\n"
    "       zvhost arrange transform SETTINGS PAGE OUT-SETTINGS OUT-PAGE --angle A --scale S [--fit]\n"
    "                                [--resolution DPI]\n"
    "       zvhost arrange transform SETTINGS PAGE OUT-SETTINGS OUT-PAGE --turn 90|-90|180|0 [--scale S]\n"
    "       zvhost arrange grey PAGE OUT-PAGE\n"
    "       zvhost arrange blank SETTINGS PAGE --orientation 1|2 OUT-DIR [--colour] [--language N]\n"
    "       zvhost arrange print PRINTER --jobs N[,N...] [--pages J:P[,J:P...]] [--copies N] [--mono]\n"
    "                            [--dialog SCRIPT [--png DIR]]\n"
    "                            [--source BIN] [--user NAME]\n"
    "       zvhost arrange ui PRINTER string ID | dynamic ID | template ID [--out FILE] [--png FILE] | help\n"
    "                         | validate [--devmode IN] [--call-type N] --out OUT\n"
    "                         | dialog ID [--devmode IN] [--inspect] [--script FILE] --out OUT\n"
    "       zvhost arrange preview PRINTER --job N [--page P] [--user NAME] OUT.png\n"
    "       zvhost arrange sheets PRINTER --jobs N[,N...] [--pages J:P[,J:P...]] [--user NAME] DIR\n"
    "       zvhost arrange run PRINTER [--user NAME] [--screen WxH] [--script FILE] [--jobs N]\n"
    "                          [--metrics fixed|fonts] [--dump FILE] --png DIR";

// Options of the file commands: "--name value" pairs and bare flags; the
// rest are positional.
struct Options {
  // Keys in values and flags keep their leading dashes. Positional arguments keep their order,
  // which gives them their meaning, while options may stand anywhere between them. An option given
  // twice keeps its last value.
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
};
// Each command passes its own two sets, so an option known to one command is an unknown option to
// another. Counting and range checks are left to the caller.
Options ParseOptions(const std::vector<std::string>& a, const std::set<std::string>& withValue,
                     const std::set<std::string>& bare) {
  Options o;
  for (size_t i = 0; i < a.size(); ++i) {
    if (withValue.count(a[i])) {
      if (i + 1 >= a.size()) Fail(1, a[i] + " needs a value (" + std::string(kUsage) + ")");
      // The next argument is taken whatever it looks like, which lets --turn -90 and --angle -12.5
      // work.
      o.values[a[i]] = a[i + 1];
      ++i;
    } else if (bare.count(a[i])) {
      o.flags.insert(a[i]);
    } else if (a[i].size() > 2 && a[i].rfind("--", 0) == 0) {
      // Only words of more than two characters that start with two dashes end here. A single dash,
      // as in -90, makes a positional argument.
      Fail(1, "unknown option " + a[i] + " (" + kUsage + ")");
    } else {
      o.positional.push_back(a[i]);
    }
  }
  return o;
}

// A missing option gives def unchecked. Ranges and whole numbers are for the caller to check,
// since 1.5 and 1e3 both pass here.
double Number(const Options& o, const std::string& name, double def) {
  auto it = o.values.find(name);
  if (it == o.values.end()) return def;
  char* end = nullptr;
  const double v = std::strtod(it->second.c_str(), &end);
  // Three tests: nothing converted (empty or plain text), something left over (12abc), and the
  // words inf and nan, which strtod accepts. Callers can therefore compare the result without
  // thinking of NaN.
  if (end == it->second.c_str() || *end || !std::isfinite(v)) Fail(1, name + ": not a number: " + it->second);
  return v;
}

// The resolution of a settings file's record (600 when it cannot be read).
int SettingsResolution(const std::string& path) {
  zv::arr::SpoolRecordFile f;
  // The record starts 20 bytes into the file, and the field read below is at 652 in it, so the
  // file must have at least 676 bytes.
  if (!f.Open(path) || f.GetLength() < 20 + 656) return 600;
  // Low byte first: 0x58 and 0x02 give 0x0258 = 600. The shift binds tighter than the |, so no
  // brackets are needed.
  const int dpi = f.bytes()[20 + 652] | f.bytes()[20 + 653] << 8;
  return dpi ? dpi : 600;
}

// The file is opened for the test and let go again. Called before the work starts, it gives a
// message about the very file that is at fault; the engine calls below answer with a plain false
// for a whole pair.
void NeedReadable(const std::string& path) {
  zv::arr::SpoolRecordFile f;
  if (!f.Open(path)) Fail(2, path + ": cannot be read (missing, a link, no regular file or larger than 64 MiB)");
}

// The new page file's head names the new settings file (its bare name), so
// that the pair is read together, as the players read a page file.
void NameSettingsInHead(const std::string& page, const std::string& settings) {
  // Both kinds of separator count, since the names may be written in either style: C:\out\a.set
  // and out/a.set both give a.set.
  const size_t slash = settings.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? settings : settings.substr(slash + 1);
  zv::arr::SpoolRecordFile f;
  // The field has 32 bytes and the name at most 31, so at least one zero byte ends it. The length
  // test of 968 covers the bytes 924 to 955 written below.
  if (name.size() >= 32 || !f.Open(page) || f.GetLength() < 968) Fail(2, page + ": the new page file cannot be read back");
  // Zeroed in full and written in full, so no tail of a longer former name stays behind the new
  // one.
  uint8_t field[32] = {};
  std::memcpy(field, name.data(), name.size());
  f.Seek(924, zv::arr::SpoolRecordFile::Origin::Begin);
  f.Write(field, sizeof field);
  // Until here the change is in the object in memory; Commit puts the content back under the same
  // path.
  if (!f.Commit(page)) Fail(3, page + ": cannot be written");
}

// Two ways to the result: --turn goes to RotatePageFilesAt, --angle to TransformPageFile. The
// option checks come before any file is opened, and both ways end with the new page file's head
// being pointed at the new settings file.
int Transform(const std::vector<std::string>& a) {
  const Options o = ParseOptions(a, {"--angle", "--scale", "--resolution", "--turn"}, {"--fit"});
  if (o.positional.size() != 4) Fail(1, kUsage);
  const std::string& s = o.positional[0];
  const std::string& p = o.positional[1];
  const double scale = Number(o, "--scale", 1.0);
  if (!(scale > 0)) Fail(1, "--scale must be greater than 0");
  const bool turning = o.values.count("--turn") > 0;
  const double turn = Number(o, "--turn", 0);
  if (turning && (o.values.count("--angle") || o.flags.count("--fit") || o.values.count("--resolution")))
    Fail(1, "--turn takes only --scale (" + std::string(kUsage) + ")");
  // Exact comparison of doubles is sound here because these whole numbers are represented exactly.
  // 45 or 90.5 is refused.
  if (turning && turn != 0 && turn != 90 && turn != -90 && turn != 180) Fail(1, "--turn must be 0, 90, -90 or 180");
  if (!turning && !o.values.count("--angle")) Fail(1, "--angle or --turn is needed (" + std::string(kUsage) + ")");
  NeedReadable(s);
  NeedReadable(p);
  bool ok = false;
  if (turning) {
    // The resolution comes from the settings file alone on this path, which is why --resolution is
    // refused with --turn.
    ok = zv::arr::RotatePageFilesAt(s, p, o.positional[2], o.positional[3], scale, static_cast<int>(turn),
                                    SettingsResolution(s));
  } else {
    // An explicit --resolution wins over the file's own value. The range check covers both, and
    // the cast below drops a fraction: 600.5 is used as 600.
    const double resolution = Number(o, "--resolution", SettingsResolution(s));
    if (resolution < 1 || resolution > 65535) Fail(1, "--resolution must be 1 to 65535");
    ok = zv::arr::TransformPageFile(s, p, o.positional[2], o.positional[3], Number(o, "--angle", 0), scale,
                                    static_cast<int>(resolution), o.flags.count("--fit") > 0);
  }
  if (!ok) Fail(2, p + ": the page cannot be transformed (a damaged record, or an image part that cannot be turned)");
  // Done only after a successful transform, since it reads the new page file back. The order is
  // page first, then settings, the reverse of the command line.
  NameSettingsInHead(o.positional[3], o.positional[2]);
  std::printf("%s\n%s\n", o.positional[2].c_str(), o.positional[3].c_str());
  return 0;
}

int Grey(const std::vector<std::string>& a) {
  const Options o = ParseOptions(a, {}, {});
  if (o.positional.size() != 2) Fail(1, kUsage);
  NeedReadable(o.positional[0]);
  if (!zv::arr::WriteGreyPageFile(o.positional[0], o.positional[1]))
    Fail(2, o.positional[0] + ": no grey copy (a damaged record or image part)");
  std::printf("%s\n", o.positional[1].c_str());
  return 0;
}

int Blank(const std::vector<std::string>& a) {
  const Options o = ParseOptions(a, {"--orientation", "--language"}, {"--colour"});
  if (o.positional.size() != 3 || !o.values.count("--orientation")) Fail(1, kUsage);
  // The default is not used in practice, as the line above insists on the option. The exact
  // comparison also refuses 1.5.
  const double orientation = Number(o, "--orientation", 1);
  if (orientation != 1 && orientation != 2) Fail(1, "--orientation must be 1 or 2");
  NeedReadable(o.positional[0]);
  NeedReadable(o.positional[1]);
  const std::u16string dir = zv::MbToU16(o.positional[2]);
  const std::u16string ns = zv::arr::MakeUniqueWorkFile(dir, zv::arr::PREFIX_RSN);
  // The second name is asked for only when the first was made. A failure of either leaves np
  // empty, so the one test below covers both.
  const std::u16string np = ns.empty() ? ns : zv::arr::MakeUniqueWorkFile(dir, zv::arr::PREFIX_RSN);
  if (np.empty()) Fail(3, o.positional[2] + ": no new file can be made there");
  const std::string s = zv::U16ToMb(ns), p = zv::U16ToMb(np);
  if (!zv::arr::MakeBlankPageFilesAt(o.positional[0], o.positional[1], s, p, static_cast<int>(orientation),
                                     o.flags.count("--colour") > 0,
                                     static_cast<uint32_t>(Number(o, "--language", 0)))) {
    // The two files exist already when the operation refuses, so they are removed before the
    // failure is reported. The names are in the driver's path style and go through MapPath before
    // the C library sees them.
    std::remove(zv::MapPath(std::string_view(s)).c_str());
    std::remove(zv::MapPath(std::string_view(p)).c_str());
    Fail(2, o.positional[0] + ": no blank page (a settings file or page file that cannot be walked)");
  }
  std::printf("%s\n%s\n", s.c_str(), p.c_str());
  return 0;
}

// Read from the store down to the page: paths, index file, reader, jobs, pages. Output is printed
// as it is read, so an unreadable job or page ends the command after the lines of those before it.
int Pool(const std::vector<std::string>& a) {
  RequireRoot();
  std::string printer, user;
  StorePrinterAndUser(a, kUsage, &printer, &user);
  zv::spl::JobStore store;
  if (!zv::spl::SplStorePaths(store, printer.c_str(), printer.size(), user.c_str()))
    Fail(3, "no store paths for '" + printer + "'");
  // Tested before the reader is built, so that a printer without a store is an error and does not
  // look like a store with no jobs.
  if (!zv::spl::ReadStoreFile(store.indexFile)) Fail(3, store.indexFile + ": no store (the index file is missing)");
  zv::arr::StoreReader reader(store);
  std::printf("Store %s\n  JobCombine %s\n", store.storeName.c_str(), store.jobCombine.c_str());
  std::printf("Index: handed over %u, writing %u\n", reader.GetStoreState(), reader.GetStoreSpoolWord());
  reader.BeginPass();  // one snapshot of the store's files, as one intake pass
  const int count = reader.CountStoreJobs();
  std::printf("Store jobs: %d\n", count);
  zv::arr::CPooledJob pool;
  for (int n = 1; n <= count; ++n) {
    zv::arr::StoreJob job;
    if (!zv::arr::ReadStoreJob(reader, n, &job)) Fail(3, store.tagFile + ": store job " + std::to_string(n) + " cannot be read");
    // The number a job gets in the pool is the pool's own answer and is printed beside the store
    // number n, which counts from 1.
    const int index = zv::arr::AddStoreJobToPool(pool, job);
    std::printf("Store job %d (pool %d): \"%s\", %zu page(s)\n", n, index, zv::U16ToMb(job.document).c_str(),
                job.pages.size());
    // front() needs a page, hence the dash for a job with an empty page list.
    std::printf("  files: page list %s, first settings %s, key %s\n", job.pageList.c_str(),
                job.pages.empty() ? "-" : job.pages.front().settingsFile.c_str(), job.key.c_str());
    int p = 0;
    for (const zv::arr::StoreJobPage& page : job.pages) {
      ++p;
      if (page.pageFile.empty()) Fail(3, store.jobCombine + "\\" + job.pageList + ": page " + std::to_string(p) + " cannot be read");
      // The message names the settings file when the page has one, otherwise the page file, so the
      // path shown is never just the folder.
      if (!page.infoRead)
        Fail(3, store.jobCombine + "\\" + (page.settingsFile.empty() ? page.pageFile : page.settingsFile) +
                    ": the settings of page " + std::to_string(p) + " cannot be read");
      const zv::arr::JobPageInfo& i = page.info;
      std::printf("  page %d: paper %u, orientation %u, layout 0x%X, pages-per-sheet kind %u, order %u, "
                  "resolution %u, colour %u, duplex kind %u\n",
                  p, i.PaperSize, i.Orientation, i.LayoutFlags, i.NupKind, i.LayoutOrder, i.Resolution, i.ColorMode,
                  i.DuplexKind);
      std::printf("    files: settings %s, page %s\n", page.settingsFile.c_str(), page.pageFile.c_str());
    }
  }
  std::printf("Pool: %d job(s)\n", pool.GetJobCount());
  return 0;
}

// "N,N,..." or "J:P,J:P,..." as numbers from 1.
std::vector<std::pair<int, int>> NumberList(const std::string& name, const std::string& text, bool pairs) {
  std::vector<std::pair<int, int>> out;
  size_t at = 0;
  // The <= lets the empty item after a trailing comma be looked at and refused: in "1,2," the
  // third item is empty and sscanf finds no number. An empty text fails the same way, so a
  // returned list has at least one entry.
  while (at <= text.size()) {
    const size_t comma = text.find(',', at);
    const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    int a = 0, b = 0;
    char extra = 0;
    // extra catches what follows the number: "3x" converts two fields where one is expected and is
    // refused, while "2:5" converts exactly two as a pair.
    const int n = pairs ? std::sscanf(item.c_str(), "%d:%d%c", &a, &b, &extra)
                        : std::sscanf(item.c_str(), "%d%c", &a, &extra);
    if (n != (pairs ? 2 : 1) || a < 1 || (pairs && b < 1)) Fail(1, name + ": not a list of " +
                                                                    (pairs ? "JOB:PAGE pairs" : "job numbers") +
                                                                    ": " + text);
    // For plain job numbers the second value stays 0. Order and repeats are kept, and both matter
    // when the jobs are combined.
    out.push_back({a, b});
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

// The store's printer and user of a command's PRINTER and --user.
void StoreOf(const Options& o, const std::string& printer, std::string* name, std::string* user) {
  // The two values are put back into argument form, so the printer and user rules of
  // StorePrinterAndUser hold for these commands as they do for pool.
  std::vector<std::string> storeArgs{printer};
  if (o.values.count("--user")) storeArgs.insert(storeArgs.end(), {"--user", o.values.at("--user")});
  StorePrinterAndUser(storeArgs, kUsage, name, user);
}

// The pooled jobs and pages a combining command names (--jobs, --pages).
struct ChosenJobs {
  // Each pair holds job and page. In jobs the second number is unused.
  std::vector<std::pair<int, int>> jobs, pages;
};
ChosenJobs JobsOf(const Options& o) {
  // at() throws when --jobs is missing, so callers test for the option first. --pages may be left
  // out and then gives an empty list.
  return {NumberList("--jobs", o.values.at("--jobs"), false),
          o.values.count("--pages") ? NumberList("--pages", o.values.at("--pages"), true)
                                    : std::vector<std::pair<int, int>>{}};
}

// A page's two files copied into CMB_FOLDER under new names, as adding a
// job to the combined job copies them.
zv::arr::JobFileNames CopyIntoWorkFolder(const zv::arr::WorkFolder& folder, const std::string& jobCombine,
                                         const zv::arr::JobFileNames& names) {
  zv::arr::JobFileNames out;
  // One round for each of the pair's two names; the comparison with &names.first at the end picks
  // the slot to fill.
  for (const std::u16string* from : {&names.first, &names.second}) {
    zv::arr::SpoolRecordFile f;
    const std::string source = jobCombine + "\\" + zv::U16ToMb(*from);
    if (!f.Open(source)) Fail(3, source + ": cannot be read");
    std::u16string made = zv::arr::MakeUniqueWorkFile(folder.Path(), zv::arr::PREFIX_RSN);
    // f still holds the content read from the source, and committing it under the new name makes
    // the copy. The file in the store is not written.
    if (made.empty() || !f.Commit(zv::arr::WorkPathAnsi(made))) Fail(3, "no new work file in CMB_FOLDER");
    // The pair holds bare names, as the pool's do. The folder is put in front again where a file
    // is opened.
    zv::arr::StripFolder(made);
    (from == &names.first ? out.first : out.second) = made;
  }
  return out;
}

// The arranger's view of a printer: its name, its driver's name as the key
// and the driver's data file, and the printer opened (the caller closes it).
zv::arr::ArrangerContext ArrangerContextOf(const std::string& printer) {
  zv::arr::ArrangerContext app;
  app.printerName = zv::MbToU16(printer);
  HANDLE h = nullptr;
  if (!OpenPrinterW(app.printerName.data(), &h, nullptr)) Fail(3, "no printer '" + printer + "'");
  DWORD err = 0;
  const std::vector<uint8_t> driver = QueryDriverInfo2(h, err);
  if (err || driver.empty()) Fail(3, "the printer's driver: " + Win32Text(err));
  // The strings lie inside the driver buffer, so they are copied into app before it is freed. A
  // null name or data file becomes an empty string.
  const auto* d = reinterpret_cast<const DRIVER_INFO_2W*>(driver.data());
  app.key = d->pName ? d->pName : u"";
  app.driverDataFile = zv::U16ToMb(d->pDataFile ? d->pDataFile : u"");
  // Handed over open: ArrangerSession closes it in its destructor, and ArrangeUi, which has no
  // session, closes it by hand.
  app.printer = h;
  return app;
}

// The printer, its store, its driver UI library, the pool of the store's
// jobs and the combined job, as the arranger has them from its start.
struct ArrangerSession {
  zv::spl::JobStore store;
  // Once OpenSession has run, it points at the store and the UI library of this same object. A
  // copied or moved session would point into the old one, hence the deleted copies and the
  // unique_ptr around it.
  zv::arr::ArrangerContext app;
  std::unique_ptr<zv::arr::CDrvUIDll> ui;
  zv::arr::CPooledJob pool;
  int count = 0;
  std::unique_ptr<zv::arr::WorkFolder> folder;
  std::unique_ptr<zv::arr::CCombinedJob> combined;
  // Points into pool and is not owned. It is the first job combined, and the print takes its
  // driver settings from that job.
  const zv::arr::CJobData* firstJob = nullptr;
  ArrangerSession() = default;
  ArrangerSession(const ArrangerSession&) = delete;
  ArrangerSession& operator=(const ArrangerSession&) = delete;
  // The order follows who uses whom: the combined job was built with a pointer to the UI library,
  // and the library with the context that has the printer handle. So the printer is closed last.
  // The handle can be null when opening stopped early.
  ~ArrangerSession() {
    combined.reset();
    ui.reset();
    if (app.printer) ClosePrinter(app.printer);
  }
};

// The steps build on each other: store paths, printer, UI library, pool, work folder, combined
// job. Fail in the middle leaves the session to its destructor, which copes with parts that were
// not made yet.
std::unique_ptr<ArrangerSession> OpenSession(const std::string& printer, const std::string& user) {
  auto s = std::make_unique<ArrangerSession>();
  zv::spl::JobStore& store = s->store;
  if (!zv::spl::SplStorePaths(store, printer.c_str(), printer.size(), user.c_str()))
    Fail(3, "no store paths for '" + printer + "'");
  if (!zv::spl::ReadStoreFile(store.indexFile)) Fail(3, store.indexFile + ": no store (the index file is missing)");
  s->app = ArrangerContextOf(printer);
  zv::arr::ArrangerContext& app = s->app;
  HANDLE h = app.printer;
  const std::u16string& wide = app.printerName;
  // Set before the library object is built from app. app.ui can be set only after it, once Load
  // has succeeded.
  app.store = &store;
  s->ui = std::make_unique<zv::arr::CDrvUIDll>(app);
  zv::arr::CDrvUIDll& ui = *s->ui;
  if (!ui.Load()) Fail(3, "the driver UI library of '" + printer + "' does not load");
  app.ui = &ui;
  // The export is optional. Without it the context keeps its initial values and the session still
  // opens.
  if (auto caps = ui.Export<PFN_DrvDeviceCapabilities>(zv::arr::ui::kDeviceCapabilities)) {
    // A writable copy, because the entry point takes a non-const pointer to the device name.
    std::u16string device = wide;
    app.colorDevice = caps(h, device.data(), zv::arr::ui::kCapColorDevice, nullptr, nullptr) == 1;
    app.duplexCapable = caps(h, device.data(), zv::arr::ui::kCapDuplex, nullptr, nullptr) == 1;
    char16_t languages[4 * 64] = {};
    // Asked twice: first without a buffer for the number of entries, then with it. The zeroed
    // buffer holds text up to its first zero character, so only the first entry is compared, and
    // only VKX/PageS sets the flag.
    if (caps(h, device.data(), zv::arr::ui::kCapPersonality, nullptr, nullptr) >= 1 &&
        caps(h, device.data(), zv::arr::ui::kCapPersonality, languages, nullptr) >= 1 &&
        std::u16string(languages) == u"VKX/PageS")
      app.languageFlag = 8;
  }

  // The store's jobs as the intake takes them.
  zv::arr::StoreReader reader(store);
  // BeginPass and EndPass bracket the reading of the jobs, so that counting them and reading them
  // see the same state of the store.
  reader.BeginPass();
  s->count = reader.CountStoreJobs();
  for (int n = 1; n <= s->count; ++n) {
    zv::arr::StoreJob job;
    // One unreadable job stops the whole command, even when it was not among those chosen.
    // Skipping it would shift the rows that later job numbers are turned into.
    if (!zv::arr::ReadStoreJob(reader, n, &job)) Fail(3, store.tagFile + ": store job " + std::to_string(n) + " cannot be read");
    zv::arr::AddStoreJobToPool(s->pool, job);
  }
  reader.EndPass();
  s->folder = std::make_unique<zv::arr::WorkFolder>(store.jobCombine);
  // The folder has to exist before CombineJobs or PreviewPage copies page files into it.
  if (!s->folder->Create()) Fail(3, store.jobCombine + ": CMB_FOLDER cannot be made");
  s->combined = std::make_unique<zv::arr::CCombinedJob>(&ui);
  return s;
}

// The combined job: the chosen jobs, then the chosen pages, their files
// copied into CMB_FOLDER; the sheet marks computed.
void CombineJobs(ArrangerSession& s, const std::vector<std::pair<int, int>>& jobs,
                 const std::vector<std::pair<int, int>>& pages) {
  // Takes jobs first and single pages after them, in the order given, whatever the order of the
  // options. The pool is read only; what goes into the combined job are new objects with files of
  // their own.
  const int count = s.count;
  for (auto [number, unused] : jobs) {
    (void)unused;
    // Numbers count from 1 and rows from 0, so job 1 is row 0. NumberList has refused numbers
    // below 1, so the subtraction cannot wrap.
    const zv::arr::CJobData* job = number <= count ? s.pool.FindJobByRow(static_cast<uint32_t>(number - 1)) : nullptr;
    if (!job) Fail(1, "--jobs: the store has no job " + std::to_string(number) + " (it holds " + std::to_string(count) + ")");
    if (!s.firstJob) s.firstJob = job;
    zv::arr::JobSettings js;
    job->GetSettings(&js);
    const zv::arr::JobFileNames names = job->FileNames();
    // The copy starts with the job's settings and file names but without pages; the loop adds
    // those with their new names. It is passed on to InsertNode below and not deleted here.
    auto* copy = new zv::arr::CJobData(&js, &names);
    for (const zv::arr::CPageData* p = job->GetFirstPage(); p; p = zv::arr::CJobData::Next(p)) {
      const zv::arr::JobSettings ps = p->GetSettings();
      // Copied anew for each page each time, so a job named twice gets two sets of files and
      // neither depends on the other.
      const zv::arr::JobFileNames pn = CopyIntoWorkFolder(*s.folder, s.store.jobCombine, p->FileNames());
      copy->AppendPage(&ps, &pn);
    }
    s.combined->InsertNode(zv::arr::kJobNode, copy, 0, true);
  }
  for (auto [number, page] : pages) {
    const zv::arr::CJobData* job = number <= count ? s.pool.FindJobByRow(static_cast<uint32_t>(number - 1)) : nullptr;
    const zv::arr::CPageData* p = job ? job->GetFirstPage() : nullptr;
    // Steps page - 1 times from the first page: for 2:3 it moves on twice. Running off the end
    // leaves p null, and so does an unknown job, so one message serves both.
    for (int i = 1; p && i < page; ++i) p = zv::arr::CJobData::Next(p);
    if (!p) Fail(1, "--pages: no page " + std::to_string(number) + ":" + std::to_string(page));
    if (!s.firstJob) s.firstJob = job;
    const zv::arr::JobFileNames pn = CopyIntoWorkFolder(*s.folder, s.store.jobCombine, p->FileNames());
    s.combined->InsertNode(zv::arr::kPageNode, new zv::arr::CPageData(p->GetSettings(), pn), 0, true);
  }
  // Computed once, after the last insertion, because the marks depend on what stands before a
  // page. DrawSheets reads the sheet numbers afterwards.
  zv::arr::RecomputeSheetMarks(s.combined.get());
}

// The print dialog on the combined job, played by the script (its "dialog"
// sections), its pictures in png when given: its values once it ends with
// OK (the printer's private values kept from `start`).
zv::arr::PrintDialogSettings RunPrintDialog(const zv::arr::ArrangerContext& app, const zv::arr::CCombinedJob& combined,
                                            const std::string& script, const std::string& png,
                                            const zv::arr::PrintDialogSettings& start) {
  const std::optional<std::string> text = zv::ReadWholeFile(fs::path(script));
  if (!fs::is_regular_file(script) || !text) Fail(2, "cannot read the script " + script);
  std::vector<zv::InputScript> scripts;
  std::string error;
  if (!zv::ParseInputScripts(*text, &scripts, &error)) Fail(2, script + ": " + error);
  // Queued before the dialog opens: DoModal returns only when the dialog has ended, so its input
  // has to be waiting by then.
  for (zv::InputScript& s : scripts) zv::SetDialogInput(std::move(s));
  int pictures = 0;
  // Holds references to pictures and png, which are locals of this function. The counter is shared
  // by both observers, so the numbers run on across dialogs, starting at 000.
  auto take = [&](HWND dialog) {
    char name[48];
    std::snprintf(name, sizeof name, "%03d-dialog-%u.png", pictures++, zv::DialogTemplateId(dialog));
    zv::RenderWindowPng(dialog, fs::path(png) / name);
  };
  if (!png.empty()) {
    std::error_code ec;
    fs::create_directories(png, ec);
    if (!fs::is_directory(png)) Fail(2, "cannot make the folder " + png);
    // The first observer takes a dialog when it opens, the second after a step of its script.
    // Without --png neither is set.
    zv::SetModalDialogObserver([&](HWND dialog, UINT) { take(dialog); });
    zv::SetInputObserver([&](HWND dialog, const zv::InputStep&) { take(dialog); });
  }
  // The controls of the dialog's template, as the arranger has them.
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  // No owner: the tool has no window of its own for it.
  zv::arr::COrleskPrtDlg dlg(app, nullptr);
  dlg.SetPrinterName(app.printerName);
  dlg.SetJobPaperSize(zv::arr::CommonPaperSize(&combined));
  // These are the only two values the dialog takes from start. The rest of its result comes from
  // the dialog itself.
  dlg.SetPrinterValues(start.flag1828, start.block3);
  const INT_PTR end = dlg.DoModal();
  // Cleared before the result is looked at, because the observers refer to locals here and must
  // not outlive this call, not even when Fail leaves it.
  zv::SetInputObserver(nullptr);
  zv::SetModalDialogObserver(nullptr);
  zv::ClearInput();
  // Only 1, the OK button, goes on to the print. A cancelled dialog or one that could not open
  // ends the command.
  if (end != 1) Fail(4, "the print dialog ended with " + std::to_string(end) + ": nothing printed");
  return zv::arr::ToPrintDialogSettings(dlg.Settings());
}

// Control runs from the options to the session, the combined job, the dialog values and then the
// print. Values come in layers: the command line, the printer's default DEVMODE, the first job's
// settings file and, with --dialog, the dialog's own result on top.
int PrintJobs(const std::vector<std::string>& a) {
  RequireRoot();
  const Options o =
      ParseOptions(a, {"--jobs", "--pages", "--copies", "--source", "--user", "--dialog", "--png"}, {"--mono"});
  if (o.positional.size() != 1 || !o.values.count("--jobs")) Fail(1, kUsage);
  if (o.values.count("--png") && !o.values.count("--dialog")) Fail(1, "--png goes with --dialog");
  const std::string printer = o.positional[0];
  std::string user, name;
  StoreOf(o, printer, &name, &user);
  const auto [jobs, pages] = JobsOf(o);
  const double copies = Number(o, "--copies", 1);
  // Comparing with floor refuses fractions, so the later cast to 16 bits loses nothing: 2 passes,
  // 2.5 does not.
  if (copies < 1 || copies > 999 || copies != std::floor(copies)) Fail(1, "--copies must be 1 to 999");
  const double source = Number(o, "--source", 263);
  if (source < 0 || source > 65535 || source != std::floor(source)) Fail(1, "--source must be a bin number");

  auto session = OpenSession(printer, user);
  CombineJobs(*session, jobs, pages);
  zv::arr::ArrangerContext& app = session->app;
  zv::arr::CDrvUIDll& ui = *session->ui;
  zv::arr::CCombinedJob& combined = *session->combined;
  const zv::spl::JobStore& store = session->store;
  const zv::arr::CJobData* firstJob = session->firstJob;

  // The print dialog's values: the options, the rest as the dialogs start
  // from the printer's DEVMODE, and the driver's blocks as the first job's
  // settings hold them (a stored job prints with its own values).
  zv::arr::PrintDialogSettings dialog;
  const auto& dm = ui.DefaultDevmode();
  dialog.paperSource = static_cast<int32_t>(source);
  dialog.copies = static_cast<uint16_t>(copies);
  dialog.collate = 1;
  dialog.monochrome = o.flags.count("--mono") ? 1 : 0;
  // Called before the single fields below are filled, so those assignments have the last word
  // where both touch a value.
  zv::arr::TakeOutputDialogValues(dm.data(), &dialog);
  // The offsets count bytes from the start of the DEVMODE, and numbers are read low byte first.
  // The option is true when bit 3 is set: 0x0C gives true, 0x04 false.
  dialog.option1033 = (zv::le::get32(dm.data(), 2340) & 0x8) != 0;
  dialog.option1035 = (zv::le::get16(dm.data(), 280) & 0x100) != 0;
  dialog.option1036 = (zv::le::get16(dm.data(), 280) & 0x1) != 0;
  // The cast gives the 16 bits their sign back before they widen: 0xFFFF becomes -1 and not 65535.
  dialog.value1038 = static_cast<int16_t>(zv::le::get16(dm.data(), 270));
  dialog.value1041 = static_cast<int16_t>(zv::le::get16(dm.data(), 272));
  dialog.value1034 = static_cast<int16_t>(zv::le::get16(dm.data(), 2332));
  dialog.value1039 = static_cast<int16_t>(zv::le::get16(dm.data(), 2452));
  {
    zv::arr::SpoolRecordFile f;
    const std::string path = store.jobCombine + "\\" + zv::U16ToMb(firstJob->FileNames().second);
    // Needs the 20-byte head and a record of 7,420 bytes. If the file cannot be opened or is
    // shorter, the blocks keep their initial values and the print goes on without a message.
    if (f.Open(path) && f.GetLength() >= 20 + 7420) {
      const uint8_t* r = f.bytes().data() + 20;
      // The three blocks lie one after the other in the record: 820 to 1723, 1724 to 2627 and 2628
      // to 2703. The destination arrays must hold at least 904, 904 and 76 bytes.
      std::copy(r + 820, r + 820 + 904, dialog.block1.begin());
      std::copy(r + 1724, r + 1724 + 904, dialog.block2.begin());
      std::copy(r + 2628, r + 2628 + 76, dialog.block3.begin());
      dialog.flag1820 = (zv::le::get32(r, 2760) & 0x2) != 0;
      dialog.value1824 = static_cast<int32_t>(zv::le::get32(r, 2756));
      // A confidential job (storage mode 3) asks for its storage line again,
      // as it did when it was spooled: the hook's confidential check then
      // runs on the reprint.
      dialog.flag1828 = (zv::le::get32(r, 2736) & 0x800) != 0 || zv::le::get32(r, 2628) == 3;
    }
  }
  app.mainWindow = zv::CreateSharedTopLevelWindow();
  if (!app.mainWindow) Fail(3, "no main window");
  if (o.values.count("--dialog")) {
    const std::string png = o.values.count("--png") ? o.values.at("--png") : std::string();
    // Replaces the whole structure. Of the values gathered above only flag1828 and block3 go into
    // the dialog, so with --dialog the --copies, --mono and --source options do not reach the
    // print.
    dialog = RunPrintDialog(app, combined, o.values.at("--dialog"), png, dialog);
  }
  const int result = zv::arr::Print(app, &combined, dialog, nullptr);
  // Taken down before the result is tested, so a failed print does not leave the window standing.
  zv::DestroySharedTopLevelWindow(app.mainWindow);
  if (result != 0) Fail(4, "the print failed: result " + std::to_string(result));
  int sheets = 0;
  for (const zv::arr::CPageData* p = combined.GetFirstPage(); p; p = combined.GetNextPage(p)) ++sheets;
  std::printf("Printed %zu job(s) and %zu page(s), %d page(s) in all, on '%s'\n", jobs.size(), pages.size(), sheets,
              printer.c_str());
  return 0;
}

// A bitmap file as a PNG, through a bitmap compatible with a colour DC.
void BitmapFilePng(const std::string& bmp, const fs::path& png) {
  zv::arr::CDib dib;
  if (!dib.LoadBitmapFile(bmp)) Fail(3, bmp + ": the preview cannot be read back");
  HDC dc = CreateCompatibleDC(nullptr);
  // A new memory DC starts with a one-pixel monochrome bitmap, and CreateDIBitmap makes its result
  // match the DC. With this 32-bit bitmap selected first, the picture keeps its colours.
  HBITMAP colour = CreateBitmap(1, 1, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, colour);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.Packed().data());
  // CBM_INIT has the new bitmap filled from the file's pixels at once. info and the bits both
  // point into dib, which must stay alive until this call is done.
  HBITMAP b = CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, dib.GetBits(), info, DIB_RGB_COLORS);
  const bool ok = b && zv::WriteBitmapPng(b, png);
  if (b) DeleteObject(b);
  // The old bitmap goes back in before colour is deleted, since a bitmap selected into a DC cannot
  // be deleted properly.
  SelectObject(dc, old);
  DeleteObject(colour);
  DeleteDC(dc);
  // Raised after the clean-up, so the failure path releases the same GDI objects as the good one.
  if (!ok) Fail(3, png.string() + ": cannot be written");
}

int PreviewPage(const std::vector<std::string>& a) {
  RequireRoot();
  const Options o = ParseOptions(a, {"--job", "--page", "--user"}, {});
  if (o.positional.size() != 2 || !o.values.count("--job")) Fail(1, kUsage);
  const std::string printer = o.positional[0];
  const fs::path png = fs::absolute(o.positional[1]);
  std::string user, name;
  StoreOf(o, printer, &name, &user);
  const double jobNumber = Number(o, "--job", 1), pageNumber = Number(o, "--page", 1);
  if (jobNumber < 1 || jobNumber != std::floor(jobNumber) || pageNumber < 1 || pageNumber != std::floor(pageNumber))
    Fail(1, "--job and --page count from 1");
  auto session = OpenSession(printer, user);
  // The range is tested on the double, before the cast: a number as large as 1e12 gives null here
  // and then the message below, not a wrapped row.
  const zv::arr::CJobData* job =
      jobNumber <= session->count ? session->pool.FindJobByRow(static_cast<uint32_t>(jobNumber - 1)) : nullptr;
  if (!job) Fail(1, "--job: the store has no job " + std::to_string(int(jobNumber)) + " (it holds " +
                        std::to_string(session->count) + ")");
  const zv::arr::CPageData* p = job->GetFirstPage();
  for (int i = 1; p && i < int(pageNumber); ++i) p = zv::arr::CJobData::Next(p);
  if (!p) Fail(1, "--page: job " + std::to_string(int(jobNumber)) + " has no page " + std::to_string(int(pageNumber)));
  // The page taken into CMB_FOLDER as the job list view takes it, and its
  // preview made there.
  zv::arr::CPageData page(p->GetSettings(), CopyIntoWorkFolder(*session->folder, session->store.jobCombine, p->FileNames()));
  if (zv::arr::MakePageBitmapFiles(*session->folder, session->app, &page) != 0)
    Fail(4, "no preview of job " + std::to_string(int(jobNumber)) + " page " + std::to_string(int(pageNumber)) +
                ": the page cannot be transformed, or the job-control module could not render it");
  // The name is without a folder at first. MakeWorkFilePath completes it in place to a path in
  // CMB_FOLDER.
  std::u16string made = page.GetPreviewName();
  zv::arr::MakeWorkFilePath(*session->folder, made);
  const fs::path bmp = fs::path(png).replace_extension(".bmp");
  std::error_code ec;
  // The bitmap is copied out of the work folder while the session that owns the folder is still
  // alive. The PNG is then made from the copy.
  fs::copy_file(zv::MapPath(std::u16string_view(made)), bmp, fs::copy_options::overwrite_existing, ec);
  if (ec) Fail(3, bmp.string() + ": cannot be written");
  BitmapFilePng(bmp.string(), png);
  std::printf("%s\n%s\n", bmp.c_str(), png.c_str());
  return 0;
}

// The layout view's list as bitmaps: one row of two cells (front and back
// sheet side, 210 x 150 each) at a time.
class RowBitmap : public zv::arr::ISheetList {
 public:
  // One DC and one 420 x 150 bitmap of 32 bits serve all rows. The former bitmap is remembered
  // because the destructor has to select it back before deleting this one.
  RowBitmap() {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~RowBitmap() override {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  RowBitmap(const RowBitmap&) = delete;
  RowBitmap& operator=(const RowBitmap&) = delete;
  // Called before each row is drawn; otherwise the picture of the row before would show through
  // where a cell draws nothing.
  void Clear(HBRUSH background) {
    const RECT all{0, 0, kWidth, kHeight};
    FillRect(dc_, &all, background);
  }
  bool GetCellRect(int row, int column, RECT* out) const override {
    // Column 2 gives the left half, 0 to 210, and another column the right half, 210 to 420. The
    // row does not move the rectangle, as each row is drawn on the same bitmap and saved before
    // the next.
    const LONG left = column == 2 ? 0 : kCell;
    *out = {left, 0, left + kCell, kHeight};
    row_ = row;
    return true;
  }
  bool GetHeaderRect(RECT*) const override { return false; }
  HDC GetDC() override { return dc_; }
  // Nothing to release: GetDC lends out the DC that lives as long as this object.
  void ReleaseDC(HDC) override {}
  bool Write(const fs::path& png) const { return zv::WriteDcPng(dc_, png); }

 private:
  static constexpr int kCell = 210, kWidth = 2 * kCell, kHeight = 150;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  mutable int row_ = 0;
};

// Stands in for the tree view the drawing code asks about selected nodes. With false for each key,
// the cells are drawn as unselected.
class NothingSelected : public zv::arr::ITreeSelection {
 public:
  bool IsSelected(uint64_t) const override { return false; }
};

int DrawSheets(const std::vector<std::string>& a) {
  RequireRoot();
  const Options o = ParseOptions(a, {"--jobs", "--pages", "--user"}, {});
  if (o.positional.size() != 2 || !o.values.count("--jobs")) Fail(1, kUsage);
  const std::string printer = o.positional[0];
  const fs::path dir = fs::absolute(o.positional[1]);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) Fail(3, dir.string() + ": cannot be made");
  std::string user, name;
  StoreOf(o, printer, &name, &user);
  const auto [jobs, pages] = JobsOf(o);
  auto session = OpenSession(printer, user);
  CombineJobs(*session, jobs, pages);
  zv::arr::CCombinedJob& combined = *session->combined;
  // Every page's preview, as adding it to the combined job makes it.
  int rows = 0, n = 0;
  // Previews must exist before the drawing loop below uses them. A page without one is reported on
  // the error output and the rest go on, unlike in PreviewPage, where it ends the command.
  for (zv::arr::CPageData* p = combined.GetFirstPage(); p; p = combined.GetNextPage(p), ++n) {
    if (zv::arr::MakePageBitmapFiles(*session->folder, session->app, p) != 0)
      std::fprintf(stderr, "zvhost: page %d has no preview: its cell stays as far as it was drawn\n", n + 1);
    // Sheet numbers count from 0, so the number of rows is the largest one plus 1: sheets 0, 1 and
    // 2 give three rows.
    rows = std::max(rows, p->GetSheetNumber() + 1);
  }
  // The view keeps only pointers to the brushes, the work folder, the UI library and the combined
  // job, so these have to outlive the drawing loop.
  const zv::arr::LayoutBrushes brushes;
  const zv::arr::LayoutView view{&combined, session->folder.get(), session->ui.get(), &brushes};
  const NothingSelected tree;
  RowBitmap row;
  for (int r = 0; r < rows; ++r) {
    row.Clear(brushes.background);
    // Columns 2 and 3 are the front and back cell; GetCellRect maps them to the left and right
    // half.
    zv::arr::DrawSheetCell(view, row, r, 2, tree, true);
    zv::arr::DrawSheetCell(view, row, r, 3, tree, true);
    char file[32];
    std::snprintf(file, sizeof file, "sheet%03d.png", r + 1);
    if (!row.Write(dir / file)) Fail(3, (dir / file).string() + ": cannot be written");
    std::printf("%s\n", (dir / file).c_str());
  }
  return 0;
}

// The driver UI library's entry points as the arranger calls them, one
// resource handle for the run.
int ArrangeUi(const std::vector<std::string>& a) {
  // After the checks, one branch runs for the word given. A failure inside the branches is mostly
  // stored in failure and raised at the end, once the library object is gone and the printer
  // closed.
  const Options o = ParseOptions(a, {"--devmode", "--call-type", "--out", "--script", "--png"}, {"--inspect"});
  const auto& p = o.positional;
  if (p.size() < 2) Fail(1, kUsage);
  const std::string& printer = p[0];
  const std::string& what = p[1];
  const bool withId = what == "string" || what == "dynamic" || what == "template" || what == "dialog";
  // With an ID there must be three words, otherwise two. An unknown word has withId false and
  // fails in the second half, because it is neither help nor validate.
  if (withId ? p.size() != 3 : p.size() != 2 || (what != "help" && what != "validate")) Fail(1, kUsage);
  UINT id = 0;
  if (withId) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(p[2].c_str(), &end, 10);
    // unsigned long can have 64 bits here, so values above 32 bits are refused and not cut off by
    // the cast. *end catches trailing text such as 156x.
    if (p[2].empty() || *end != 0 || v > 0xFFFFFFFFul) Fail(1, "ID must be a number");
    id = static_cast<UINT>(v);
  }
  if (o.values.count("--png") && what != "template") Fail(1, "--png goes with template (" + std::string(kUsage) + ")");
  if ((what == "validate" || what == "dialog") && !o.values.count("--out"))
    Fail(1, what + " needs --out (" + std::string(kUsage) + ")");
  if (what != "dialog" && (o.values.count("--script") || o.flags.count("--inspect")))
    Fail(1, "--script and --inspect go with dialog (" + std::string(kUsage) + ")");
  // Without a script no dialog can be shown (no desktop here).
  if (o.values.count("--script")) LoadDialogScripts("arrange ui", o.values.at("--script"));
  const double callType = Number(o, "--call-type", zv::arr::ui::kReasonStart);
  if (callType != std::floor(callType) || callType < 0 || callType > 1000) Fail(1, "--call-type must be a number");
  std::vector<uint8_t> in;
  if (o.values.count("--devmode")) {
    in = ReadInputFile(o.values.at("--devmode"), zv::arr::ui::kDevmodeSize + 1);
    // The read limit above is one byte more than a DEVMODE, so a file that is just too long can
    // still be told by its size.
    if (in.size() != zv::arr::ui::kDevmodeSize)
      Fail(1, o.values.at("--devmode") + ": a DEVMODE of " + std::to_string(zv::arr::ui::kDevmodeSize) + " bytes is needed");
  }

  zv::arr::ArrangerContext app = ArrangerContextOf(printer);
  HANDLE h = app.printer;
  int rc = 0;
  // Code 0 means no failure so far. It is tested after ClosePrinter, which a Fail from inside the
  // block would skip.
  Failure failure{0, {}};
  {
    // The library object works with the printer handle, so this block ends before the handle is
    // closed.
    zv::arr::CDrvUIDll ui(app);
    if (!ui.Load()) Fail(3, "the driver UI library of '" + printer + "' does not open the arranger's resources");
    if (what == "string") {
      std::printf("%s\n", zv::U16ToMb(ui.GetString(id)).c_str());
    } else if (what == "dynamic") {
      auto get = ui.Export<zv::arr::ui::ZVMIGetDynamicDataFn>(zv::arr::ui::kGetDynamicData);
      // A missing export and a null answer are treated alike and print an empty line.
      LPCWSTR t = get ? get(ui.Context(), id) : nullptr;
      std::printf("%s\n", t ? zv::U16ToMb(t).c_str() : "");
    } else if (what == "template") {
      const auto* b = static_cast<const uint8_t*>(ui.GetDlgTemplate(id));
      const size_t size = b ? zv::ImpliedTemplateSize(b) : 0;
      if (!b || size == 0) {
        std::fprintf(stderr, "zvhost: no dialog template %u\n", id);
        rc = 4;
      } else {
        // DLGTEMPLATE: style, extended style, item count; menu, class, caption.
        std::u16string caption;
        // The fixed part of a DLGTEMPLATE has 18 bytes: two 32-bit styles, the 16-bit item count
        // and four 16-bit position and size values. The menu, class and caption follow with
        // variable length.
        size_t at = 18;
        for (int field = 0; field < 2; ++field) {
          // Menu and class have two forms. 0xFFFF is followed by a 16-bit number, 4 bytes in all;
          // otherwise it is text up to a zero word. An empty field is that zero word alone, so at
          // moves on by 2.
          if (zv::le::get16(b, at) == 0xFFFF) at += 4;
          else { while (zv::le::get16(b, at) != 0) at += 2; at += 2; }
        }
        for (; zv::le::get16(b, at) != 0 && caption.size() < 1024; at += 2)
          caption.push_back(static_cast<char16_t>(zv::le::get16(b, at)));
        std::printf("Template %u: %u control(s), caption \"%s\"\n", id, unsigned(zv::le::get16(b, 8)),
                    zv::U16ToMb(caption).c_str());
        if (o.values.count("--out")) {
          if (!WriteOutputFile(fs::path(o.values.at("--out")), std::span<const uint8_t>(b, size)))
            failure = {4, "cannot write " + o.values.at("--out")};
          else
            std::printf("Wrote %zu bytes to %s\n", size, o.values.at("--out").c_str());
        }
        if (!failure.code && o.values.count("--png")) RenderTemplate("arrange ui", b, size, id, o.values.at("--png"), "");
      }
    } else if (what == "help") {
      std::printf("%s\n", zv::U16ToMb(ui.GetHelpPath()).c_str());
    } else if (what == "dialog") {
      // The driver's own dialog on a DEVMODE, as the print dialog opens it:
      // one dialog handle, shown once, its DEVMODE read back on OK.
      namespace abi = zv::arr::ui;
      auto init = ui.Export<abi::ExternalDlgInitFn>(abi::kDlgInit);
      auto show = ui.Export<abi::ExternalDlgShowFn>(abi::kDlgShow);
      auto get = ui.Export<abi::ExternalDlgGetDevmodeFn>(abi::kDlgGetDevmode);
      auto exit = ui.Export<abi::ExternalDlgExitFn>(abi::kDlgExit);
      // A failure is told once the printer is closed again.
      const std::u16string name = ToU16(printer);
      // init is called only when all four entry points exist, as a dialog that cannot be shown,
      // read or released is of no use. Without --devmode a null pointer is passed.
      void* dialog = init && show && get && exit
                         ? init(name.c_str(), h, in.empty() ? nullptr : in.data(), o.flags.count("--inspect") ? TRUE : FALSE)
                         : nullptr;
      // 2 is IDCANCEL. It stands in when there is no dialog, so that the DEVMODE is not asked for;
      // the chain below tests for the missing dialog first and does not report a cancel.
      const int end = dialog ? show(dialog, nullptr, static_cast<int>(id)) : 2;
      zv::arr::Devmode out{};
      // The DEVMODE is read after OK only, and before exit releases the dialog it is read from.
      const int got = end == IDOK ? get(dialog, out.data()) : 0;
      if (dialog) exit(dialog);
      if (!init || !show || !get || !exit) {
        failure = {3, "the driver UI library of '" + printer + "' has no external dialog"};
      } else if (!dialog) {
        failure = {3, "the driver UI library makes no dialog for '" + printer + "'"};
      } else if (end == -1) {
        failure = {3, "dialog " + std::to_string(id) + " cannot be shown (without --script there is no desktop)"};
      } else if (end == 0) {
        failure = {4, "no dialog template " + std::to_string(id)};
      } else if (end != IDOK) {
        // A dialog left by another button is a valid outcome: a line is printed, no file is
        // written and the exit status stays 0.
        std::printf("Dialog %u ended with %d: not confirmed, nothing written\n", id, end);
      } else if (!got) {
        failure = {4, "the library gave no DEVMODE for dialog " + std::to_string(id)};
      } else if (!WriteOutputFile(fs::path(o.values.at("--out")), std::span<const uint8_t>(out.data(), out.size()))) {
        failure = {4, "cannot write " + o.values.at("--out")};
      } else {
        std::printf("Dialog %u confirmed: wrote %zu bytes to %s\n", id, out.size(), o.values.at("--out").c_str());
        // What the print dialog takes from the output dialog.
        if (id == kOutputDialog) {
          zv::arr::PrintDialogSettings taken;
          zv::arr::TakeOutputDialogValues(out.data(), &taken);
          std::printf("Print value A %d, source mode %d, print value B 0x%04X\n", taken.printValueA, taken.sourceMode,
                      unsigned(static_cast<uint16_t>(taken.printValueB)));
        }
      }
    } else {
      // Starts from the library's default. A DEVMODE from --devmode replaces it in full, which
      // works because its size was checked above to be exactly the same.
      zv::arr::Devmode out = ui.DefaultDevmode();
      if (!in.empty()) {
        std::copy(in.begin(), in.end(), out.begin());
        // Validation works on out itself, so what is written below includes the changes the
        // library made.
        if (!ui.ValidatePrint(out.data(), static_cast<int>(callType))) Fail(4, "the library refused the DEVMODE");
      } else if (callType != zv::arr::ui::kReasonStart) {
        // Without an input file, only a call type other than the starting one needs another call.
        // With the starting type, the default DEVMODE is written as the library object holds it.
        auto validate = ui.Export<zv::arr::ui::ValidateZVMIPrintFn>(zv::arr::ui::kValidatePrint);
        if (!validate || !validate(h, nullptr, out.data(), static_cast<int>(callType)))
          Fail(4, "the library refused the call type");
      }
      if (!WriteOutputFile(fs::path(o.values.at("--out")), std::span<const uint8_t>(out.data(), out.size())))
        Fail(4, "cannot write " + o.values.at("--out"));
      std::printf("Wrote %zu bytes to %s\n", out.size(), o.values.at("--out").c_str());
    }
  }
  ClosePrinter(h);
  if (failure.code) Fail(failure.code, failure.text);
  return rc;
}

int Arrange(const std::vector<std::string>& a) {
  if (a.empty()) Fail(1, kUsage);
  // begin() + 1 is valid because the empty list was refused just before. The commands get their
  // arguments without their own name.
  const std::vector<std::string> rest(a.begin() + 1, a.end());
  if (a[0] == "pool") return Pool(rest);
  if (a[0] == "transform") return Transform(rest);
  if (a[0] == "grey") return Grey(rest);
  if (a[0] == "blank") return Blank(rest);
  if (a[0] == "print") return PrintJobs(rest);
  if (a[0] == "preview") return PreviewPage(rest);
  if (a[0] == "sheets") return DrawSheets(rest);
  if (a[0] == "ui") return ArrangeUi(rest);
  if (a[0] == "run") return ArrangeRun(rest);
  // There is no return after this: the function relies on Fail not coming back.
  Fail(1, "unknown arrange command '" + a[0] + "' (" + kUsage + ")");
}

CommandRegistrar arrangeCmd{{"arrange",
                             "  arrange pool PRINTER [--user NAME]  the job arranger's view of a printer's job\n"
                             "                      exchange store: store jobs, pool numbers, per page the\n"
                             "                      settings summary and files (no index word is set)\n"
                             "  arrange transform SETTINGS PAGE OUT-SETTINGS OUT-PAGE --angle A --scale S [--fit]\n"
                             "                      [--resolution DPI] | --turn 90|-90|180|0 [--scale S]\n"
                             "                      a page rotated and scaled (or turned) into new files\n"
                             "  arrange grey PAGE OUT-PAGE  the page's grey copy\n"
                             "  arrange blank SETTINGS PAGE --orientation 1|2 OUT-DIR [--colour] [--language N]\n"
                             "                      a blank page from a page, as two new files in OUT-DIR\n"
                             "  arrange print PRINTER --jobs N[,N...] [--pages J:P[,J:P...]] [--copies N] [--mono]\n"
                             "                      [--source BIN] [--user NAME] [--dialog SCRIPT [--png DIR]]\n"
                             "                      the store's jobs and pages combined and printed again\n"
                             "                      through the spooler hook; with --dialog the print dialog's\n"
                             "                      values, the dialog played by the script\n"
                             "  arrange ui PRINTER string ID | dynamic ID | template ID [--out FILE] [--png FILE] | help\n"
                             "                      | validate [--devmode IN] [--call-type N] --out OUT\n"
                             "                      | dialog ID [--devmode IN] [--inspect] [--script FILE] --out OUT\n"
                             "                      the driver UI library's texts, lists, templates (the bytes\n"
                             "                      with --out, drawn with --png), help path,\n"
                             "                      DEVMODE validation and its own dialogs on a DEVMODE (the\n"
                             "                      DEVMODE written when the dialog is confirmed; --script plays\n"
                             "                      the dialog, without it none can be shown; for the output\n"
                             "                      dialog 1246 also the values the print dialog takes from it),\n"
                             "                      as the job arranger asks them\n"
                             "  arrange preview PRINTER --job N [--page P] [--user NAME] OUT.png\n"
                             "                      a pooled page's preview as the job list view makes it\n"
                             "                      (the job-control module, its player and engine): OUT.bmp\n"
                             "                      and OUT.png\n"
                             "  arrange sheets PRINTER --jobs N[,N...] [--pages J:P[,J:P...]] [--user NAME] DIR\n"
                             "                      the combined job's sheets as the layout view draws them,\n"
                             "                      front and back cell, one sheetNNN.png a row\n"
                             "  arrange run PRINTER [--user NAME] [--screen WxH] [--script FILE]\n"
                             "                      [--metrics fixed|fonts] --png DIR  the job arranger started\n"
                             "                      as the spooler hook starts it, the script's steps played on\n"
                             "                      its main window and dialogs (clicks, double clicks, drags,\n"
                             "                      rubber bands and timer ticks: click, dblclick, rdblclick,\n"
                             "                      drag, band, tick; \"dblclick 1000 X,Y\" on a job's row expands\n"
                             "                      or collapses it; in the layout view \"drag 1004 X,Y X,Y X,Y\"\n"
                             "                      drags the thumbnail under the first point of the sheet\n"
                             "                      list onto the last), NNN-main.png and NNN-dialog-ID.png after\n"
                             "                      each step; closed at the end; --dump FILE: the pool and\n"
                             "                      the combined job as text when the script ends (nodes in\n"
                             "                      order: keys, names, flags, sheets, file names)\n",
                             63, false, Arrange}};

}  // namespace
}  // namespace zvhost
