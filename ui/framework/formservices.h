// The overlay-form services of the UI process manager, over the library's
// binding (UIProc::CFormDll): the confirmation of the form settings and the
// search of the current form, which sets UI function 561 (1 found, 2 not).
//
// Both hand the library an 88-byte form request built from the UI core by
// the form-request builder.  The request is zeroed and its first word set
// (1 when UI function 800 is 1, else 2) before the builder fills it; after
// the library's call the builder's release frees what the request points to.
// The builder is a seam: it starts as the driver data's overlay request (the
// same layout, nothing to release) and the settings controls' own builder
// takes its place when they install it.
#pragma once

#include "platform/base/types.h"
#include "ui/core/iuicore.h"

namespace UIProc {

class CUIProcMgr;

inline constexpr size_t kFormRequestBytes = 88;

// Fills the 88-byte request from the manager's UI core: 1, or 0 when it
// cannot be made (what it filled is released all the same).
using FormRequestBuilder = int (*)(BYTE* request, CUIProcMgr* manager);
// Frees the blocks a built request points to.
using FormRequestRelease = void (*)(BYTE* request);
// Installs a builder and its release (null: the driver data's overlay
// request again).
void SetFormRequestBuilder(FormRequestBuilder builder, FormRequestRelease release);
// The request as the installed builder makes it; ReleaseFormRequest after use.
int MakeFormRequest(CUIProcMgr* manager, BYTE* request);
void ReleaseFormRequest(BYTE* request);

// The library's answer to "ZVSetFormConfirm" for the manager's printer, or 0
// when the manager has no library, the printer name is missing or empty in
// ANSI, the request cannot be made or the library throws.
LONG SetFormConfirm(CUIProcMgr* manager, HWND parent);

// Sets UI function 561 from the library: with 511 at item 2 it selects item
// 2 without asking; otherwise it asks "ZVSearchForm" for the form of 230
// (colour kind 2 for a colour model, else 1) and selects 2 when the call
// fails or its answer is 0 or 0xFFFF, else 1.  The selection's result, or 0
// when the request or the value of 230 is missing.
int SearchForm(CUIProcMgr* manager);

}  // namespace UIProc
