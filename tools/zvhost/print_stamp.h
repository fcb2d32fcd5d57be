// zvhost print --watermark ID / --security-text ID: a stamp of the printer
// chosen in a UI core of the job's DEVMODE as the stamp dialogs choose it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvhost {

// The stamps a print asks for: 0 none (stamp ids start at 1).
struct StampChoice {
  int watermark = 0;
  int securityText = 0;
  bool Any() const { return watermark != 0 || securityText != 0; }
  // Filled by DevmodeWithStamps: the colour item each stamp showed in the UI
  // (functions 213 and 811) and the job's colour mode (801), for the reason
  // of a stamp the driver drops.
  unsigned colourItem[2] = {0, 0};
  unsigned colourMode = 0;
};

// The DEVMODE `dm` (the driver's own) with the stamps chosen: a UI core of
// the printer is filled from it, each stamp is made the current record of
// its stamp manager and shown in the UI functions (210 or 211 and the
// functions of its attributes), and the core's DEVMODE is written out. Fails
// (exit 2) when the printer has no such stamp.
std::vector<uint8_t> DevmodeWithStamps(const std::string& printer, const std::vector<uint8_t>& dm,
                                       StampChoice& choice);

// Refuses (exit 2, with the reason when it is known) a chosen stamp that the
// DEVMODE of the printer's DC no longer carries.
void CheckStampsKept(const std::vector<uint8_t>& dm, const StampChoice& choice);

}  // namespace zvhost
