// The sheets a print prints: a combined job, as the user arranged it, made
// into a new combined job whose every page is one printable sheet (duplex
// marks, turns and rotations applied, pages moved to their sheet paper, two
// or four pages composed onto a sheet, blank back sides inserted).
#pragma once

#include "arrange/engine/work_files.h"

namespace zv::arr {

struct ArrangerContext;
class CCombinedJob;
class CPooledJob;
class IProgress;

// 0 when every page went into dest; -1 for a missing argument, an empty
// source, a group whose pages per sheet is neither 2 nor 4 or a blank page
// not made; else the first failing page copy. duplexMarked (when given) is 1
// when the duplex marks were applied.
int PreparePrintPages(const ArrangerContext& app, const WorkFolder& folder, CPooledJob* pool,
                      const CCombinedJob* source, CCombinedJob* dest, IProgress* progress, int* duplexMarked);

// The flags the table of linked pages of a turned group adds to page g
// (0x400 upside down, 0x800 the other quarter turn).
uint32_t TurnedGroupLinkFlags(bool a, uint32_t o, uint32_t d, uint32_t groupPages, bool twoUp, bool s0,
                              uint32_t sheetOrientation);

}  // namespace zv::arr
