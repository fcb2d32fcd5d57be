// The driver's older DEVMODE layouts and their migration into the current
// 7,000-byte layout (CConvPageDev::MigrateDevmode uses these).  The older
// layouts are told by dmDriverVersion and dmDriverExtra: V3 0x0300/672,
// V3.5 0x0332/3000, V4 0x0400/4520.  V3 and V3.5 go through an intermediate
// V4 record of kV4Size bytes that starts all zero.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

inline constexpr size_t kV4Size = 4740;

// Copies the standard fields whose dmFields bit is set and which the
// source's dmSize reaches; the target's dmFields becomes the source's (with
// both paper-size bits when either is set and copied).  0 when either is null.
int CopyStandardDevmodeFields(BYTE* target, const BYTE* source);
// The private fields of a V4 record (4,740 bytes) into a current image.
void MigrateFromV4(BYTE* target, const BYTE* v4);
// A V3 record (892 bytes) into a zeroed V4 intermediate.
void MigrateFromV3(BYTE* intermediate, const BYTE* v3);
// A V3.5 record (3,220 bytes) into a current image.
void MigrateFromV35(BYTE* image, const BYTE* v35);
// The bytes a source of the version must declare (dmSize + dmDriverExtra)
// for its map to be read; 0 for versions without a map.
size_t MigrationSourceNeed(WORD version);
