// Character translation tables (type 518), the glyph-set map (type 520),
// the symbol-set definition (type 600) and the threshold screens (type 525).
#pragma once

#include "tools/zvresgen/bytes.h"

namespace zvresgen {

Bytes TranslationTable(int id);  // ids 1, 2, 3, 10
Bytes GlyphSetMap();             // id 437
Bytes SymbolSetDefinition();     // id 1
Bytes ScreenTable();             // id 99

}  // namespace zvresgen
