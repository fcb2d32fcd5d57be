// The query families of the printer interface that answer without work: the
// print check of a job's DEVMODE (DevQueryPrintEx), the colour profile and
// the job attributes.  Each writes its trace line and answers TRUE.
#pragma once

#include "ui/module/ddiimps.h"

namespace DDI {

class CZVPageDevQueryPrintExImp : public IDevQueryPrintExImp {
public:
    BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info) override;
};

class CZVPageDrvQueryColorProfileImp : public IDrvQueryColorProfileImp {
public:
    BOOL DrvQueryColorProfile(HANDLE printer, PDEVMODEW devmode, ULONG queryMode, PVOID profile, ULONG* profileSize,
                              ULONG* profileFlags) override;
};

class CZVPageDrvQueryJobAttributesImp : public IDrvQueryJobAttributesImp {
public:
    BOOL DrvQueryJobAttributes(HANDLE printer, PDEVMODEW devmode, DWORD level, LPBYTE attributes) override;
};

}  // namespace DDI
