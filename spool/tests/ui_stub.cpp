// The driver UI library's status utility and password dialog for the hook's
// tests (the library itself is another module's): each call is appended to
// the file $ZV_UI_STUB_LOG. The dialog answers $ZV_UI_STUB_ANSWER (default 1)
// and, on 1, writes the texts of $ZV_UI_STUB_TEXTS ("password,user,job", an
// empty part leaves that field) into the block.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/types.h"

namespace {
void Log(const std::string& line) {
  const char* path = std::getenv("ZV_UI_STUB_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}
std::string Text(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }
}  // namespace

ZV_EXPORT void ExecuteOstrel(HANDLE printer, DWORD jobId) {
  Log("ostrel " + std::to_string(jobId) + (printer ? " printer" : " no-printer"));
}

ZV_EXPORT int DispPasswordDialog(HANDLE printer, void* block, HWND parent) {
  const char* b = static_cast<const char*>(block);
  bool tailZero = true;
  for (int i = 40; i < 76; ++i) tailZero = tailZero && b[i] == 0;
  Log("dialog " + Text(b, 8) + "|" + Text(b + 8, 16) + "|" + Text(b + 24, 16) + (tailZero ? "" : " tail!") +
      (printer ? " printer" : " no-printer") + (parent ? " parent" : ""));
  const char* a = std::getenv("ZV_UI_STUB_ANSWER");
  int answer = a ? std::atoi(a) : 1;
  if (answer == 1) {
    if (const char* t = std::getenv("ZV_UI_STUB_TEXTS")) {
      std::string s = t;
      size_t c1 = s.find(','), c2 = s.find(',', c1 + 1);
      std::string parts[3] = {s.substr(0, c1), s.substr(c1 + 1, c2 - c1 - 1), s.substr(c2 + 1)};
      const size_t off[3] = {0, 8, 24}, size[3] = {8, 16, 16};
      for (int i = 0; i < 3; ++i)
        if (!parts[i].empty()) {
          std::memset(static_cast<char*>(block) + off[i], 0, size[i]);
          std::memcpy(static_cast<char*>(block) + off[i], parts[i].data(), std::min(parts[i].size(), size[i] - 1));
        }
    }
  }
  return answer;
}
