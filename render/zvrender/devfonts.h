// The table of printer-resident fonts (records mode with device fonts): one
// entry per FONTSKL face, with its metrics read from the resource module's
// type 517 and its description (type 519) kept; a double-byte face of the
// system's character set gets a vertical twin (resources id + 2000).
#pragma once

#include "render/zvrender/pdev.h"

namespace zvrender {

// What one metrics resource (type 517) gives an entry; false when the
// resource is too short for what it promises.
struct FontMetrics {
  DWORD height;
  WORD metricsWord;
  WORD byteCount;
  BYTE bytes[100];
};
bool ReadFontMetrics(const BYTE* res, DWORD size, FontMetrics* out);

// Builds the PDEV's table from the FONTSKL table (fontSkl, size bytes) and the
// PDEV's resource module. The number of entries; 0 (nothing kept) for an empty
// table or a face without metrics.
int BuildDeviceFontTable(RenderPDEV* pdev, const BYTE* fontSkl, DWORD size);
// Reads the model's FONTSKL table (device block model name) and builds.
int SetupDeviceFonts(RenderPDEV* pdev, const BYTE* block);
void FreeDeviceFonts(RenderPDEV* pdev);

}  // namespace zvrender
