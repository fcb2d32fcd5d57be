/*
 * Loads a player module once, starts a job on the caller's record and copies the resulting
 * context's entry points into the replay's table, which stays untouched on failure.
 */
#include "output/replay/module_player.h"

#include <cstring>

#include "output/player/context.h"
#include "output/player/job_record.h"
#include "platform/module/module.h"
#include "render/spoolstream/job_settings.h"

namespace zv::replay {

ModulePlayer::~ModulePlayer() {
  // The slots Start handed out lead into this module's code, so none may be called after this.
  if (module_) FreeLibrary(module_);
}

bool ModulePlayer::Start(uint8_t* record, PlayerTable* table) {
  if (!module_) module_ = LoadLibraryA(path_.c_str());
  if (!module_) {
    error_ = "cannot load the player " + path_;
    return false;
  }
  using StartDoc = int32_t (*)(uint8_t*);
  auto start = reinterpret_cast<StartDoc>(GetProcAddress(module_, "DsplStartDoc"));
  if (!start) {
    error_ = "the player has no DsplStartDoc";
    return false;
  }
  // Changes the caller's own record, and the bit stays set even if the start below fails.
  if (kind_ == PlayerKind::Preview) {  // the job flag of preview mode
    uint32_t flags;
    std::memcpy(&flags, record + zv::spoolstream::jsr::kJobFlags, 4);
    flags |= 0x400;
    std::memcpy(record + zv::spoolstream::jsr::kJobFlags, &flags, 4);
  }
  if (start(record) == 0) {
    error_ = "the player's job start failed";
    return false;
  }
  // F and M both reach the last case and read the same tail slot.
  const size_t slot = kind_ == PlayerKind::W         ? zvout::kTailSlotW
                      : kind_ == PlayerKind::Preview ? zvout::kTailSlotPreview
                                                     : zvout::kTailSlotF;
  const auto* head = zvout::TailGet<const zvout::DsplHead*>(record, slot);
  if (!head) {
    error_ = "the player left no context in the job record";
    return false;
  }
  // Copying the pointers keeps the table usable after the replay clears the record's tail slots on
  // a settings change.
  for (unsigned i = 0; i < 24; ++i) table->slots[i] = reinterpret_cast<Slot>(head->entries[i]);
  return true;
}

}  // namespace zv::replay
