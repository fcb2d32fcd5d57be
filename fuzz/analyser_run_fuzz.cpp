// A whole analyser run over arbitrary bytes: the first byte chooses the name
// the bytes are read under (a form file or other print data; bit 0) and,
// with bit 1, an allocation budget of the engine's pages (bits 2 to 7 times
// 4 allocations); the rest is the input. No crash, no hang, no read or
// write outside the input and the page raster, no file touched outside the
// scratch form folder. The fuzzing run takes the
// dictionary of the drawing commands beside this file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/files.h"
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
  // Forms live in a scratch folder of the run's own: forms A and B (B with
  // a header length past its end) and whatever the input stores there.
  a.formFolder = u"C:\\fuzz-forms";
  static bool forms = false;
  if (!forms) {
    forms = true;
    ::CreateDirectoryW(reinterpret_cast<LPCWSTR>(u"C:\\fuzz-forms"), nullptr);
    const std::string fa = std::string("\x04\0\0\0", 4) + "\x1D" "3X\x1D" "1;4;0;0;50;50;0rG\x1D" "1pfo{MB";
    const std::string fb = std::string("\xF0\0\0\0", 4) + "\x1D" "4X";
    for (const auto& [name, bytes] : {std::pair{u"C:\\fuzz-forms\\A.zfp", fa}, std::pair{u"C:\\fuzz-forms\\B.zfp", fb}}) {
      HANDLE h = ::CreateFileW(reinterpret_cast<LPCWSTR>(name), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) continue;
      DWORD n = 0;
      ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
      ::CloseHandle(h);
    }
  }
  a.AnalyzeBuffer(std::string(reinterpret_cast<const char*>(data + 1), size - 1), path);
  a.Terminate();
  return 0;
}
