// PTUICore::CUICore: the provider UI core, the facade through which the
// PrintTicket keywords query and change the UI core of a printer and look up
// its display strings.  It owns neither the core nor the string source.
// Without a core the HRESULT services answer E_FAIL and the others 0.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/iuicore.h"

namespace PTUICore {

class CUICore final {
public:
    CUICore(UICore::IUICore* core, UICore::IStringSource* strings) : core_(core), strings_(strings) {}
    CUICore(const CUICore&) = delete;
    CUICore& operator=(const CUICore&) = delete;

    // The function's value kind (2 numeric), 0 when it is absent.
    virtual int GetFunctionKind(DWORD fid);
    // The current item's X value and, when asked, the "s" (minimum) and "ak"
    // (maximum) attributes.  E_FAIL at the first part that cannot be read.
    virtual HRESULT GetNumericRange(DWORD fid, LONG* value, LONG* minimum, LONG* maximum, int mode);
    // The model's default item (useDefault nonzero) or the current one.
    virtual HRESULT GetItemId(DWORD fid, DWORD* iid, int useDefault);
    virtual HRESULT SetCurrentItemXValue(DWORD fid, LONG value, int mode);
    // propagate: the selection's relations are applied; record: the changed
    // functions are recorded.
    virtual HRESULT SelectItemById(DWORD fid, DWORD iid, int propagate, int record);
    virtual HRESULT GetItemIds(DWORD fid, std::vector<DWORD>& out, int mode);
    virtual int SetItemAttributeInt(DWORD fid, DWORD iid, const WCHAR* name, LONG value);
    virtual int GetCurrentItemAttributeInt(DWORD fid, const WCHAR* name, LONG* out, int fromDefault);
    virtual int GetItemAttributeInt(DWORD fid, DWORD iid, const WCHAR* name, LONG* out);
    virtual int GetCurrentItemXValue(DWORD fid, LONG* out, int mode);
    virtual int GetItemAttribute(DWORD fid, DWORD iid, const WCHAR* name, WCHAR* buffer, int size);
    // The item's own name, else the UI string of its string number.  1 when a
    // text was found; 0 leaves the text as it was.
    virtual int GetItemText(DWORD fid, DWORD iid, std::u16string* text);
    // The UI string of the function's string number ("j").
    virtual int GetFunctionText(DWORD fid, std::u16string* text);

    UICore::IUICore* Core() const { return core_; }

private:
    UICore::IUICore* core_;
    UICore::IStringSource* strings_;
};

}  // namespace PTUICore
