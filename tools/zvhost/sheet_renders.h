// The sheet commands' shared parts: the script file of the input source
// (without one the sheet is shown and cancelled), and the renders of each
// page of a property sheet as it is shown and left (page-N.png,
// page-N-after.png), of the sub-dialogs opened over it and of the script's
// render steps.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/base/types.h"

namespace zvhost {

class SubDialogRenders;

// Reads the script (without one the sheet is cancelled; with everyPage every
// page is shown before the Cancel); whether it has a render step.
bool LoadScript(const std::string& cmd, const std::string& file, bool everyPage = false);

// Renders each page the first time it comes into view (page-N.png) and, when
// the script acted on it, again as it is left or the sheet ends
// (page-N-after.png, the last state a person saw); with dialogs, after a
// page's first picture, the sub-dialogs of its controls.  A render step
// writes its window as DIR/NAME.png.
class PageRenders {
 public:
  PageRenders(const std::string& cmd, const std::string& dir, SubDialogRenders* dialogs = nullptr);
  ~PageRenders();
  PageRenders(const PageRenders&) = delete;
  PageRenders& operator=(const PageRenders&) = delete;
  // Every sub-dialog the script opens, as it opens: dialog-ID.png, the
  // further runs of one template dialog-ID-2.png and so on (a sub-dialog
  // opened over a page counts as a run, rendered by its own step).
  void RenderDialogs();
  bool Failed() const;

 private:
  void Render(HWND sheet, int page, const char* suffix, const char* says);
  void RenderNamed(HWND window, const std::string& name);
  std::string DialogName(UINT id);
  std::string dir_;
  SubDialogRenders* dialogs_;
  std::set<int> shown_, acted_;
  std::map<UINT, int> runs_;
  std::string overPageName_;  // the picture's name of the dialog opened over a page
  int current_ = -1;
  bool inDialogs_ = false;
  bool failed_ = false;
};

}  // namespace zvhost
