// How the tests start the helper program: directly, or through the emulator
// that runs the build's programs (the 32-bit build under qemu-i386).
#pragma once

#include <string>
#include <vector>

#ifndef ZV_SYNC_CHILD_EMULATOR
#define ZV_SYNC_CHILD_EMULATOR ""
#endif

namespace synctest {

inline bool Emulated() { return std::string(ZV_SYNC_CHILD_EMULATOR).size() > 0; }

// The program that posix_spawn runs.
inline std::string Program() { return Emulated() ? ZV_SYNC_CHILD_EMULATOR : ZV_SYNC_CHILD; }

// The full argument vector for the helper with args.
inline std::vector<std::string> Argv(const std::vector<std::string>& args) {
  std::vector<std::string> v;
  if (Emulated()) v.push_back(ZV_SYNC_CHILD_EMULATOR);
  v.push_back(ZV_SYNC_CHILD);
  v.insert(v.end(), args.begin(), args.end());
  return v;
}

}  // namespace synctest
