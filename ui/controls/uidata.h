// UIProc::CUIData: the binding of one dialog control to one function of the
// UI core.  It finds the function through the control's binding record in
// the page data, selects items on the control's behalf (keeping the message
// of the rule that refused the latest selection), gives item texts and shows
// the warnings a new value triggers.
//
// The element operations need the XML UI core; over a core that offers only
// the common face the binding selects by id and shows no messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"

class CUIPageData;
class CUIDependData;
namespace UICore {
class IUICore;
class CUICore;
class CCoreBaseInfo;
}  // namespace UICore

namespace UIProc {

class CPsDlgObj;
class CUIPageResource;

// Resource strings of the warning box.
inline constexpr DWORD kWarningCaption = 2002;
inline constexpr DWORD kWarningPrefix = 5004;
inline constexpr DWORD kWarningSuffix = 5005;

class CUIData {
public:
    CUIData() = default;
    virtual ~CUIData();  // 0
    CUIData(const CUIData&) = delete;
    CUIData& operator=(const CUIData&) = delete;

    // Makes the item current (prohibitions checked, the refusing rule's
    // message kept, rules propagated when propagate is 1): 1 when it became
    // current.
    virtual int SelectItem(UICore::CCoreBaseInfo* item, int propagate);             // 1
    virtual int SelectItemById(DWORD itemId, int propagate);                        // 2
    // The display text: resource string "j" when nonzero, else the child "y".
    virtual int GetItemText(UICore::CCoreBaseInfo* item, std::u16string* out);      // 3
    // The text of the child "z"; 0 without one.
    virtual int GetItemExtraText(UICore::CCoreBaseInfo* item, std::u16string* out); // 4
    // Mode 0: shows the pending message (1).  Otherwise sets propagate to 1
    // and shows the warnings of the value: 1 when the user declined them, 0
    // when accepted or when there are none.
    virtual int CheckMessages(HWND window, int mode, DWORD value, int* propagate);  // 5
    virtual int IsPrinterSetting() { return 0; }                                    // 6

    // Fills the binding for a control of the dialog; 1.
    int Initialize(DWORD controlId, CPsDlgObj* owner);

    UICore::CCoreBaseInfo* GetCurrentItem();
    UICore::CCoreBaseInfo* FindSelectedEntry(UICore::CCoreBaseInfo* previous);
    void CollectMessages(DWORD functionId, DWORD value, std::vector<UICore::CCoreBaseInfo*>* out);
    int ShowMessage(HWND window, UICore::CCoreBaseInfo* element);
    int ShowMessages(HWND window, const std::vector<UICore::CCoreBaseInfo*>& list);

    DWORD FunctionId() const { return functionId_; }
    DWORD ControlId() const { return controlId_; }
    DWORD DialogId() const { return dialogId_; }
    UICore::IUICore* Core() const { return core_; }
    // The XML UI core, or null.
    UICore::CUICore* XmlCore() const;
    CUIPageData* PageData() const { return pageData_; }
    CUIDependData* DependData() const { return depend_; }
    CUIPageResource* Resources() const { return resources_; }
    UICore::CCoreBaseInfo* PendingMessage() const { return pending_; }
    struct Entry {
        DWORD linkedFunction;
        DWORD itemId;
    };
    const std::vector<Entry>* Entries() const { return entries_.get(); }

protected:
    std::u16string String(DWORD id);

    DWORD functionId_ = 0;
    DWORD controlId_ = 0;
    DWORD dialogId_ = 0;
    UICore::IUICore* core_ = nullptr;
    CUIPageData* pageData_ = nullptr;
    CUIDependData* depend_ = nullptr;
    CUIPageResource* resources_ = nullptr;
    UICore::CCoreBaseInfo* pending_ = nullptr;
    std::unique_ptr<std::vector<Entry>> entries_;
};

}  // namespace UIProc
