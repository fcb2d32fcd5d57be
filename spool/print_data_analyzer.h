// The print-data analyser that the hook runs over a save file at analyser
// level 100 or more. Until the analyser itself is built into the hook, this
// one records the files it was given (for the tests) and analyses nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace zv::spl {

class CPrintDataAnalyzer {
 public:
  // Analyses the file (mode 1: a save file); false on failure.
  bool AnalyzeFile(HWND window, const std::string& path, int mode);
};

// The files given to AnalyzeFile in this process, in order.
std::vector<std::string> AnalysedFiles();

}  // namespace zv::spl
