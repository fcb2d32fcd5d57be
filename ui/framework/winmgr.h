// The list of open dialog objects of one UI process manager.  Dialogs
// register when they are made and unregister when they go; the list does not
// own them.  A dialog is found by its identity, never by its template id: two
// open dialogs of one template (a sub-dialog opened twice, or the pages of two
// managers) each keep their own entry, and removing one never leaves the
// other's pointer behind.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/types.h"

namespace UIProc {

// The face of a dialog object that the manager sees.
class IPsDlgObj {
public:
    virtual ~IPsDlgObj() = default;             // 0
    virtual DWORD GetDialogTemplateID() const = 0;  // 1
};

class IWinMgr {
public:
    virtual ~IWinMgr() = default;  // 0
    // Appends the dialog: 1, or 0 when the list cannot grow.
    virtual int Register(IPsDlgObj* dialog) = 0;  // 1
    // Removes that dialog's entry; nothing for a dialog not in the list.
    virtual void Unregister(IPsDlgObj* dialog) = 0;  // 2
    // The list (null before the first registration).
    virtual std::vector<IPsDlgObj*>* GetWindowList() = 0;  // 3
};

class CWinMgr : public IWinMgr {
public:
    CWinMgr() = default;
    ~CWinMgr() override = default;
    CWinMgr(const CWinMgr&) = delete;
    CWinMgr& operator=(const CWinMgr&) = delete;

    int Register(IPsDlgObj* dialog) override;
    void Unregister(IPsDlgObj* dialog) override;
    std::vector<IPsDlgObj*>* GetWindowList() override { return list_.get(); }

private:
    std::unique_ptr<std::vector<IPsDlgObj*>> list_;
};

// Deletes every dialog object of a list.  Each entry is taken out of the list
// before its object is deleted (a dialog that unregisters itself in its
// destructor then finds nothing to remove), so no entry is met twice and the
// loop ends even when a destructor leaves the list alone.  Null entries are
// dropped.  The list object stays its owner's.
void DeleteObjectList(std::vector<IPsDlgObj*>* list);

}  // namespace UIProc
