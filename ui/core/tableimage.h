// The tables UI core 2 loads from its cache files, kept for the process and
// found by the whole content they were loaded from.  Every UI core of a
// printer loads the same few cache files (each device-capabilities call,
// each PrintTicket query opens several), and decoding a file into its maps
// costs far more than copying the maps of a table decoded before; a load
// whose bytes equal a kept table's copies that table instead.
//
// A table is a function of its kind (its class and tag) and the file's
// bytes alone: every load starts from an empty table.  The file is still
// read on every load; a file changed in any byte (or in length) is decoded
// afresh and kept in place of the older image, whatever its time stamps
// say, and the image of the older content is dropped.  Only loads that
// succeed are kept, at most a few dozen tables (a handful of models of
// nine tables each).  Kept tables are read-only and
// shared between threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/cfxinfo.h"

namespace UICore {

// The table of this one's kind loaded from exactly these bytes of the source
// (the file or store value they were read from), or null.
std::shared_ptr<const ICFXClassInfo> FindTableImage(const std::u16string& source, const ICFXClassInfo& kind,
                                                    const std::vector<BYTE>& bytes);
// Keeps a copy of a table just loaded from these bytes of the source, in
// place of the table of its older content.
void StoreTableImage(const std::u16string& source, const ICFXClassInfo& loaded, const std::vector<BYTE>& bytes);
// Copies a table into one of the same kind; false (nothing copied) when the
// kinds differ.
bool CopyTable(const ICFXClassInfo& from, ICFXClassInfo* to);
// Forgets every kept table (tests), and the number of tables kept since the
// process began (tests count decodings with it).
void ClearTableImages();
size_t TableImagesStored();

}  // namespace UICore
