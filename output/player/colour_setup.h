// The colour set-up of zvoutf's start and the output job start of zvoutf and
// zvoutm: ColorSetupParams from the job record and the colour table header,
// the colour adjustment resource (type 531), the colour objects, the output
// module's handles, its 24-byte output start record and the 256-byte colour
// block.
#pragma once

#include <cstdint>

#include "output/player/colour_object.h"
#include "output/player/colour_table.h"
#include "output/player/job_record.h"
#include "platform/base/types.h"

namespace zvout {

struct DsplContext;

// Job record fields of the colour set-up.
namespace colour_field {
constexpr size_t kSettingsFirst = 2820;  // three groups of six i16, a mode and a sub-mode word (16 words apart)
constexpr size_t kGroupStride = 16;
constexpr size_t kAdjustKey = 2818;      // u16 key matched against the colour adjustment records
constexpr size_t kAdjustResolution = 2808;  // u16 300, 600 or 1200
constexpr size_t kAlternative = 2812;    // u16 1: the table's alternative settings
constexpr size_t kGammaCode = 2882;      // u16 15, 18 or 22
constexpr uint32_t kTailColourBlock = 0x10000000;  // tail job flags: colour block for a colour job
}  // namespace colour_field

// Items 1 to 8 and 11 of the set-up from the record and the 64-byte table
// header; clears *outputFlag where a mode word or the selector rule asks.
void FillColorSetupParams(const jsr::View& rec, const uint8_t header[64], ColorSetupParams* p,
                          uint32_t* outputFlag);

// The colour adjustment resource (type 531, id 1): the fourth percentage and
// the first matching record's percentages. 1 when it applied, else 0.
int32_t ApplyColorResourceOverrides(HMODULE resources, const jsr::View& rec, ColorSetupParams* p);

// The 24-byte record handed to the output module's ordinal 2210.
void BuildOutputStartRecord(const jsr::View& rec, const uint8_t header[64], uint32_t outputWord,
                            uint32_t outputFlag, uint8_t out[24]);

// zvoutf's colour set-up and output job start; false fails the start.
// `table` and `header` are the colour table and its 64-byte header copy.
bool StartColourOutput(DsplContext* ctx, uint8_t* record, const ColourTable& table, const uint8_t header[64]);

// zvoutm's output job start (ordinal 10); false fails the start.
bool StartOutputJobM(DsplContext* ctx, uint8_t* record);

}  // namespace zvout
