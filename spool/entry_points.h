// The spooler hook's entry points, in C++ (the exported C functions forward
// to them): the document start and end, pages, abort, close, the comment list
// and the owner window.
#pragma once

#include "platform/base/types.h"

namespace zv::spl {

void* SplStartDoc(HANDLE printer, DWORD jobId);
BOOL SplStartPage(void* job);
BOOL SplEndPage(void* job);
BOOL SplWrite(void* job, const void* buffer, DWORD size, DWORD* written);
void SplEndDoc(void* job);
void SplAbort(void* job);
void SplClose(void* job);
BOOL SplSetRkpComment(void* job, const void* comment);
BOOL SplSetOwnerWindow(void* job, HWND window);

}  // namespace zv::spl
