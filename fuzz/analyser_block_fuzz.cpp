// The analyser's block reader over hex lines and dump blocks: the first
// byte chooses the input kind and the command, the next two the byte count,
// the rest is the input. No byte beyond the input is read, none beyond the
// count written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ui/analyser/analyser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const char* const kMnemonics[] = {"I{bdc", "F{bd", "I{u", "Eol"};
  zv::analyser::CPrintDataAnalyzer a;
  a.inputKind = 1 + data[0] % 3;
  std::strcpy(a.mnemonic, kMnemonics[(data[0] >> 2) % 4]);
  const int32_t count = (data[1] | (data[2] << 8)) - 16;
  const std::string input(reinterpret_cast<const char*>(data + 3), size - 3);
  zv::analyser::Cursor cur{input.c_str(), input.c_str() + input.size()};
  auto block = a.ReadBlock(cur, count);
  if (count >= 0 && !block) __builtin_trap();
  if (cur.p < input.c_str() || cur.p > cur.end) __builtin_trap();
  volatile uint8_t sum = 0;
  for (int32_t i = 0; i < count; ++i) sum = sum + block[i];
  return 0;
}
