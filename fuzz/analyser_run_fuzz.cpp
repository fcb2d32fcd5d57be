// A whole analyser run over arbitrary bytes: the first byte chooses the name
// the bytes are read under (a form file or other print data), the rest is
// the input. No crash, no hang, no read outside the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/analyser/analyser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::u16string path = (data[0] & 1) ? u"C:\\fuzz\\form.zfp" : u"C:\\fuzz\\input.prn";
  zv::analyser::CPrintDataAnalyzer a;
  a.pageByteBudget = uint64_t{16} << 20;  // pages from the data stay small
  // A stored macro, so that replays are reached too.
  a.macros[1] = std::make_shared<const std::string>("\x1D" "5X\x1D" "1smM\x1D" "2H");
  a.AnalyzeBuffer(std::string(reinterpret_cast<const char*>(data + 1), size - 1), path);
  a.Terminate();
  return 0;
}
