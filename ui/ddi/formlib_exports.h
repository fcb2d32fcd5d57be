// The exports of the overlay-form library (outside the package) that the UI
// calls, one pointer type each: the UI's binding calls them through these
// types and the library's stand-in is defined with them.
#pragma once

#include "platform/base/types.h"

using PFN_ZVGetFormListNum = LONG (*)();
// window, 0, last index, current form id, in/out count, form ids, 25-byte names
using PFN_ZVGetFormList = LONG (*)(HWND window, LONG zero, LONG last, LONG current, LONG* count, LONG* ids,
                                   char* names);
// The search of one form: the request, the colour kind (1 monochrome, 2
// colour) as the count, the words of the kind's constant (low word 3; high
// word 0 for monochrome, 0x4001 for colour) by value, the form number (the
// value of 230), then two 16-bit results: the first is the answer (0 no such
// form, 0xFFFF no search possible, else found), the second the caller's work
// buffer.  One signature serves the driver data and the manager's search
// alike.
using PFN_ZVSearchForm = BOOL (*)(const BYTE* request, int count, WORD word1, WORD word2, LONG form, WORD* field2,
                                  WORD* field4);
// parent window, form request, printer name (ANSI), zvui path (ANSI), value
// of 230, value of 822
using PFN_ZVSetFormConfirm = LONG (*)(HWND parent, const BYTE* request, const char* printerName,
                                      const char* zvuiPath, LONG form, WORD source);
// The library's service for a driver control: the UI process manager (the
// library's own business what it reads there) and the control's incoming
// display state; nonzero keeps the state, zero hides the control.
using PFN_ZVDriverFormService = LONG (*)(void* manager, int state);
using PFN_ZVSetDevOverlay = BOOL (*)(const BYTE* request, int count, WORD word1, WORD word2, BOOL flag, int mode,
                                     WORD* field4, LONG field2, int one, int zero1, int zero2, LONG* form);
// The library's own dialogs, each with the owner window and the form request
// first; the in/out form id starts as the value of 230.
// details: option word, printer name, forms folder, port name (ANSI), form
// id, 0; nonzero: a form was chosen.
using PFN_ZVFormDetailsDlg = LONG (*)(HWND owner, const BYTE* request, WORD option, const char* printerName,
                                      const char* folder, const char* portName, LONG* form, LONG zero);
// create: printer name, forms folder, form id, an out value and an in/out
// value (both 0 on the call), 0; nonzero: a form was created under the id.
using PFN_ZVCreateFormDlg = LONG (*)(HWND owner, const BYTE* request, const char* printerName, const char* folder,
                                     LONG* form, LONG* out, LONG* inOut, LONG zero);
// edit: printer name, forms folder, form id, 0; the answer is not used.
using PFN_ZVEntryFormEditDlg = LONG (*)(HWND owner, const BYTE* request, const char* printerName,
                                        const char* folder, LONG* form, LONG zero);
