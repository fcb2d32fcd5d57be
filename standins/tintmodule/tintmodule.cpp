// Stand-in for the tint module. init_TintBlock keeps the parameter record and
// the callbacks; start_TintBlock asks for an output of the stamp's size and
// writes it row by row: bit x of row y is set when the stamp pixel (x, y) is
// not white (255) and bit x mod (8 x block size) of pattern block y mod count
// is set (every pattern bit counts as set when there are no blocks);
// free_TintBlock calls the end callback.
//
// A section [ZVTINT01] of an INI file beside the module scripts it:
// InitResult, StartResult, FreeResult make that export return the value;
// Misbehave=1 writes one row more than it was given room for, 2 asks for the
// stamp row past the last, 3 for the pattern block past the last, 4 ignores a
// failed output allocation and writes anyway. Each init_TintBlock appends
// its parameters ("width height blockSize blockCount notInverted colour
// byte756 pageSized") to the file named by $ZV_TINT_LOG.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "output/player/tint_module.h"
#include "platform/base/ini.h"
#include "platform/base/types.h"

namespace {

using namespace zvout;

TintBlockParams g_params{};
TintCallbacks g_callbacks{};

// The INI beside the module that holds the section, or empty.
std::string ScriptIni() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ScriptIni), &info) || !info.dli_fname) return {};
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(info.dli_fname).parent_path();
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".ini") continue;
    char probe[8] = {};
    if (GetPrivateProfileStringA("ZVTINT01", nullptr, "", probe, sizeof probe, e.path().c_str()))
      return e.path().string();
  }
  return {};
}

int Setting(const char* key) {
  const std::string ini = ScriptIni();
  return ini.empty() ? 0 : int(GetPrivateProfileIntA("ZVTINT01", key, 0, ini.c_str()));
}

}  // namespace

ZV_EXPORT int32_t init_TintBlock(const TintBlockParams* params, const TintCallbacks* callbacks) {
  if (!params || !callbacks) return -1;
  g_params = *params;
  g_callbacks = *callbacks;
  if (const char* log = std::getenv("ZV_TINT_LOG"))
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%u %u %u %u %u %u %u %u\n", params->stampWidth, params->stampHeight, params->blockSize,
                   params->blockCount, unsigned(params->notInverted), unsigned(params->colourSelection),
                   unsigned(params->stampByte756), unsigned(params->pageSized));
      std::fclose(f);
    }
  return Setting("InitResult");
}

ZV_EXPORT int32_t start_TintBlock() {
  if (int r = Setting("StartResult")) return r;
  const int misbehave = Setting("Misbehave");
  const TintCallbacks& cb = g_callbacks;
  const uint32_t w = g_params.stampWidth, h = g_params.stampHeight;
  const uint32_t rowBytes = (w + 7) / 8;
  if (cb.allocOutput(w, h, 0, cb.context) != 0 && misbehave != 4) return 5;
  std::vector<uint8_t> row(rowBytes + 1);
  const uint32_t count = g_params.blockCount, patternBits = g_params.blockSize * 8;
  for (uint32_t y = 0; y < h + (misbehave == 1 ? 1 : 0); ++y) {
    const uint8_t* stamp = cb.getStampRow(misbehave == 2 && y == 0 ? h : y, cb.context);
    const uint8_t* block = count ? cb.getPatternBlock(misbehave == 3 && y == 0 ? count : y % count, cb.context)
                                 : nullptr;
    if (!stamp || (count && !block)) return 6;
    std::memset(row.data(), 0, row.size());
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t p = patternBits ? x % patternBits : 0;
      const bool pattern = !count || ((block[p / 8] >> (7 - p % 8)) & 1);
      if (stamp[x] != 255 && pattern) row[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
    cb.writeOutput(row.data(), rowBytes, 0, 0, cb.context);
  }
  return 0;
}

ZV_EXPORT int32_t free_TintBlock() {
  if (g_callbacks.end) g_callbacks.end();
  g_callbacks = TintCallbacks{};
  return Setting("FreeResult");
}
