// The spooler's forms of a printer (level 1: the standard forms and then the
// printer's own), read with one request into room for most lists: a list
// that does not fit is asked for again with room for all of it. Asking for
// the size first and then for the list read the printer's record under its
// lock twice for every merge of the forms.
#pragma once

#include <vector>

#include "platform/base/types.h"

namespace UIProc {

// The room of the first request, in bytes.
constexpr DWORD kSpoolerFormsRoom = 16u << 10;

// The forms as the spooler packs them (FORM_INFO_1W records and their
// names), their number in *count; empty with *count 0 when the spooler
// answers none or fails.
std::vector<BYTE> SpoolerForms(HANDLE printer, DWORD* count);

}  // namespace UIProc
