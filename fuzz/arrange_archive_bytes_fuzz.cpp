// Arbitrary bytes as a combined-job archive (".zcj") given to the load:
// no crash, no hang, and the checks of archive_fuzz::Env (a refusal shows
// one message and changes nothing, a load names only bare files of
// CMB_FOLDER and writes nowhere else).
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fuzz/arrange_archive_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static archive_fuzz::Env env;
  std::ofstream(env.Input() / "input.zcj", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  env.LoadAndCheck(u"input.zcj");
  return 0;
}
