// Arbitrary bytes as the model's PAPERORI.bin, loaded the way the job
// arranger loads it (the first two bytes are the caller's default value, the
// rest the file). A table comes back only when the file's size is 4 + 8 x its
// count (the driver INI named here does not exist, so there is no XML to fall
// back on); the default value is the caller's unless that is 0 or 9; the
// orientation word is applied only from a row of the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "arrange/engine/driver_modules.h"
#include "arrange/engine/pooled_job.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "render/spoolstream/job_settings.h"

namespace {

using fuzz_check::Require;

std::filesystem::path TableFile() {
  static std::filesystem::path f = [] {
    if (!std::getenv("ZV_ROOT")) ::setenv("ZV_ROOT", "paperori-fuzz-root", 1);
    std::filesystem::path folder = zv::MapPath(std::string_view("C:\\ProgramData\\ZAVRO\\FUZZMODEL\\CFGXBIN"));
    std::filesystem::create_directories(folder);
    return folder / "PAPERORI.bin";
  }();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint16_t def = size >= 2 ? zv::le::get16(data, 0) : 0;
  const uint8_t* file = data + std::min<size_t>(size, 2);
  const size_t fileSize = size - std::min<size_t>(size, 2);
  std::ofstream(TableFile(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file), static_cast<std::streamsize>(fileSize));
  HGLOBAL t = zv::arr::LoadPaperOrientationTable("FUZZMODEL", "", "C:\\NoDriver\\none.ini", def);
  if (!t) return 0;
  const uint8_t* b = static_cast<const uint8_t*>(t);
  const uint16_t count = zv::le::get16(b, 0);
  Require(fileSize >= 4 && GlobalSize(t) == 4 + 8u * count && fileSize == GlobalSize(t));
  Require(zv::le::get16(b, 2) == ((def == 0 || def == 9) ? zv::le::get16(file, 2) : def));
  std::vector<uint8_t> rec(zv::spoolstream::jsr::kSize, 0);
  for (uint16_t i = 0; i < count && i < 64; ++i) {
    const uint16_t code = zv::le::get16(b, 4 + 8 * i);
    zv::le::put16(rec.data(), zv::spoolstream::jsr::kPaperCode, code);
    Require(zv::arr::CPooledJob::ApplyPaperOrientation(t, rec.data()));
  }
  GlobalFree(t);
  return 0;
}
