// UIProc::CDllModule: the base of every binding of a module that the UI
// library loads at run time (the UI resource module, the bidirectional
// communication library, the overlay-form library).  It owns the module
// handle and frees the module with itself.
//
// A module loaded as a data file is shared: the process keeps the last data
// files loaded (at most eight), each with the identity of its file (device,
// inode), its size and its modification and change times as they were before
// it was read.  A later load of the same path whose file still has all of
// them gets the kept handle instead of reading the file again (for the UI
// resource module, a resource section of megabytes on every UI core manager
// a device-capabilities call builds); a file that changed in any of them is
// read anew and the kept handle let go.  A handle stays valid while a binding
// holds it, and is freed when the last of them and the process's list let go
// of it; the list goes when the UI library itself is unloaded.  A rewrite of
// a file in place that keeps its size and lands within the file system's
// time resolution of the first write is not seen.
#pragma once

#include <memory>
#include <string>

#include "platform/base/types.h"
#include "ui/core/errortrap.h"

class CFilePagePath;

namespace UIProc {

// A data-file module handle shared by the bindings that loaded it (freed with
// the last of them).
struct SharedDataModule;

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

private:
    // Set when module_ is a shared data-file handle (then not freed here).
    std::shared_ptr<SharedDataModule> shared_;
};

// The full path of a module the driver INI names under a file kind, from the
// driver's module folder: 1, or 0 when the INI names none or names it with a
// folder, a drive or as "." or "..": a module is loaded as code, so only a
// bare file name is taken.
int ModulePathFromIni(CFilePagePath& paths, int kind, std::u16string& path);

}  // namespace UIProc
