// The sheet commands' shared parts: the script file of the input source
// (without one the sheet is shown and cancelled), and the renders of each
// page of a property sheet as it is shown and left (page-N.png,
// page-N-after.png), and of the sub-dialogs the script opens.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/base/types.h"

namespace zvhost {

void LoadScript(const std::string& cmd, const std::string& file);

// Renders each page the first time it comes into view (page-N.png) and, when
// the script acted on it, again as it is left or the sheet ends
// (page-N-after.png, the last state a person saw).
class PageRenders {
 public:
  PageRenders(const std::string& cmd, const std::string& dir);
  ~PageRenders();
  PageRenders(const PageRenders&) = delete;
  PageRenders& operator=(const PageRenders&) = delete;
  // Every sub-dialog the script opens, as it opens: dialog-ID.png, the
  // further runs of one template dialog-ID-2.png and so on.
  void RenderDialogs();
  bool Failed() const { return failed_; }

 private:
  void Render(HWND sheet, int page, const char* suffix, const char* says);
  std::string dir_;
  std::set<int> shown_, acted_;
  std::map<UINT, int> runs_;
  int current_ = -1;
  bool failed_ = false;
};

}  // namespace zvhost
