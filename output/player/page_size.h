// Page size rules of the players: paper substitution, the long-paper minimum
// (zvoutf) and the printable area (zvoutw, zvoutm). Pure functions over the
// job record, the PAPERORI copy and the paper-size table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "output/player/job_record.h"

namespace zvout {

struct PageSize {
  uint32_t rotate = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// A PAPERORI image: u16 count, u16 substitute code, 8-byte records. The count
// is trusted only as far as the image reaches.
struct PaperOri {
  std::span<const uint8_t> image;
  uint16_t Count() const;
  uint16_t Substitute() const;
  uint16_t Paper(uint16_t k) const;
  uint16_t Rotate(uint16_t k) const;
  uint16_t Flags(uint16_t k) const;
};

// The job's paper code: +680 when +658 bit 0 is set, else +38.
uint16_t JobPaper(const jsr::View& rec);

// Long-paper test of zvoutf (the last PAPERORI record is not examined).
bool IsLongPaper(const jsr::View& rec, const PaperOri& ori);

// Long-paper minimum M for the FREEPAPERSIZE length v; false when the unit
// divisor (+5336) is 0.
bool LongPaperMinimum(const jsr::View& rec, uint16_t v, int32_t* minimum);
// Applies M to the page by the rotate flag.
void ApplyLongPaperMinimum(PageSize* page, int32_t minimum);

// Substitution: zvoutf's rule (fPlayer true) or zvoutw/zvoutm's (the first
// record for the paper decides). True when the page was replaced.
bool SubstitutePaper(const jsr::View& rec, const PaperOri& ori, const uint8_t* sizeTable, size_t sizeTableSize,
                     bool fPlayer, PageSize* page);

// Printable area of zvoutw and zvoutm (when +5386 bit 17 is set and no
// substitution was made). True when applied.
bool ApplyPrintableArea(const jsr::View& rec, const uint8_t* sizeTable, size_t sizeTableSize, bool substituted,
                        PageSize* page);

}  // namespace zvout
