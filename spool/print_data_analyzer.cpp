#include "spool/print_data_analyzer.h"

#include <mutex>

namespace zv::spl {

namespace {
std::mutex g_lock;
std::vector<std::string>& Files() {
  static auto* f = new std::vector<std::string>();
  return *f;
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
