// The job settings record and the document and page hooks that frame the
// SpoolStream: DrvStartDoc (0x11, or 0x12 after a device reset),
// DrvStartPage, DrvSendPage and DrvEndDoc.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/ddi.h"
#include "render/zvrender/pdev.h"

namespace zvrender {

// The 7,420-byte record of the PDEV: the job head, the private part of its
// DEVMODE copy and the after-copy values. `first`: kind 0x11 (the kept
// document name) else 0x12 (no name). Empty when the private part cannot be
// copied.
std::vector<BYTE> BuildJobSettingsRecord(const RenderPDEV* p, bool first);
// Writes the record (kind 0x11 or 0x12) through the stream and flushes it;
// the flush result (non-zero on success).
int WriteJobSettingsRecord(RenderPDEV* p, bool first);
// The ANSI document name as kept in the PDEV: at most 63 bytes, cut at a
// character boundary of the code page.
std::string CutDocumentName(const std::string& ansi, UINT codePage);

BOOL StartDoc(SURFOBJ* pso, LPWSTR docName, DWORD jobId);
BOOL StartPage(SURFOBJ* pso);
BOOL SendPage(SURFOBJ* pso);
BOOL EndDoc(SURFOBJ* pso, FLONG fl);

}  // namespace zvrender
