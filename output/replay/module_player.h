// A player started from its module: the module is loaded, DsplStartDoc is
// called on the job record, and the context table of the context that the
// record's tail then holds becomes the replay's slots. The module stays loaded
// until the object goes.
#pragma once

#include <string>

#include "output/replay/replay.h"

namespace zv::replay {

enum class PlayerKind { F, W, M, Preview };

class ModulePlayer : public PlayerStarter {
 public:
  ModulePlayer(std::string modulePath, PlayerKind kind) : path_(std::move(modulePath)), kind_(kind) {}
  ~ModulePlayer() override;
  ModulePlayer(const ModulePlayer&) = delete;
  ModulePlayer& operator=(const ModulePlayer&) = delete;

  bool Start(uint8_t* jobRecord, PlayerTable* table) override;
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  PlayerKind kind_;
  HMODULE module_ = nullptr;
  std::string error_;
};

}  // namespace zv::replay
