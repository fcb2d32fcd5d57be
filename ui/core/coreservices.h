// Services of the UI library that the UI core asks for but does not own.  The
// owner of each service installs it once; until then the UI core uses the
// fallback named below.
//
// Also the printing and drawing services of the UI library's small services.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"

namespace UICore {

// The paper of the user's locale as a DMPAPER id: 1 (Letter) or 9 (A4).
// Installed by the UI library's small services; without it the answer is 9,
// which leaves an A4 default unchanged.
using LocalePaperQuery = DWORD (*)();
void SetLocalePaperQuery(LocalePaperQuery query);
DWORD QueryLocaleDefaultPaper();

}  // namespace UICore

// Prints a document of one empty page named `name` on the printer DC and
// deletes the DC in every case. 1 when the document was started, its page
// printed and the document ended; 0 when any of that failed (a started
// document is then aborted).
int PrintEmptyDocument(LPCWSTR name, HDC hdc);

// Draws bitmap `imageId` of `module` on the owner-drawn item through bitmap
// `maskId`: where the mask is black the image shows, where it is white the
// background stays. The background is the colour of the parent window's pixel
// at the item rectangle's top-left corner, or COLOR_BTNFACE when that cannot
// be read. When a bitmap does not load, the plain background is drawn.
// Nothing happens for a null item or module.
void DrawTransparentBitmap(const DRAWITEMSTRUCT* item, HINSTANCE module, UINT imageId, UINT maskId);
