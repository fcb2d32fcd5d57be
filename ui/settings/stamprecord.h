// The builder of the 904-byte stamp record (common/stamp_record.h) from the
// stamp functions of a UI core; two such records lie in the driver DEVMODE
// (at 400 for the first stamp, at 1304 for the second).
#pragma once

#include <cstddef>

#include "platform/base/types.h"
#include "ui/core/iuicore.h"
#include "common/stamp_record.h"

// Fills a 904-byte StampRecord from the stamp functions of a UI core; record
// number 0 gives record 0, any other record 1.  The string source answers the
// name's string id (no source: the name stays empty).  applyColour also
// selects the colour choice (function 591) of the first stamp; alternative
// picks the second set of stamp functions.  0 when the core or the record is
// missing.
int BuildStampRecordFromUICore(UICore::IUICore* core, UICore::IStringSource* strings, int recordNumber,
                               BYTE* record, int applyColour, int alternative);
