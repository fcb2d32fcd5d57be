#include "spool/print_data_analyzer.h"

#include <mutex>

namespace zv::spl {

namespace {
std::mutex g_lock;
// Destroyed with the module: a list on the heap would be lost when the
// module is unloaded.
std::vector<std::string>& Files() {
  static std::vector<std::string> f;
  return f;
}
}  // namespace

bool CPrintDataAnalyzer::AnalyzeFile(HWND, const std::string& path, int) {
  std::lock_guard<std::mutex> l(g_lock);
  Files().push_back(path);
  return true;
}

std::vector<std::string> AnalysedFiles() {
  std::lock_guard<std::mutex> l(g_lock);
  return Files();
}

}  // namespace zv::spl
