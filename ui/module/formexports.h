// The form-overlay product's entry points into zvui (the product lies outside
// the package; nothing in the package calls these).
//
// GetFormBase writes a count and 96-byte form records into a buffer of the
// caller's that carries no size: the caller asks the number of records first
// (the device-capabilities request with a null buffer) and sizes the buffer.
// That is the interface the product was built against.
#pragma once

#include <string>

#include "platform/base/types.h"

// The exports as the product binds them by name; zvui defines them with these.
using PFN_ZVFormFitMagnification = WORD (*)(const void* fit, const void* formSize, WORD mode);
using PFN_ZVFormDrvSupportCapabilities = WORD (*)(LPCSTR printerName, WORD request, WORD* out1, WORD* out2);
using PFN_ZVFormPrinterSpec = WORD (*)(LPCSTR printerName, WORD request, const void* unused, void* record);
using PFN_ZVFormService = WORD (*)(WORD request, LPCSTR printerName, char* text);
using PFN_GetFormBase = WORD (*)(HANDLE printer, BYTE* buffer);

namespace UIProc {

// Sizes of the fit records: W, H, PW, PH (signed 16-bit each), and the form's
// TW, TH.
inline constexpr size_t kFitInputSize = 8;
inline constexpr size_t kFormSizeSize = 4;
inline constexpr WORD kFitFailure = 0xFFFF;

// The magnification in percent that fits a form to the page for a mode (0:
// the form's size on the page, 50 to 200; 2 and 4: two and four pages on one
// sheet; any other nonzero mode 100), or 0xFFFF.  A result that does not lie
// within 1 to 65,534 is a failure too: the caller could not tell it from a
// magnification.
WORD FitMagnification(const BYTE* fit, const BYTE* formSize, int mode);

// The face name of a resident font in its type-517 font-metrics resource
// (at most 100 bytes, ending at its first zero byte); for the vertical
// variant bytes 0, 2, 4 and 6 are replaced.  Every offset, table and length
// is checked against the resource's size: false (out unchanged) when the
// name does not lie inside the resource or is empty.
bool ReadFaceName(const BYTE* resource, size_t size, bool vertical, std::string* out);

}  // namespace UIProc

namespace DDI {

// The form kinds the printer's model offers: request 0 sets *out1 to 1 and
// *out2 to the number of visible items of the form-kind function; request 1
// sets *out1 to 99 and fills out2 (an array the caller sized after request
// 0) with each visible item's "ae" value in model order.  Null outputs are
// skipped; a printer that does not open answers with a count of 0.  1.
WORD FormDrvSupportCapabilities(const char* printerName, WORD request, WORD* out1, WORD* out2);

// The printer's papers, output papers, resolutions, colour, install name and
// form kinds.  Request 0 fills the 20-byte sizes record (counts and the
// longest names + 1).  Request 1 reads the lists record: eleven 64-bit
// pointers to buffers of the caller's, sized by the caller after request 0,
// and fills each one that is not null (24-byte paper entries whose own
// pointer at 16 names the buffer of the entry's name).  zvui cannot check
// those sizes: that is the product's interface.  The third argument is not
// read.  1; 0 when memory runs out.
WORD FormPrinterSpec(const char* printerName, WORD request, const void* unused, BYTE* record);

// Request 0: the model's slot-status word.  Request 1: text holds a
// resident font's display name (ANSI; "@" first for the vertical variant,
// which needs an item of character set 128); the first item of the
// resident-font function with that name whose type-517 resource gives a face
// name writes it into text (at most 100 characters and a zero: the caller's
// buffer holds 101 bytes) and answers its length.  0 for any other request,
// a printer that does not open, or no name (text unchanged).
WORD FormService(WORD request, const char* printerName, char* text);

// The form-base records of the printer (device-capabilities request 1000):
// their count, 0 on failure.
WORD GetFormBase(HANDLE printer, BYTE* buffer);

}  // namespace DDI
