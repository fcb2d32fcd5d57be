// Shared part of the player fuzz targets: a driver folder whose INI names the
// recording engine for every engine kind and the output-module stand-in
// (both linked from the build's modules folder), files written under the
// machine root, and the three players loaded with their start exports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/module/module.h"

namespace player_fuzz {

using StartFn = int32_t (*)(uint8_t*);

inline std::filesystem::path Host(const std::string& win) { return zv::MapPath(std::string_view(win)); }

inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The build's modules folder, found from the running target's path.
inline std::filesystem::path Modules() {
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  return exe.parent_path().parent_path().parent_path() / "modules";
}

// The driver folder `driverWin` with the two modules linked into it and its
// "model.ini"; the folder on the host.
inline std::filesystem::path RecordingDriver(const std::string& driverWin) {
  std::filesystem::path drv = Host(driverWin);
  std::filesystem::create_directories(drv);
  for (const char* m : {"zvrecengine", "zvvkxout"}) {
    std::error_code ec;
    std::filesystem::remove(drv / (std::string(m) + ".so"), ec);
    std::filesystem::create_symlink(Modules() / (std::string(m) + ".so"), drv / (std::string(m) + ".so"), ec);
  }
  std::string ini =
      "[User Mode Printer Driver Information]\r\nIMMDModule=zvrecengine.DLL\r\nIMMDMonoModule=zvrecengine.DLL\r\n"
      "PreviewIMMDModule=zvrecengine.DLL\r\nOutputModuleI=zvvkxout.DLL\r\n";
  WriteFile(drv / "model.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
  return drv;
}

// zvoutf, zvoutw and zvoutm with their start exports (null where missing).
// The players load and free their engine and output module at every start
// and end. Held here for the whole run, the modules of the driver folder
// stay mapped, so the coverage counters they registered stay readable
// between inputs.
struct Players {
  HMODULE players[3] = {};
  StartFn start[3] = {};
  void Load(const std::filesystem::path& drv) {
    for (const char* m : {"zvrecengine", "zvvkxout"}) LoadLibraryA((drv / (std::string(m) + ".so")).c_str());
    const char* names[] = {"zvoutf", "zvoutw", "zvoutm"};
    for (int i = 0; i < 3; ++i) {
      players[i] = LoadLibraryA((Modules() / (std::string(names[i]) + ".so")).c_str());
      if (players[i]) start[i] = reinterpret_cast<StartFn>(GetProcAddress(players[i], "DsplStartDoc"));
    }
  }
};

}  // namespace player_fuzz
