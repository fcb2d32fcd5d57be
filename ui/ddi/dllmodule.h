// UIProc::CDllModule: the base of every binding of a module that the UI
// library loads at run time (the UI resource module, the bidirectional
// communication library, the overlay-form library).  It owns the module
// handle and frees the module with itself.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "ui/core/errortrap.h"

class CFilePagePath;

namespace UIProc {

class CDllModule : public CErrorTrap {
public:
    CDllModule() = default;
    ~CDllModule() override;  // slot 0
    CDllModule(const CDllModule&) = delete;
    CDllModule& operator=(const CDllModule&) = delete;

    // Slot 1: loads the module, as a data file (no code of it runs) when
    // asData is nonzero, else as code.  A module loaded before is freed
    // first.  1 when a handle was obtained, else 0 (and no module is held).
    virtual int Load(const WCHAR* path, int asData);

    HMODULE Module() const { return module_; }

protected:
    void FreeModule();
    HMODULE module_ = nullptr;
};

// The full path of a module the driver INI names under a file kind, from the
// driver's module folder: 1, or 0 when the INI names none or names it with a
// folder, a drive or as "." or "..": a module is loaded as code, so only a
// bare file name is taken.
int ModulePathFromIni(CFilePagePath& paths, int kind, std::u16string& path);

}  // namespace UIProc
