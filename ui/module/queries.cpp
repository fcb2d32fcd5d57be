// The query families that answer TRUE (see queries.h).
#include "ui/module/queries.h"

#include "ui/core/traceservices.h"

namespace DDI {

// The job information is not looked at, so TRUE says nothing about the job.
BOOL CZVPageDevQueryPrintExImp::DevQueryPrintEx(DEVQUERYPRINT_INFO*) {
    WriteTraceLog("DevQueryPrintEx::DevQueryPrintEx", nullptr);
    return TRUE;
}

// The profile buffer, its size and its flags are left unwritten.
BOOL CZVPageDrvQueryColorProfileImp::DrvQueryColorProfile(HANDLE, PDEVMODEW, ULONG, PVOID, ULONG*, ULONG*) {
    WriteTraceLog("DrvQueryColorProfile::DrvQueryColorProfile", nullptr);
    return TRUE;
}

// The attributes buffer is left unwritten at whatever level is asked.
BOOL CZVPageDrvQueryJobAttributesImp::DrvQueryJobAttributes(HANDLE, PDEVMODEW, DWORD, LPBYTE) {
    WriteTraceLog("DrvQueryJobAttributes::DrvQueryJobAttributes", nullptr);
    return TRUE;
}

}  // namespace DDI
