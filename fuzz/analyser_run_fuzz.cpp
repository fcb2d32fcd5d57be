// A whole analyser run over arbitrary bytes: the first byte chooses the name
// the bytes are read under (a form file or other print data; bit 0) and,
// with bit 1, an allocation budget of the engine's pages (bits 2 to 7 times
// 4 allocations); the rest is the input. No crash, no hang, no read or
// write outside the input and the page raster. The fuzzing run takes the
// dictionary of the drawing commands beside this file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/analyser/analyser.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The dictionary, unless the run names one.
  static std::vector<char*> args;
  static std::string dict;
  const char* source = std::getenv("ZV_SOURCE_DIR");
  if (!source) return 0;
  for (int i = 0; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-dict=", 6) == 0) return 0;
  dict = std::string("-dict=") + source + "/fuzz/analyser_run_fuzz.dict";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, dict.data());
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::u16string path = (data[0] & 1) ? u"C:\\fuzz\\form.zfp" : u"C:\\fuzz\\input.prn";
  zv::analyser::CPrintDataAnalyzer a;
  a.pageByteBudget = uint64_t{16} << 20;  // pages from the data stay small
  if (data[0] & 2) a.engine.SetAllocationBudget(int64_t{data[0] >> 2} * 4);
  // A stored macro, so that replays are reached too.
  a.macros[1] = std::make_shared<const std::string>("\x1D" "5X\x1D" "1smM\x1D" "2H");
  a.AnalyzeBuffer(std::string(reinterpret_cast<const char*>(data + 1), size - 1), path);
  a.Terminate();
  return 0;
}
