// The print hand-over of the combined job: the print dialog's values (one
// 1,924-byte block) become the print settings and a print pool whose
// DEVMODE, built from the application's DEVMODE, the combined job's first
// page and the dialog's values and accepted by the driver, describes the
// whole print; then the print flow runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "arrange/engine/ui_abi.h"

namespace zv::arr {

struct ArrangerContext;
class CCombinedJob;
class IProgress;

#pragma pack(push, 1)
struct PrintDialogSettings {
  int32_t paperSource = 263;     // bin number
  uint16_t copies = 1;
  uint8_t collate = 1;
  uint8_t option1017 = 0;
  uint8_t monochrome = 0;
  uint8_t pad9 = 0;
  int16_t sourceMode = 0;        // private DEVMODE word 2374
  std::array<uint8_t, 904> block1{};  // private DEVMODE bytes 400-1303
  std::array<uint8_t, 904> block2{};  // 1304-2207
  uint8_t flag1820 = 0;          // private 2340 bit 0x2
  uint8_t pad1821[3] = {};
  int32_t value1824 = 0;         // private 2336
  uint8_t flag1828 = 0;          // private 2316 bit 0x800
  uint8_t pad1829[3] = {};
  std::array<uint8_t, 76> block3{};   // 2208-2283
  uint8_t option1033 = 0;        // private 2340 bit 0x8
  uint8_t option1035 = 0;        // private 280 bit 0x100
  uint8_t option1036 = 0;        // private 280 bit 0x1
  uint8_t option1911 = 0;        // private 2348 bit 0x40
  int16_t value1038 = 0;         // private 270
  int16_t value1041 = 0;         // private 272
  int16_t value1034 = 0;         // private 2332
  int16_t value1039 = 0;         // private 2452
  int16_t printValueA = 307;     // private 240
  int16_t printValueB = 0x4000;  // top two bits of private 280
};
#pragma pack(pop)
static_assert(sizeof(PrintDialogSettings) == 1924);
static_assert(offsetof(PrintDialogSettings, block1) == 12 && offsetof(PrintDialogSettings, block2) == 916);
static_assert(offsetof(PrintDialogSettings, value1824) == 1824 && offsetof(PrintDialogSettings, block3) == 1832);
static_assert(offsetof(PrintDialogSettings, option1033) == 1908 && offsetof(PrintDialogSettings, printValueB) == 1922);

// The values the print dialog takes from a DEVMODE of the driver's output
// dialog (1246) once it ends with OK, as it takes them from the printer's
// DEVMODE at start: print value A (private word 240), the source mode (2374)
// and print value B (the top two bits of word 280). `devmode` holds 7,000
// bytes.
void TakeOutputDialogValues(const uint8_t* devmode, PrintDialogSettings* dialog);

// Result of Print when the print DEVMODE cannot be built (the first page's
// paper is none of A3, A4, B4 and B5, or the driver refuses the DEVMODE).
constexpr int kPrintNoDevmode = -2;

// 0 when the print went through; non-zero otherwise (the print flow's or
// the print's code, 1 without memory for the pool, kPrintNoDevmode).
int Print(const ArrangerContext& app, const CCombinedJob* combined, const PrintDialogSettings& dialog,
          IProgress* progress);

// 1 and the DEVMODE in out (7,000 bytes) when built and accepted by the
// driver; 0 otherwise, out not written.
int BuildPrintDevmode(const ArrangerContext& app, const CCombinedJob* combined, const PrintDialogSettings& dialog,
                      uint8_t* out);

}  // namespace zv::arr
