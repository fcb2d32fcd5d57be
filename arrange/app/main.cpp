// zvarrange, the job arranger. Started by the spooler hook with one argument
// "driver,printer,user" (or "driver,printer,user,keyword"), it ends at once
// when a field is empty or when another copy serves the same three names;
// otherwise the application object opens the job exchange store of the
// printer and user, empties its work folder but ZVMI.INI, sets index word 2,
// binds the driver UI library and makes its main frame (the shared top-level
// window carrying the property named by the store name) with its view; then
// the program signals that its main loop runs. The job list view's timer
// takes the store's new jobs into the document's pool; on every tick of its
// own (100 ms) the program takes the requests to come forward and asks the
// frame to close on a close request. When the frame has closed it gives the
// store back: words 0 and 2 to 0, the work folder emptied.
//
// $ZV_ARRANGE_TRACE names a file to which it appends what it does: "args
// <argument>", "ready", "second instance", "forward <n>", "job <index>
// "<name>" pages <n> paper <code> orientation <o> date <text>" for each job
// taken and "pool <jobs>" when the pool changes, "exit".
//
// For a person looking at it (zvhost arrange run): $ZV_ARRANGE_SCREEN
// ("WxH") sets the desktop's size before the frame is made;
// $ZV_ARRANGE_SCRIPT names a script in the window system's line format
// whose steps before any "dialog" line are played on the main window (those
// under "dialog N" on that dialog when it opens); $ZV_ARRANGE_PNG names a
// folder that gets NNN-main.png after start-up and after each main step and
// NNN-dialog-<id>.png when a dialog opens and after each of its steps; at
// the end of the script the frame is asked to close. The script's steps
// begin once the view's intake has run, and with $ZV_ARRANGE_SCRIPT_JOBS=N
// once the pool holds N jobs and the view is ready for them (a minute at
// most), so that a script given to a copy the spooler hook starts finds the
// jobs printed for it.
// $ZV_ARRANGE_DUMP names a file that gets the pool and the combined job as
// text when the script's steps have ended (DumpArrangement), "<file>.<n>"
// the same after the main window's step n (from 1), and a "render NAME" step
// of the main window's writes it so far to "<file>.NAME".
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "arrange/app/arrange_dump.h"
#include "arrange/app/arranger_app.h"
#include "arrange/app/command_line.h"
#include "arrange/app/main_frame.h"
#include "arrange/app/job_list_view.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/engine/pooled_job.h"
#include "platform/base/strings.h"
#include "platform/sync/process.h"
#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "platform/window/render.h"
#include "platform/window/timer.h"
#include "platform/window/toplevel.h"

namespace {

using namespace zv::arr;
namespace fs = std::filesystem;

constexpr UINT kTickMs = 100;
constexpr UINT_PTR kTickTimer = 0x7A01;

void Trace(const std::string& line) {
  const char* path = std::getenv("ZV_ARRANGE_TRACE");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The pictures of a scripted run.
class Pictures {
 public:
  explicit Pictures(fs::path dir) : dir_(std::move(dir)) {}
  bool On() const { return !dir_.empty(); }
  void Take(HWND window, const std::string& what) {
    if (!On() || !IsWindow(window)) return;
    char name[32];
    std::snprintf(name, sizeof name, "%03d-", n_++);
    zv::RenderWindowPng(window, dir_ / (name + what + ".png"));
  }

 private:
  fs::path dir_;
  int n_ = 0;
};

// Reads the script: the main window's steps, the dialogs' scripts given to
// the window system. False with the reason traced.
bool LoadScript(const std::string& file, zv::InputScript* main) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Trace("script: cannot read " + file);
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<zv::InputScript> scripts;
  std::string error;
  if (!zv::ParseInputScripts(text.str(), &scripts, &error)) {
    Trace("script: " + error);
    return false;
  }
  for (zv::InputScript& s : scripts) {
    if (!s.templateId && s.caption.empty())
      main->steps.insert(main->steps.end(), s.steps.begin(), s.steps.end());
    else
      zv::SetDialogInput(std::move(s));
  }
  return true;
}

// Dispatches one message, the view's keys first.
void Dispatch(COrleskApp& app, MSG& msg) {
  if (app.PreTranslateMessage(msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

// Dispatches what is waiting; false when the frame is gone.
bool Pump(COrleskApp& app, HWND frame) {
  MSG msg;
  while (IsWindow(frame) && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_TIMER && msg.hwnd == frame && msg.wParam == kTickTimer) continue;
    Dispatch(app, msg);
  }
  // The queue is empty: the idle work the message loop does (the title, the
  // layout view's buttons), so that a step meets the buttons a person would.
  if (IsWindow(frame)) app.OnIdle(app.MainFrame());
  return IsWindow(frame) != FALSE;
}

// Before a script plays: the view's timer runs the intake until the pool
// holds `jobs` jobs and the view is ready for them, as a person waits for
// "receiving" to end (the intake takes a job while the hook still marks the
// store as written to, and the view's buttons stay disabled until a later
// pass finds it idle); at most a minute. With 0 until its first pass.
void WaitForJobs(COrleskApp& app, HWND frame, int jobs, const std::function<void()>& tick) {
  const uint64_t until = zv::WindowClockMs() + 60000;
  CPooledJob* pool = app.Document() ? app.Document()->GetJobPool() : nullptr;
  bool ticked = false;
  auto waiting = [&] {
    if (!ticked) return true;
    if (pool->GetJobCount() < jobs) return true;
    return jobs > 0 && app.View() && !app.View()->IsReady();
  };
  MSG msg;
  while (pool && IsWindow(frame) && zv::WindowClockMs() < until && waiting()) {
    if (!GetMessageW(&msg, nullptr, 0, 0)) break;
    if (msg.message == WM_TIMER && msg.hwnd == frame && msg.wParam == kTickTimer) {
      tick();
      continue;
    }
    if (msg.message == WM_TIMER && app.View() && msg.hwnd == app.View()->Hwnd()) ticked = true;
    Dispatch(app, msg);
  }
}

int Run(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string arg = argv[1];
  Trace("args " + arg);
  if (const std::string screen = Env("ZV_ARRANGE_SCREEN"); !screen.empty()) {
    int w = 0, h = 0;
    if (std::sscanf(screen.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0) zv::SetScreenSize(w, h);
  }
  // An argument that does not split into its fields: usage.
  ArrangerArgument fields;
  if (!ParseArrangerArgument(arg, &fields)) return 2;
  auto owned = std::make_unique<COrleskApp>();
  COrleskApp& app = *owned;
  switch (app.InitInstance(arg)) {
    case COrleskApp::Start::SecondInstance:
      Trace("second instance");
      zv::SignalInputIdle();
      return 0;
    case COrleskApp::Start::Ended:
      Trace("ended");
      return 3;
    case COrleskApp::Start::Started:
      break;
  }
  HWND frame = app.MainFrame()->Hwnd();
  Trace("ready");
  zv::SignalInputIdle();

  CPooledJob* pool = app.Document()->GetJobPool();
  int shown = -1;
  SetTimer(frame, kTickTimer, kTickMs, nullptr);
  auto tick = [&] {
    if (UINT n = zv::TakeForegroundRequests(frame)) {
      // The frame comes forward: shown, with the focus.
      ShowWindow(frame, SW_SHOW);
      SetFocus(frame);
      Trace("forward " + std::to_string(n));
    }
    app.TakeCloseRequest();
    if (pool->GetJobCount() != shown) {
      // The jobs the intake took, then the pool's size.
      int n = 0;
      for (const CJobData* j = pool->GetFirstJob(); j; j = CJobData::NextJob(j))
        if (++n > shown) {
          JobSettings s;
          j->GetSettings(&s);
          Trace("job " + std::to_string(j->GetPoolIndex()) + " \"" + zv::U16ToMb(j->GetName()) + "\" pages " +
                std::to_string(j->GetPageCount()) + " paper " + std::to_string(j->GetPaperSize()) + " orientation " +
                std::to_string(j->GetOrientation()) + " date " + zv::U16ToMb(s.dateText));
        }
      shown = pool->GetJobCount();
      Trace("pool " + std::to_string(shown));
    }
  };
  Pictures pictures(Env("ZV_ARRANGE_PNG"));
  zv::InputScript main;
  const std::string scriptFile = Env("ZV_ARRANGE_SCRIPT");
  const bool scripted = !scriptFile.empty() || pictures.On();
  if (!scriptFile.empty() && !LoadScript(scriptFile, &main)) {
    PostMessageW(frame, WM_CLOSE, 0, 0);
  } else if (scripted) {
    zv::SetModalDialogObserver([&](HWND dialog, UINT id) { pictures.Take(dialog, "dialog-" + std::to_string(id)); });
    zv::SetInputObserver([&](HWND dialog, const zv::InputStep&) {
      if (dialog != frame) pictures.Take(dialog, "dialog-" + std::to_string(zv::DialogTemplateId(dialog)));
    });
    if (!main.steps.empty()) WaitForJobs(app, frame, std::atoi(Env("ZV_ARRANGE_SCRIPT_JOBS").c_str()), tick);
    // The combined job as the view shown now holds it (either view).
    const std::string dump = Env("ZV_ARRANGE_DUMP");
    auto writeDump = [&](const std::string& path) {
      if (!dump.empty() && app.ActiveView())
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << DumpArrangement(*app.Document(), app.ActiveView()->GetTreeCtrl());
    };
    pictures.Take(frame, "main");
    for (const zv::InputStep& step : main.steps) {
      if (!Pump(app, frame)) break;
      if (!zv::PerformInputStep(frame, step)) Trace("script: line " + std::to_string(step.line) + " not played");
      if (!Pump(app, frame)) break;
      // "render NAME" on the main window: the dump so far beside the last
      // one, as "<dump>.NAME".
      if (step.op == zv::InputStep::Render && !dump.empty()) writeDump(dump + "." + zv::U16ToMb(step.text));
      pictures.Take(frame, "main");
    }
    zv::SetInputObserver(nullptr);
    zv::SetModalDialogObserver(nullptr);
    writeDump(dump);
    if (IsWindow(frame)) PostMessageW(frame, WM_CLOSE, 0, 0);
  }

  tick();
  MSG msg;
  while (IsWindow(frame) && GetMessageW(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_TIMER && msg.hwnd == frame && msg.wParam == kTickTimer) {
      tick();
    } else {
      Dispatch(app, msg);
    }
    if (IsWindow(frame) && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) app.OnIdle(app.MainFrame());
  }
  if (UINT n = zv::TakeForegroundRequests(frame)) Trace("forward " + std::to_string(n));
  owned.reset();  // the store given back
  Trace("exit");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A windowed program: it keeps none of its starter's output streams open
  // (a starter reading them to their end would wait for it).
  if (int null = ::open("/dev/null", O_RDWR); null >= 0) {
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (null > 2) ::close(null);
  }
  return Run(argc, argv);
}
