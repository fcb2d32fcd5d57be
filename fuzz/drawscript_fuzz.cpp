// Fuzzes the drawing-script reader: every line checked, pages opened and
// closed. Invariant: a script that parses has at least one page or include,
// and no page open at its end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/drawscript/drawscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::drawscript::Script s;
  std::string error;
  const bool ok = zv::drawscript::Parse(std::string_view(reinterpret_cast<const char*>(data), size), &s, &error);
  if (ok != error.empty()) std::abort();
  if (!ok) return 0;
  int open = 0;
  bool includes = false;
  for (const auto& c : s.commands) {
    if (c.op == "page") ++open;
    if (c.op == "endpage") --open;
    if (c.op == "include") includes = true;
    if (open < 0 || open > 1) std::abort();
  }
  if (open != 0 || (s.pages == 0 && !includes)) std::abort();
  return 0;
}
