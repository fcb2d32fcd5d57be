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

namespace zvhost {

namespace fs = std::filesystem;

void LoadScript(const std::string& cmd, const std::string& file) {
  zv::ClearInput();
  if (file.empty()) {
    // Without a script the sheet is shown and cancelled.
    zv::InputScript own;
    zv::InputStep cancel;
    cancel.op = zv::InputStep::Click;
    cancel.control = IDCANCEL;
    own.steps.push_back(cancel);
    zv::SetDialogInput(own);
    return;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(3, cmd + ": cannot read the script " + file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<zv::InputScript> scripts;
  std::string error;
  if (!zv::ParseInputScripts(text, &scripts, &error)) Fail(1, cmd + ": " + file + ": " + error);
  for (auto& s : scripts) zv::SetDialogInput(s);
}

PageRenders::PageRenders(const std::string& cmd, const std::string& dir) : dir_(dir) {
  if (dir_.empty()) return;
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) Fail(3, cmd + ": cannot make the folder " + dir_);
  zv::SetPropertySheetObserver([this](HWND sheet, int page) {
    current_ = page;
    if (shown_.insert(page).second) Render(sheet, page, "", "rendered");
  });
  // Moving between pages is no work on one.
  zv::SetInputObserver([this](HWND, const zv::InputStep& step) {
    if (current_ >= 0 && step.op != zv::InputStep::Page && step.control != IDC_SHEET_TABS) acted_.insert(current_);
  });
  zv::SetPropertySheetLeaveObserver([this](HWND sheet, int page) {
    if (acted_.erase(page) != 0) Render(sheet, page, "-after", "after the script's steps rendered");
  });
}

void PageRenders::RenderDialogs() {
  if (dir_.empty()) return;
  zv::SetModalDialogObserver([this](HWND dialog, UINT id) {
    if (id == 0) return;  // the sheet itself
    const int run = ++runs_[id];
    const fs::path file =
        fs::path(dir_) / ("dialog-" + std::to_string(id) + (run > 1 ? "-" + std::to_string(run) : "") + ".png");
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
  zv::SetModalDialogObserver(nullptr);
  zv::SetPropertySheetObserver(nullptr);
  zv::SetPropertySheetLeaveObserver(nullptr);
  zv::SetInputObserver(nullptr);
}

void PageRenders::Render(HWND sheet, int page, const char* suffix, const char* says) {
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
