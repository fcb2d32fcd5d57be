// Helpers of the analyser's tests: runs over bytes in memory with the items
// collected, and byte strings of commands.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/analyser/analyser.h"

namespace zv::analyser::test {

// GS followed by the command text.
inline std::string Gs(const std::string& command) { return "\x1D" + command; }
// The job-language frame of byte-stream input.
inline std::string Frame(const std::string& body) { return std::string("\x1B\x01@RKP EN LA=VKX/PAGE-COLOR\n") + body; }

struct RunResult {
  int result = 0;
  std::vector<ItemTrace> items;
};

// Runs `a` over `bytes` as if read from `path`, collecting the items.
inline RunResult RunBytes(CPrintDataAnalyzer& a, const std::string& bytes,
                          const std::u16string& path = u"C:\\work\\input.prn") {
  RunResult r;
  a.itemObserver = [&r](const ItemTrace& t) { r.items.push_back(t); };
  r.result = a.AnalyzeBuffer(bytes, path);
  a.itemObserver = nullptr;
  return r;
}

inline std::vector<std::string> Items(const RunResult& r) {
  std::vector<std::string> out;
  for (const auto& t : r.items) out.push_back(t.item);
  return out;
}

}  // namespace zv::analyser::test
