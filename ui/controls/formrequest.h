// The overlay-form request and the form items of UI function 230.
//
// Every call into the overlay-form library gets an 88-byte request that
// describes the job's paper, output paper, pages per sheet, zoom, resolution
// and colour (little-endian):
//
//   0 orientation (set by the caller)  8 document paper (24 bytes, from 200)
//  32 pages per sheet                 40 zoom
//  48 output paper (24 bytes, 203)    72 resolution ("H" of 419)   74 2
//  76 colour (2 monochrome, else 1)   78 3 or 0x4001               80 colour mode
//
// A paper record: 0 width "c", 2 length "D" (0.1 mm), 8 the paper id (256
// for a paper the user named), 16 a 64-bit pointer to the paper's ANSI name
// in a global memory block of its own (null for no name).
// FreeFormRequest frees the two name blocks.
//
// The items of 230 mirror the forms the library knows: id 5000 is no form;
// every other item (tag "E", "j" 0, the name in the child "z") is a form.
// The library's list is read through CFormDll::FormList only, which never
// reads past what it allocated nor past a name's 25 bytes, and which reads a
// C++ exception from the library as no list.  A library that crashes takes
// the process with it: only C++ exceptions can be caught at the call.
#pragma once

#include "platform/base/types.h"
#include "ui/settings/overlay_layout.h"

namespace UICore {
class CUICore;
}

namespace UIProc {

class CUIProcMgr;
class CFormDll;

inline constexpr DWORD kNoForm = 5000;
inline constexpr DWORD kFormFunction = 230;

// Offsets of the request (ui/settings/overlay_layout.h), and of the name
// pointer within a paper block.
inline constexpr size_t kRequestDocumentPaper = ZVDI::kOverlayDocumentPaper;
inline constexpr size_t kRequestOutputPaper = ZVDI::kOverlayOutputPaper;
inline constexpr size_t kPaperNamePointer = 16;

// Fills the request from the manager's UI core (after its first word): 1,
// or 0 when 200, 203 or 419 has no current item.  Free it in every case.
int BuildFormRequest(BYTE* request, CUIProcMgr* manager);
// One paper record from the current item of the function: 1, or 0 without one.
int FillFormRequestPaper(BYTE* request, CUIProcMgr* manager, DWORD functionId, BYTE* paper);
// Frees the name blocks (null pointers skipped) and clears the pointers.
void FreeFormRequest(BYTE* request);
// The ANSI name a paper record points to (null for none).
const char* FormRequestPaperName(const BYTE* paper);

// Selects the form in 230, recorded, without a rule pass.
int SelectForm(CUIProcMgr* manager, LONG formId);
// Adds a form item to 230 (not stored into the user's data); a null name
// makes it unnamed.  1, or 0 (nothing added).
int AddFormItem(CUIProcMgr* manager, LONG formId, const WCHAR* name);
// The library's forms added to 230: 1 (also without a library), 0 when the
// library answers no list or a form cannot be added (those added stay).
int LoadFormItemsFromModule(CUIProcMgr* manager, HWND window, LONG currentForm);
// 230 rebuilt from the library's list, keeping the current form when the
// library still lists it (5000 otherwise).
void RefreshFormItems(CUIProcMgr* manager, HWND window);
// The same over a UI core and a library binding (null: none).
int AddFormItemTo(UICore::CUICore* core, LONG formId, const WCHAR* name);
int LoadFormItems(UICore::CUICore* core, CFormDll* library, HWND window, LONG currentForm);
void RefreshFormItemsOf(UICore::CUICore* core, CFormDll* library, HWND window);
// Makes BuildFormRequest and FreeFormRequest the overlay services' builder.
void InstallFormRequestBuilder();

}  // namespace UIProc
