// The analyser's parameter parser over arbitrary items: the first byte is
// the letter the parameters run up to. The count stays within the array.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/analyser/analyser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static zv::analyser::CPrintDataAnalyzer a;
  a.paramCount = 0;
  a.ParseParams(std::string(reinterpret_cast<const char*>(data + 1), size - 1), static_cast<char>(data[0]));
  if (a.paramCount < 0 || static_cast<size_t>(a.paramCount) > zv::analyser::CPrintDataAnalyzer::kMaxParams)
    __builtin_trap();
  return 0;
}
