// UIProc::CDllModule: the base of every binding of a module that the UI
// library loads at run time (the UI resource module, the bidirectional
// communication library, the overlay-form library).  It owns the module
// handle and frees the module with itself.
#pragma once

#include "platform/base/types.h"
#include "ui/core/errortrap.h"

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

}  // namespace UIProc
