// DDI::CZVPageDrvDeviceCapabilitiesImp: capabilities read from the printer's
// UI core, after its stored device properties are applied.
#include "ui/ddi/devcaps.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/spool/spool.h"
#include "ui/core/corequestions.h"

#include "ui/manager/uicoremgr.h"
#include "ui/settings/convpageprop.h"
#include "ui/settings/driver_devmode.h"

namespace DDI {

namespace {
constexpr int kCapabilitiesCallType = 20;
constexpr DWORD kPaperFunction = 200;
constexpr DWORD kSourceFunction = 201;
constexpr DWORD kCollateFunction = 502;
constexpr DWORD kColourFunction = 801;
constexpr DWORD kFormsFunction = 519;
constexpr DWORD kCustomPaper = 256;

// The printer's UI core with its stored device properties applied.
struct OpenCore {
    explicit OpenCore(HANDLE printer) {
        if (printer == nullptr) return;
        if (!manager.Open(printer, nullptr, kCapabilitiesCallType, 1)) return;
        core = manager.Core();
        if (core != nullptr) LoadDevicePropertyToCore(core, printer);
    }
    UserIF::CUICoreManager manager;
    UICore::IUICore* core = nullptr;
};

// The item's own text, else the model string of its "j".
std::u16string ItemName(UICore::IUICore* core, UICore::IStringSource* strings, DWORD fid, DWORD iid) {
    std::u16string text;
    if (core->GetItemZText(fid, iid, &text) && !text.empty()) return text;
    text.clear();
    LONG j = 0;
    if (core->GetItemJValue(fid, iid, &j) && j != 0) {
        if (strings == nullptr || !strings->GetString(static_cast<DWORD>(j), &text)) text.clear();
    }
    return text;
}

void PutName(BYTE* record, size_t at, size_t chars, const std::u16string& name) {
    const size_t n = name.size() < chars - 1 ? name.size() : chars - 1;
    std::memcpy(record + at, name.data(), n * sizeof(WCHAR));
    std::memset(record + at + n * sizeof(WCHAR), 0, (chars - n) * sizeof(WCHAR));
}

struct Record {
    WORD number;
    std::u16string name;
    LONG width;
    LONG height;
};

std::vector<DWORD> VisibleItems(UICore::IUICore* core, DWORD fid) {
    std::vector<DWORD> ids, out;
    if (!core->GetItemIds(fid, ids)) return out;
    for (DWORD iid : ids)
        if (core->IsItemVisible(fid, iid, 0, 0)) out.push_back(iid);
    return out;
}

}  // namespace

DWORD CZVPageDrvDeviceCapabilitiesImp::DCFields(HANDLE printer, const WCHAR*, WORD, void*, const DEVMODEW* devmode) {
    if (printer == nullptr) return 0;
    try {
        const std::vector<DWORD> functions = {200, 800, 300, 801, 201, 534};
        UserIF::CUICoreManager manager;
        if (!manager.Open(printer, &functions, kCapabilitiesCallType, 1)) return 0;
        UICore::IUICore* core = manager.Core();
        if (core == nullptr) return 0;
        LoadDevicePropertyToCore(core, printer);
        DWORD fields = 0;
        if (core->IsFunctionVisible(200, 0)) {
            fields |= kDmPaperSize;
            if (devmode != nullptr && devmode->dmPaperSize >= 256) fields |= kDmPaperLength | kDmPaperWidth;
        }
        if (core->IsFunctionVisible(800, 0)) fields |= kDmOrientation;
        if (core->IsFunctionVisible(300, 0)) fields |= kDmCopies;
        if (core->IsFunctionVisible(801, 0)) fields |= kDmColor;
        if (core->IsFunctionVisible(201, 0)) fields |= kDmDefaultSource;
        DWORD duplexUnit = 0;
        if (core->GetCurrentItemId(534, &duplexUnit) && duplexUnit == 1) fields |= kDmDuplex;
        return fields | kDmPrintQuality | kDmCollate;
    } catch (...) {
        return 0;
    }
}

LONG CZVPageDrvDeviceCapabilitiesImp::DCPaperSize(HANDLE printer, const WCHAR*, WORD capability, void* output,
                                                   const DEVMODEW* devmode, DWORD maxRecords) {
    if (capability != kDcPaperRecords) return -1;
    try {
        OpenCore open(printer);
        UICore::IUICore* core = open.core;
        if (core == nullptr) return -1;
        std::vector<Record> records;
        for (DWORD iid : VisibleItems(core, kPaperFunction)) {
            Record r{static_cast<WORD>(iid), ItemName(core, &open.manager.Resources().resource, kPaperFunction, iid), 0, 0};
            if (!core->GetItemAttributeInt(kPaperFunction, iid, u"c", &r.width)) r.width = 0;
            if (!core->GetItemAttributeInt(kPaperFunction, iid, u"D", &r.height)) r.height = 0;
            if (iid == kCustomPaper && devmode != nullptr && devmode->dmPaperSize == kCustomPaper) {
                r.width = devmode->dmPaperWidth;
                r.height = devmode->dmPaperLength;
            }
            records.push_back(std::move(r));
        }
        DWORD forms = 0;
        if (core->GetCurrentItemId(kFormsFunction, &forms) && forms == 1) {
            DWORD needed = 0, count = 0;
            EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
            std::vector<BYTE> buffer(needed);
            WORD minW = 0, minH = 0;
            const bool haveMin = GetCustomPaperLimit(4, &minW, &minH, core, 1) != 0;
            if (needed != 0 && EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count)) {
                const auto* list = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
                for (DWORD i = 0; i < count; ++i) {
                    const FORM_INFO_1W& form = list[i];
                    if (!haveMin || form.Size.cx < LONG(minW) * 100 || form.Size.cy < LONG(minH) * 100) continue;
                    const DWORD id = i + 1 < 256 ? i + 1 : i + 2001;
                    records.push_back({static_cast<WORD>(id),
                                       form.pName != nullptr ? std::u16string(form.pName) : std::u16string(),
                                       form.Size.cx / 100, form.Size.cy / 100});
                }
            }
        }
        if (output != nullptr) {
            auto* out = static_cast<BYTE*>(output);
            for (size_t i = 0; i < records.size() && i < maxRecords; ++i) {
                BYTE* rec = out + i * kPaperRecordSize;
                std::memcpy(rec, &records[i].number, 2);
                PutName(rec, kPaperRecordName, kPaperRecordNameChars, records[i].name);
                std::memcpy(rec + kPaperRecordWidth, &records[i].width, 4);
                std::memcpy(rec + kPaperRecordHeight, &records[i].height, 4);
            }
        }
        return static_cast<LONG>(records.size());
    } catch (...) {
        return -1;
    }
}

LONG CZVPageDrvDeviceCapabilitiesImp::DCBins(HANDLE printer, const WCHAR*, WORD capability, void* output,
                                              const DEVMODEW*, DWORD maxRecords) {
    if (capability != kDcBinRecords) return 0;
    try {
        OpenCore open(printer);
        UICore::IUICore* core = open.core;
        if (core == nullptr) return 0;
        const std::vector<DWORD> ids = VisibleItems(core, kSourceFunction);
        if (output != nullptr) {
            auto* out = static_cast<BYTE*>(output);
            for (size_t i = 0; i < ids.size() && i < maxRecords; ++i) {
                BYTE* rec = out + i * kBinRecordSize;
                const WORD number = static_cast<WORD>(ids[i]);
                std::memcpy(rec, &number, 2);
                PutName(rec, kBinRecordName, kBinRecordNameChars, ItemName(core, &open.manager.Resources().resource, kSourceFunction, ids[i]));
            }
        }
        return static_cast<LONG>(ids.size());
    } catch (...) {
        return 0;
    }
}

LONG CZVPageDrvDeviceCapabilitiesImp::DCCollate(HANDLE printer) {
    try {
        OpenCore open(printer);
        return open.core != nullptr && open.core->IsFunctionVisible(kCollateFunction, 0) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

LONG CZVPageDrvDeviceCapabilitiesImp::DCColorDevice(HANDLE printer) {
    try {
        OpenCore open(printer);
        UICore::IUICore* core = open.core;
        if (core == nullptr) return 0;
        if (core->IsItemVisible(kColourFunction, 2, 0, 0)) return 1;
        DWORD current = 0;
        return core->GetCurrentItemId(kColourFunction, &current) && current != 1 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace DDI
