// The forms stored in a printer: its form table read over SNMP (names,
// form-information records and preview image addresses), filtered by colour
// and resolution, with the look-ups the form dialogs make.  A local printer
// gives its list through the job-language inquiry instead.
#pragma once

#include <vector>

#include "platform/base/types.h"
#include "common/snmp/ber.h"
#include "ui/core/iuicore.h"
#include "ui/forms/formlist.h"
#include "ui/printer/formchannel.h"

namespace Forms {

// The form table's columns (names, records, image addresses).
extern const zv::snmp::Oid kFormNameColumn, kFormInfoColumn, kFormImageColumn;

// The printer's table over SNMP.  Without entries (the counting pass): the
// names walked to learn N, then names and records walked into N temporary
// entries and filtered; *count the filtered count M, *unfiltered N.  With
// entries (capacity of them): names, records and image addresses walked into
// them and filtered; *count the entries kept.  1, or 0 when a walk fails.
int ReadSnmpFormList(const char* printer, Printer::QkapiBinding& binding, FormListEntry* entries, int capacity,
                     int* count, int* unfiltered, int colour, int resolutionLimit);

// The printer's forms: the library at libraryPath (a full path; empty or
// null: none, and the call fails) bound for the call.  A network printer's
// list is its SNMP table; a local printer's is the job-language inquiry's,
// filtered afterwards in the same way.  1 with the entries (none when no
// form matches), 0 when the library does not bind, the printer is neither,
// or the reading fails.
int GetPrinterFormList(const char* printer, const char16_t* libraryPath, std::vector<FormListEntry>& entries,
                       int colour, int resolutionLimit);

// Bit of the model information's flags byte for a colour model.
constexpr BYTE kModelColourFlag = 0x20;
// UI functions of the filters: the paper-size items carry "H", the colour
// mode's current item is 1 (colour) or 2 (monochrome).
constexpr DWORD kFormResolutionFunction = 400;
constexpr DWORD kColourModeFunction = 801;

// The filters for a UI core: the resolution limit is the largest "H" of
// function 400; the colour filter 2 for a monochrome model, else 0 when
// colour is ignored, else 2 for colour mode 1, 1 for colour mode 2, 0
// otherwise.
void FormFilters(UICore::IUICore* core, BYTE modelFlags, bool ignoreColour, int* colour, int* resolutionLimit);
int GetFilteredPrinterForms(const char* printer, const char16_t* libraryPath, std::vector<FormListEntry>& entries,
                            UICore::IUICore* core, BYTE modelFlags, bool ignoreColour);

// 1 when a form of that name is in the filtered list, with its record (its
// length in bytes copied into a 256-byte buffer), the length and the image
// address (260 bytes) when asked for; 0 otherwise, with the record's first
// byte and the length 0.
int GetPrinterFormInfo(const char* printer, const char16_t* libraryPath, const char* name, BYTE* record,
                       DWORD* length, char* imageAddress, UICore::IUICore* core, BYTE modelFlags, bool ignoreColour);

}  // namespace Forms
