// A player module loaded from the build's modules folder with its start
// export bound, and the player context a started job leaves in a record's
// tail slot.
#pragma once

#include <cstdint>
#include <string>

#include "output/player/context.h"
#include "output/tests/player_fixture.h"
#include "platform/module/module.h"

namespace player_test {

using StartFn = int32_t (*)(uint8_t*);

struct Player {
  HMODULE module = nullptr;
  StartFn start = nullptr;
  explicit Player(const char* name) {
    module = LoadLibraryA((Modules() / (std::string(name) + ".so")).c_str());
    if (module) start = reinterpret_cast<StartFn>(GetProcAddress(module, "DsplStartDoc"));
  }
  ~Player() {
    if (module) FreeLibrary(module);
  }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
};

inline zvout::DsplContext* Slot(uint8_t* record, size_t slot) {
  return zvout::TailGet<zvout::DsplContext*>(record, slot);
}

}  // namespace player_test
