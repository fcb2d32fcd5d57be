// zvhost arrange run PRINTER [--user NAME] [--screen WxH] [--script FILE]
// [--jobs N] [--metrics fixed|fonts] [--dump FILE] --png DIR: starts the program the printer's driver
// INI names as its job arranger (PreviewJobEditExe) with the one argument
// the spooler hook gives it ("driver,printer,user"), lets it play the
// script's steps on its main window (and the steps under "dialog N" on the
// dialogs that open), and waits for it to end: it writes NNN-main.png after
// start-up and after each step and NNN-dialog-ID.png for every dialog step,
// then closes. The program shows its job list view: a script chooses rows of
// the job list ("choose 1000 #0"), expands or collapses a job by double
// clicking its row ("dblclick 1000 X,Y") and steps through the preview
// ("click 1007" and the other buttons); "click 1012" switches to the layout
// view, whose thumbnails a click at a point of the sheet list selects
// ("drag 1004 X,Y X,Y": press and release there) and a drag moves ("drag
// 1004 X,Y X,Y X,Y": press on a thumbnail, a move beyond the drag
// distance, release over the slot or half of a page it goes to), and
// "click 1011" back to
// the job list view; with --jobs it begins once the program's
// pool holds N jobs printed for it meanwhile ("zvhost print PRINTER
// --arranger"). The same switches reach a copy the spooler hook starts as
// the environment variables ZV_ARRANGE_SCRIPT, ZV_ARRANGE_PNG,
// ZV_ARRANGE_SCREEN, ZV_ARRANGE_SCRIPT_JOBS and ZV_ARRANGE_DUMP (the file
// that gets the pool and the combined job as text when the script ends:
// nodes in order with their keys, names, flags, page flags, sheet numbers,
// positions and file names; FILE.N gets the same after the script's main
// step N). A copy already running for
// the printer and user makes it end at once (exit status 5, no picture).
#include "tools/zvhost/arrange_run.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "common/module_table.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/gdi/measure.h"
#include "platform/spool/spool.h"
#include "platform/sync/process.h"
#include "platform/sync/sync.h"
#include "platform/window/input.h"
#include "spool/job_store.h"
#include "tools/zvhost/host.h"

extern char** environ;

namespace zvhost {

const char kArrangeRunUsage[] =
    "usage: zvhost arrange run PRINTER [--user NAME] [--screen WxH] [--script FILE] [--jobs N] [--metrics fixed|fonts]"
    " [--dump FILE] --png DIR";

namespace {

namespace fs = std::filesystem;

constexpr DWORD kRunLimitMs = 120000;

std::u16string DriverNameOf(HANDLE h) {
  DWORD need = 0;
  GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &need);
  std::vector<BYTE> info(need ? need : 1);
  if (!need || !GetPrinterDriverW(h, nullptr, 2, info.data(), need, &need)) return {};
  const auto* d = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
  return d->pName ? std::u16string(d->pName) : std::u16string();
}

size_t Pictures(const fs::path& dir) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".png") ++n;
  return n;
}

}  // namespace

int ArrangeRun(const std::vector<std::string>& a) {
  std::string printer, user, screen, script, metrics, png, jobs, dump;
  for (size_t i = 0; i < a.size(); ++i) {
    std::string* into = a[i] == "--user" ? &user : a[i] == "--screen" ? &screen : a[i] == "--script" ? &script
                        : a[i] == "--jobs" ? &jobs : a[i] == "--metrics" ? &metrics : a[i] == "--png" ? &png
                        : a[i] == "--dump" ? &dump : nullptr;
    if (into) {
      if (i + 1 >= a.size()) Fail(1, a[i] + " needs a value (" + kArrangeRunUsage + ")");
      *into = a[++i];
    } else if (printer.empty() && !a[i].starts_with("--")) {
      printer = a[i];
    } else {
      Fail(1, kArrangeRunUsage);
    }
  }
  if (printer.empty() || png.empty()) Fail(1, kArrangeRunUsage);
  int w = 0, h = 0;
  char end = 0;
  if (!screen.empty() && (std::sscanf(screen.c_str(), "%dx%d%c", &w, &h, &end) != 2 || w < 100 || h < 100 ||
                          w > 8192 || h > 8192))
    Fail(1, "--screen takes WxH, each 100 to 8192 (" + screen + ")");
  if (!jobs.empty() && (jobs.find_first_not_of("0123456789") != std::string::npos || jobs.size() > 3))
    Fail(1, "--jobs takes a number of jobs, 0 to 999 (" + jobs + ")");
  zv::TextMetricsKind kind = zv::TextMetricsKind::Fonts;
  if (!metrics.empty() && !zv::ParseTextMetricsKind(metrics, &kind)) Fail(1, "--metrics takes fixed or fonts");
  if (!script.empty()) {
    // Read here first, so that a script the program cannot play is told
    // with its line.
    const std::optional<std::string> text = zv::ReadWholeFile(fs::path(script));
    if (!fs::is_regular_file(script) || !text) Fail(2, "cannot read the script " + script);
    std::vector<zv::InputScript> scripts;
    std::string error;
    if (!zv::ParseInputScripts(*text, &scripts, &error))
      Fail(2, script + ": " + error);
  }
  std::error_code ec;
  fs::create_directories(png, ec);
  if (!fs::is_directory(png)) Fail(2, "cannot make the folder " + png);
  if (user.empty()) user = zv::spl::StoreUserName();

  // What the hook starts: the driver INI's arranger, "driver,printer,user".
  Printer pr(zv::ToU16(printer));
  const std::string ini = zv::U16ToMb(DataFileOf(pr.get()));
  const std::string driver = zv::U16ToMb(DriverNameOf(pr.get()));
  char exe[MAX_PATH] = {};
  if (ini.empty() || !GetModulePath(kPreviewJobEditExe, exe, ini.c_str()))
    Fail(3, "the driver INI of '" + printer + "' names no job arranger (PreviewJobEditExe)");
  // "x.exe" is the program x here, as the hook finds it.
  fs::path program = zv::MapPath(std::string_view(exe));
  if (!fs::exists(program) && program.extension() == ".exe") program.replace_extension();
  if (!fs::exists(program)) Fail(3, "the job arranger " + std::string(exe) + " is not installed");
  const std::string arg = driver + "," + printer + "," + zv::spl::FileSafeName(user);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    for (const char* mine : {"ZV_ARRANGE_SCREEN=", "ZV_ARRANGE_SCRIPT=", "ZV_ARRANGE_PNG=", "ZV_TEXT_METRICS=",
                             "ZV_ARRANGE_SCRIPT_JOBS=", "ZV_ARRANGE_DUMP="})
      if (entry.starts_with(mine)) goto skip;
    env.push_back(entry);
  skip:;
  }
  if (!screen.empty()) env.push_back("ZV_ARRANGE_SCREEN=" + screen);
  if (!script.empty()) env.push_back("ZV_ARRANGE_SCRIPT=" + fs::absolute(script).string());
  env.push_back("ZV_ARRANGE_PNG=" + fs::absolute(png).string());
  if (!jobs.empty()) env.push_back("ZV_ARRANGE_SCRIPT_JOBS=" + jobs);
  if (!dump.empty()) {
    fs::remove(dump, ec);
    env.push_back("ZV_ARRANGE_DUMP=" + fs::absolute(dump).string());
  }
  env.push_back(std::string("ZV_TEXT_METRICS=") + (kind == zv::TextMetricsKind::Fixed ? "fixed" : "fonts"));

  const size_t before = Pictures(png);
  PROCESS_INFORMATION pi{};
  if (!zv::SpawnProcess(program, {program.filename().string(), arg}, &env, nullptr, &pi))
    Fail(3, "cannot start " + program.string());
  const DWORD waited = WaitForSingleObject(pi.hProcess, kRunLimitMs);
  if (waited != 0) {
    TerminateProcess(pi.hProcess, 9);
    WaitForSingleObject(pi.hProcess, 5000);
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (waited != 0) Fail(4, "the job arranger did not end within " + std::to_string(kRunLimitMs / 1000) + " s");
  if (code == 2) Fail(4, "the job arranger refused its argument '" + arg + "'");
  if (code != 0) Fail(4, "the job arranger's start-up ended (exit status " + std::to_string(code) + ")");
  const size_t made = Pictures(png) - std::min(before, Pictures(png));
  if (made == 0) Fail(5, "another copy of the job arranger serves '" + printer + "' and '" + user + "': it came forward");
  if (!dump.empty() && !fs::exists(dump)) Fail(4, "the job arranger wrote no dump to " + dump);
  std::printf("zvarrange %s: %zu pictures in %s\n", arg.c_str(), made, png.c_str());
  return 0;
}

}  // namespace zvhost
