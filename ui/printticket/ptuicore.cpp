// PTUICore::CUICore: thin forwarding to the printer's UI core.
#include "ui/printticket/ptuicore.h"

namespace PTUICore {

// 0 covers both a missing core and an absent function; callers cannot tell them apart here.
int CUICore::GetFunctionKind(DWORD fid) { return core_ ? core_->GetFunctionKind(fid) : 0; }

HRESULT CUICore::GetNumericRange(DWORD fid, LONG* value, LONG* minimum, LONG* maximum, int mode) {
    if (!core_ || value == nullptr) return E_FAIL;
    // The value is written first, then the minimum, then the maximum. If "ak" cannot be read, the
    // first two are already filled in, so callers must ignore all outputs on E_FAIL. A null
    // minimum or maximum skips its lookup.
    if (!core_->GetCurrentItemXValue(fid, value, mode)) return E_FAIL;
    if (minimum != nullptr && !core_->GetCurrentItemAttributeInt(fid, u"s", minimum, mode)) return E_FAIL;
    if (maximum != nullptr && !core_->GetCurrentItemAttributeInt(fid, u"ak", maximum, mode)) return E_FAIL;
    return S_OK;
}

HRESULT CUICore::GetItemId(DWORD fid, DWORD* iid, int useDefault) {
    if (!core_ || iid == nullptr) return E_FAIL;
    // In the core's terms the "selected" item is the model's default, and the "current" item is
    // the one set now.
    int ok = useDefault ? core_->GetSelectedItemId(fid, iid) : core_->GetCurrentItemId(fid, iid);
    return ok ? S_OK : E_FAIL;
}

HRESULT CUICore::SetCurrentItemXValue(DWORD fid, LONG value, int) {
    if (!core_) return E_FAIL;
    // The core reports success as nonzero, the reverse of S_OK being 0, so its answer must be
    // translated and not returned directly.
    return core_->SetCurrentItemXValue(fid, value) ? S_OK : E_FAIL;
}

HRESULT CUICore::SelectItemById(DWORD fid, DWORD iid, int propagate, int record) {
    if (!core_) return E_FAIL;
    return core_->SelectItemById(fid, iid, propagate, 0, record) ? S_OK : E_FAIL;
}

HRESULT CUICore::GetItemIds(DWORD fid, std::vector<DWORD>& out, int) {
    if (!core_) return E_FAIL;
    return core_->GetItemIds(fid, out) ? S_OK : E_FAIL;
}

int CUICore::SetItemAttributeInt(DWORD fid, DWORD iid, const WCHAR* name, LONG value) {
    return core_ ? core_->SetItemAttributeInt(fid, iid, name, value) : 0;
}

int CUICore::GetCurrentItemAttributeInt(DWORD fid, const WCHAR* name, LONG* out, int fromDefault) {
    // Without a core, *out is not written, so callers must test the result before using it.
    return core_ ? core_->GetCurrentItemAttributeInt(fid, name, out, fromDefault) : 0;
}

int CUICore::GetItemAttributeInt(DWORD fid, DWORD iid, const WCHAR* name, LONG* out) {
    return core_ ? core_->GetItemAttributeInt(fid, iid, name, out) : 0;
}

int CUICore::GetCurrentItemXValue(DWORD fid, LONG* out, int mode) {
    return core_ ? core_->GetCurrentItemXValue(fid, out, mode) : 0;
}

int CUICore::GetItemAttribute(DWORD fid, DWORD iid, const WCHAR* name, WCHAR* buffer, int size) {
    return core_ ? core_->GetItemAttribute(fid, iid, name, buffer, size) : 0;
}

int CUICore::GetItemText(DWORD fid, DWORD iid, std::u16string* text) {
    if (!core_ || text == nullptr) return 0;
    // The name is read into a local string so that a failed or empty read does not disturb *text.
    std::u16string own;
    if (core_->GetItemZText(fid, iid, &own) && !own.empty()) {
        *text = own;
        return 1;
    }
    LONG number = 0;
    // String number 0 means no UI string. With an empty name and number 120, the text comes from
    // string 120; with number 0 the answer is 0.
    if (!core_->GetItemJValue(fid, iid, &number) || number == 0 || strings_ == nullptr) return 0;
    return strings_->GetString(static_cast<DWORD>(number), text) ? 1 : 0;
}

int CUICore::GetFunctionText(DWORD fid, std::u16string* text) {
    if (!core_ || text == nullptr) return 0;
    // Functions have no name of their own to try first, unlike items in GetItemText; only the
    // string number counts.
    int number = core_->GetFunctionAttrInt(fid);
    if (number == 0 || strings_ == nullptr) return 0;
    return strings_->GetString(static_cast<DWORD>(number), text) ? 1 : 0;
}

}  // namespace PTUICore
