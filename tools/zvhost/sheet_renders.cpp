/*
 * Turns a script file into queued dialog input and writes PNG pictures of a property sheet and its
 * dialogs while that input plays. LoadScript hands the scripts to the dialog layer; PageRenders
 * then sets observers whose callbacks share the current page, the pages seen, the pages acted on
 * and a flag for dialogs opened over a page. Both belong before the sheet opens, and the
 * PageRenders object has to live until the sheet has ended. A picture that cannot be written only
 * sets a flag, which the caller reads through Failed.
 */
#include "tools/zvhost/sheet_renders.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "platform/window/propsheet.h"
#include "platform/window/render.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/subdialogs.h"

namespace zvhost {

namespace fs = std::filesystem;

namespace {

// The most pages a sheet of the driver has: the pages the tool's own script
// visits (a step to a page the sheet lacks changes nothing).
constexpr int kMostPages = 16;

}  // namespace

bool LoadScript(const std::string& cmd, const std::string& file, bool everyPage) {
  zv::ClearInput();
  if (file.empty()) {
    // Without a script the sheet is shown and cancelled.
    zv::InputScript own;
    // Without everyPage the loop adds nothing and the script is the Cancel alone; with it, 16 page
    // steps come first.
    for (int page = 1; everyPage && page <= kMostPages; ++page) {
      zv::InputStep show;
      show.op = zv::InputStep::Page;
      show.value = page;
      own.steps.push_back(show);
    }
    zv::InputStep cancel;
    cancel.op = zv::InputStep::Click;
    cancel.control = IDCANCEL;
    own.steps.push_back(cancel);
    zv::SetDialogInput(own);
    return false;
  }
  const std::string text = ReadScriptFile(cmd, file);
  std::vector<zv::InputScript> scripts;
  std::string error;
  if (!zv::ParseInputScripts(text, &scripts, &error)) Fail(1, cmd + ": " + file + ": " + error);
  bool renders = false;
  for (auto& s : scripts) {
    for (const auto& step : s.steps) renders = renders || step.op == zv::InputStep::Render;
    zv::SetDialogInput(s);
  }
  return renders;
}

PageRenders::PageRenders(const std::string& cmd, const std::string& dir, SubDialogRenders* dialogs)
    : dir_(dir), dialogs_(dialogs) {
  // Without a folder no observer is set, and the object only passes on the dialogs' failures.
  if (dir_.empty()) return;
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) Fail(3, cmd + ": cannot make the folder " + dir_);
  zv::SetPropertySheetObserver([this](HWND sheet, int page) {
    current_ = page;
    // insert reports false for a page seen before, so going back to it gives no second picture or
    // dialog round.
    if (!shown_.insert(page).second) return;
    Render(sheet, page, "", "rendered");
    if (dialogs_ == nullptr) return;
    // While this flag is set, input steps do not count as work on the page, and a dialog's name is
    // kept for its own render step.
    inDialogs_ = true;
    dialogs_->OverPage(reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)), page + 1);
    inDialogs_ = false;
  });
  // Moving between pages is no work on one, nor is a picture.
  zv::SetInputObserver([this](HWND window, const zv::InputStep& step) {
    if (step.op == zv::InputStep::Render) {
      if (dir_.empty()) return;
      const bool overPage = inDialogs_ && !overPageName_.empty();
      RenderNamed(window, overPage ? overPageName_ : zv::ToUtf8(step.text));
      if (overPage) overPageName_.clear();
      return;
    }
    if (inDialogs_) return;
    if (current_ >= 0 && step.op != zv::InputStep::Page && step.control != IDC_SHEET_TABS) acted_.insert(current_);
  });
  zv::SetPropertySheetLeaveObserver([this](HWND sheet, int page) {
    // erase both tests and resets the mark, so a page needs new work before it is drawn again on
    // leaving.
    if (acted_.erase(page) != 0) Render(sheet, page, "-after", "after the script's steps rendered");
  });
}

std::string PageRenders::DialogName(UINT id) {
  // An id not yet in the map starts at 0, so template 120 gives dialog-120, then dialog-120-2.
  const int run = ++runs_[id];
  return "dialog-" + std::to_string(id) + (run > 1 ? "-" + std::to_string(run) : "");
}

void PageRenders::RenderDialogs() {
  if (dir_.empty()) return;
  zv::SetModalDialogObserver([this](HWND dialog, UINT id) {
    if (id == 0) return;  // the sheet itself
    if (inDialogs_) {
      // Opened over a page: its own render step draws it under this name.
      overPageName_ = DialogName(id);
      return;
    }
    const fs::path file = fs::path(dir_) / (DialogName(id) + ".png");
    RECT r{};
    GetClientRect(dialog, &r);
    if (zv::RenderWindowPng(dialog, file))
      std::printf("Dialog %u rendered %ld x %ld pixels to %s\n", id, long(r.right), long(r.bottom),
                  file.string().c_str());
    else
      failed_ = true;
  });
}

PageRenders::~PageRenders() {
  // The callbacks hold this object's address, so they must be gone before it is.
  zv::SetModalDialogObserver(nullptr);
  zv::SetPropertySheetObserver(nullptr);
  zv::SetPropertySheetLeaveObserver(nullptr);
  zv::SetInputObserver(nullptr);
}

bool PageRenders::Failed() const { return failed_ || (dialogs_ != nullptr && dialogs_->Failed()); }

void PageRenders::RenderNamed(HWND window, const std::string& name) {
  const fs::path file = fs::path(dir_) / (name + ".png");
  RECT r{};
  GetClientRect(window, &r);
  if (zv::RenderWindowPng(window, file))
    std::printf("Rendered '%s' %ld x %ld pixels to %s\n", name.c_str(), long(r.right), long(r.bottom),
                file.string().c_str());
  else
    failed_ = true;
}

void PageRenders::Render(HWND sheet, int page, const char* suffix, const char* says) {
  // Page indexes start at 0 and file names at 1: index 0 with "-after" gives page-1-after.png.
  const fs::path file = fs::path(dir_) / ("page-" + std::to_string(page + 1) + suffix + ".png");
  RECT r{};
  GetClientRect(sheet, &r);
  if (zv::RenderWindowPng(sheet, file))
    std::printf("Page %d %s %ld x %ld pixels to %s\n", page + 1, says, long(r.right), long(r.bottom),
                file.string().c_str());
  else
    failed_ = true;
}

}  // namespace zvhost
