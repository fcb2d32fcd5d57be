/*
 * Fills the byte record handed to the overlay-form library from the current items of the UI core,
 * and keeps the items of 230 in step with the library's list. BuildFormRequest writes both paper
 * records through FillFormRequestPaper, which gives each name a global block that the record owns
 * until FreeFormRequest. The item functions come in two layers: those taking a manager resolve its
 * core and library, then call the ones that work on a core directly.
 */
#include "ui/controls/formrequest.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "ui/core/coreelements.h"
#include "ui/core/uicore.h"
#include "ui/ddi/uipageresource.h"
#include "ui/settings/overlay_layout.h"
#include "ui/framework/formservices.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

// A missing manager and a core of another type both come back as null, so one test covers both.
UICore::CUICore* XmlOf(CUIProcMgr* manager) {
    return manager != nullptr ? dynamic_cast<UICore::CUICore*>(manager->Core()) : nullptr;
}

DWORD Value(UICore::IUICore* core, DWORD f) { return GetFunctionValue(core, f); }

void Put64(BYTE* at, uint64_t v) { zv::le::put64(at, 0, v); }
uint64_t Get64(const BYTE* at) { return zv::le::get64(at, 0); }

// The name in a zeroed global block of its own; null for an empty name.
char* NameBlock(const std::u16string& name) {
    if (name.empty()) return nullptr;
    const std::string ansi = zv::U16ToMb(name);
    if (ansi.empty()) return nullptr;
    // GPTR zeroes the block, so the byte beyond the copied name is already its terminator. A
    // failed allocation reads as no name.
    auto* block = static_cast<char*>(GlobalAlloc(GPTR, ansi.size() + 1));
    if (block != nullptr) std::memcpy(block, ansi.data(), ansi.size());
    return block;
}

// 815 counts only when 220 is 1 or 2 and the colour is not 1. For example, 220 at 1, colour 2 and
// 815 at 3 give 0x20, while colour 1 gives 2 whatever 815 holds.
WORD ColourMode(UICore::IUICore* core, WORD colour) {
    const DWORD f220 = Value(core, 220);
    if (f220 > 2) return 0;
    if (f220 == 0) return 3;
    if (colour == 1) return 2;
    switch (Value(core, 815)) {
        case 2: return 0x10;
        case 3: return 0x20;
        default: return 0;
    }
}

}  // namespace

const char* FormRequestPaperName(const BYTE* paper) {
    return paper != nullptr ? reinterpret_cast<const char*>(uintptr_t(Get64(paper + kPaperNamePointer))) : nullptr;
}

int FillFormRequestPaper(BYTE* request, CUIProcMgr* manager, DWORD functionId, BYTE* paper) {
    UICore::CUICore* xml = XmlOf(manager);
    UICore::CCoreItemInfo* item = xml != nullptr ? xml->GetCurrentItem(functionId) : nullptr;
    if (item == nullptr || request == nullptr || paper == nullptr) return 0;
    LONG c = 0, d = 0, id = 0, j = 0;
    item->GetAttributeInt(nullptr, u"c", &c);
    item->GetAttributeInt(nullptr, u"D", &d);
    item->GetId(&id);
    item->GetAttributeInt(nullptr, u"j", &j);
    zv::le::put16(paper, ZVDI::kPaperWidth, WORD(c));
    zv::le::put16(paper, ZVDI::kPaperLength, WORD(d));
    // Only j at exactly 0 is stored as 256; an item with id 300 and j 0 is therefore written as
    // 256, and with j 12 as 300.
    zv::le::put16(paper, ZVDI::kPaperId, j == 0 ? WORD(256) : WORD(id));
    std::u16string name;
    // A positive j is the id of a resource string; otherwise the name is the text of the child
    // "z", and stays empty without that child.
    if (j > 0)
        manager->Resources().GetString(DWORD(j), &name);
    else if (const UICore::CCoreBaseInfo* z = item->FindChild(u"z"))
        name = z->Text();
    // The old pointer is overwritten, not freed, so a filled record must go through
    // FreeFormRequest before it is filled again.
    Put64(paper + kPaperNamePointer, uint64_t(uintptr_t(NameBlock(name))));
    return 1;
}

// The request must come in zeroed: a build that stops early leaves later name pointers untouched,
// and FreeFormRequest frees whatever they hold.
int BuildFormRequest(BYTE* request, CUIProcMgr* manager) {
    UICore::IUICore* core = manager != nullptr ? manager->Core() : nullptr;
    if (core == nullptr || request == nullptr) return 0;
    if (!FillFormRequestPaper(request, manager, 200, request + kRequestDocumentPaper)) return 0;
    WORD pages = 0;
    // 500 takes precedence over 507, and 806 matters only under 500. With neither at 1 the count
    // stays 0.
    if (Value(core, 500) == 1)
        pages = Value(core, 806) == 3 ? 4 : 2;
    else if (Value(core, 507) == 1)
        pages = 2;
    zv::le::put16(request, ZVDI::kOverlayPagesPerSheet, pages);
    WORD zoom = 100;
    if (Value(core, 503) == 1) {
        UICore::CUICore* xml = XmlOf(manager);
        UICore::CCoreItemInfo* zero = xml != nullptr ? xml->FindItem(306, 0) : nullptr;
        LONG x = 0;
        // Under 503 the zoom is the value of item 0 of 306, and 0 when that item or its value is
        // missing; 100 stands only when 503 is not 1.
        zoom = zero != nullptr && zero->GetXValue(&x) ? WORD(x) : 0;
    }
    zv::le::put16(request, ZVDI::kOverlayZoom, zoom);
    if (!FillFormRequestPaper(request, manager, 203, request + kRequestOutputPaper)) return 0;
    LONG resolution = 0;
    UICore::CUICore* xml = XmlOf(manager);
    UICore::CCoreItemInfo* res = xml != nullptr ? xml->GetCurrentItem(419) : nullptr;
    if (res == nullptr) return 0;
    res->GetAttributeInt(nullptr, u"H", &resolution);
    zv::le::put16(request, ZVDI::kOverlayResolution, WORD(resolution));
    zv::le::put16(request, ZVDI::kOverlayFixedTwo, 2);
    const WORD colour = Value(core, 801) == 1 ? 2 : 1;
    zv::le::put16(request, ZVDI::kOverlayColour, colour);
    zv::le::put16(request, ZVDI::kOverlayColourWord, colour == 2 ? 3 : 0x4001);
    zv::le::put16(request, ZVDI::kOverlayColourMode, ColourMode(core, colour));
    return 1;
}

void FreeFormRequest(BYTE* request) {
    if (request == nullptr) return;
    for (size_t paper : {kRequestDocumentPaper, kRequestOutputPaper}) {
        BYTE* at = request + paper + kPaperNamePointer;
        if (void* block = reinterpret_cast<void*>(uintptr_t(Get64(at)))) GlobalFree(block);
        // Clearing the pointer makes a second call on the same request do nothing.
        Put64(at, 0);
    }
}

void InstallFormRequestBuilder() { SetFormRequestBuilder(&BuildFormRequest, &FreeFormRequest); }

int SelectForm(CUIProcMgr* manager, LONG formId) {
    UICore::CUICore* xml = XmlOf(manager);
    return xml != nullptr ? xml->SelectItemById(kFormFunction, DWORD(formId), nullptr, 0, 0, 0, 1) : 0;
}


int AddFormItemTo(UICore::CUICore* xml, LONG formId, const WCHAR* name) {
    if (xml == nullptr) return 0;
    std::unique_ptr<UICore::CCoreItemInfo> item(new (std::nothrow) UICore::CCoreItemInfo());
    if (item == nullptr) return 0;
    item->SetTagName(u"E");
    item->SetAttributeInt(nullptr, u"a", formId);
    item->SetAttributeInt(nullptr, u"j", 0);
    if (name != nullptr) item->SetText(u"z", name);
    if (!xml->AddItem(kFormFunction, item.get(), 0, 0)) return 0;
    // The core holds the item once AddItem succeeds, so ownership is given up only here; on a
    // refusal the unique_ptr deletes it.
    item.release();
    return 1;
}

int AddFormItem(CUIProcMgr* manager, LONG formId, const WCHAR* name) {
    return AddFormItemTo(XmlOf(manager), formId, name);
}

int LoadFormItems(UICore::CUICore* xml, CFormDll* library, HWND window, LONG currentForm) {
    if (library == nullptr) return 1;
    std::vector<CFormDll::Form> forms;
    if (!library->FormList(forms, window, currentForm)) return 0;
    for (const CFormDll::Form& f : forms)
        if (!AddFormItemTo(xml, f.id, f.name.c_str())) return 0;
    return 1;
}

int LoadFormItemsFromModule(CUIProcMgr* manager, HWND window, LONG currentForm) {
    return LoadFormItems(XmlOf(manager), manager != nullptr ? manager->FormLibrary() : nullptr, window, currentForm);
}

void RefreshFormItemsOf(UICore::CUICore* xml, CFormDll* library, HWND window) {
    if (xml == nullptr) return;
    DWORD current = kNoForm;
    xml->GetCurrentItemId(kFormFunction, &current);
    auto select = [xml](DWORD id) { xml->SelectItemById(kFormFunction, id, nullptr, 0, 0, 0, 1); };
    // 5000 is selected first so that no form is the current item while it is being removed.
    select(kNoForm);
    std::vector<DWORD> ids;
    // The ids are copied out first, so removing items does not disturb the loop. The first refused
    // removal ends it, and the library's list is loaded all the same.
    xml->GetItemIds(kFormFunction, ids);
    for (DWORD id : ids)
        if (id != kNoForm && !xml->RemoveItemById(kFormFunction, id, 0)) break;
    LoadFormItems(xml, library, window, LONG(current));
    select(current);
}

void RefreshFormItems(CUIProcMgr* manager, HWND window) {
    RefreshFormItemsOf(XmlOf(manager), manager != nullptr ? manager->FormLibrary() : nullptr, window);
}

}  // namespace UIProc
