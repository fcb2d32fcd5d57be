#include "ui/module/formexports.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "ui/core/traceservices.h"
#include "platform/spool/spool.h"
#include "platform/base/strings.h"
#include "ui/ddi/devcaps.h"
#include "ui/ddi/dllmodule.h"
#include "ui/ddi/logprinter.h"
#include "ui/ddi/resourcedll.h"
#include "ui/manager/uicoremgr.h"
#include "ui/module/entrywrapper.h"

namespace UIProc {

namespace {

constexpr size_t kFontHead = 58;
constexpr size_t kMostFaceBytes = 100;

// A 32-bit value at an offset, when the four bytes lie inside.
bool Get32(const BYTE* b, size_t size, int64_t at, int32_t* out) {
    if (at < 0 || static_cast<uint64_t>(at) + 4 > size) return false;
    *out = zv::le::geti32(b, static_cast<size_t>(at));
    return true;
}

}  // namespace

WORD FitMagnification(const BYTE* fit, const BYTE* formSize, int mode) {
    if (fit == nullptr) return kFitFailure;
    const int32_t w = zv::le::geti16(fit, 0), h = zv::le::geti16(fit, 2);
    const int32_t pw = zv::le::geti16(fit, 4), ph = zv::le::geti16(fit, 6);
    int64_t result = 0;
    if (mode == 0) {
        if (formSize == nullptr) return kFitFailure;
        // Unsigned division of the 16-bit values.
        const uint32_t uw = static_cast<uint16_t>(w), uh = static_cast<uint16_t>(h);
        const uint32_t tw = zv::le::get16(formSize, 0), th = zv::le::get16(formSize, 2);
        const uint32_t x = uw != 0 ? tw * 100 / uw : 0;
        const uint32_t y = uh != 0 ? th * 100 / uh : 0;
        result = std::clamp<uint32_t>(std::min(x, y), 50, 200);
    } else if (mode == 2 || mode == 4) {
        const int32_t mh = (w - pw) / 2, mv = (h - ph) / 2;
        const int32_t pw2 = w - 2 * mh, ph2 = h - 2 * mv;
        if (pw2 <= 0 || ph2 <= 0) return kFitFailure;
        // 64-bit: the products of 16-bit values and 100 fit; the 32-bit form
        // of the same arithmetic never overflows for 16-bit inputs either.
        if (mode == 2)
            result = std::min<int64_t>(int64_t(h - 4 * mv) * 50 / pw2, int64_t(pw2) * 100 / ph2);
        else
            result = std::min<int64_t>(int64_t(w - 4 * mh) * 50 / pw2, int64_t(h - 4 * mv) * 50 / ph2);
    } else {
        result = 100;
    }
    if (result < 1 || result >= kFitFailure) return kFitFailure;
    return static_cast<WORD>(result);
}

bool ReadFaceName(const BYTE* resource, size_t size, bool vertical, std::string* out) {
    if (resource == nullptr || out == nullptr || size < kFontHead) return false;
    size_t q = kFontHead;
    if ((resource[26] & 1) != 0) q += 2 * static_cast<size_t>(static_cast<uint8_t>(resource[33] - resource[32] + 2));
    int32_t second = 0, record = 0;
    if (!Get32(resource, size, int64_t(q) + 24, &second) || second == 0) return false;
    if (!Get32(resource, size, int64_t(second) + 20, &record)) return false;
    const int64_t lengthAt = int64_t(record) + 4, bytesAt = int64_t(record) + 6;
    if (record < 0 || static_cast<uint64_t>(bytesAt) > size) return false;
    size_t length = zv::le::get16(resource, static_cast<size_t>(lengthAt));
    length = std::min({length, kMostFaceBytes, size - static_cast<size_t>(bytesAt)});
    std::string name(reinterpret_cast<const char*>(resource + bytesAt), length);
    name = name.substr(0, name.find('\0'));
    if (name.empty()) return false;
    if (vertical) {
        const char marks[4] = {0x1D, 0x3B, 0x73, 0x46};
        for (size_t i = 0; i < 4 && 2 * i < name.size(); ++i) name[2 * i] = marks[i];
    }
    *out = std::move(name);
    return true;
}

}  // namespace UIProc

namespace DDI {

namespace {

constexpr DWORD kFormKindFunction = 231;
constexpr DWORD kResidentFontFunction = 909;
constexpr int kFileKindResourceModule = 104;
constexpr LONG kVerticalCharSet = 128;
constexpr size_t kFaceBufferChars = 100;

// The printer by its ANSI name with its UI core for the form functions; empty
// (no core) when the printer does not open.
class CFormExportFunc {
public:
    explicit CFormExportFunc(const char* printerName) {
        if (printerName == nullptr) return;
        std::string name = printerName;
        if (!OpenPrinterA(name.data(), &printer_, nullptr)) {
            printer_ = nullptr;
            return;
        }
        const std::vector<DWORD> functions{200, 203, 400, kFormKindFunction, kResidentFontFunction};
        if (!manager_.Open(printer_, &functions, 0, 0)) {
            Close();
            return;
        }
        // The resource module for the resident fonts' metrics.  Without it
        // the printer and its UI core stay: only the face names need it.
        std::u16string path;
        if (UIProc::ModulePathFromIni(manager_.Creator().FilePaths(), kFileKindResourceModule, path)) {
            auto module = std::make_unique<UIProc::CResourceDll>(manager_.Resources().logPrinter.wLangID);
            if (module->Load(path.c_str(), 1)) resources_ = std::move(module);
        }
    }
    ~CFormExportFunc() {
        resources_.reset();
        Close();
    }
    CFormExportFunc(const CFormExportFunc&) = delete;
    CFormExportFunc& operator=(const CFormExportFunc&) = delete;
    UICore::IUICore* Core() const { return printer_ != nullptr ? manager_.Core() : nullptr; }
    const UIProc::CResourceDll* Resources() const { return resources_.get(); }
    UIProc::CLogPrinter* Model() { return Core() != nullptr ? &manager_.Resources().logPrinter : nullptr; }
    // The item's display name: the UI string of its string id, else its own
    // text.
    std::u16string DisplayName(DWORD fid, DWORD iid) {
        std::u16string text;
        UICore::IUICore* core = Core();
        if (core == nullptr) return text;
        LONG j = 0;
        if (core->GetItemJValue(fid, iid, &j) && j != 0 &&
            manager_.Resources().resource.GetString(static_cast<DWORD>(j), &text) && !text.empty())
            return text;
        text.clear();
        if (!core->GetItemZText(fid, iid, &text)) text.clear();
        return text;
    }
    // The visible items of a function, in model order.
    std::vector<DWORD> VisibleItems(DWORD fid) const {
        std::vector<DWORD> ids, out;
        UICore::IUICore* core = Core();
        if (core == nullptr || !core->GetItemIds(fid, ids)) return out;
        for (DWORD iid : ids)
            if (core->IsItemVisible(fid, iid, 0, 0)) out.push_back(iid);
        return out;
    }

private:
    void Close() {
        if (printer_ != nullptr) ClosePrinter(printer_);
        printer_ = nullptr;
    }
    HANDLE printer_ = nullptr;
    UserIF::CUICoreManager manager_;
    std::unique_ptr<UIProc::CResourceDll> resources_;
};

}  // namespace

WORD FormDrvSupportCapabilities(const char* printerName, WORD request, WORD* out1, WORD* out2) {
    try {
        if (request != 0 && request != 1) return 1;
        CFormExportFunc printer(printerName);
        const std::vector<DWORD> kinds = printer.VisibleItems(kFormKindFunction);
        if (request == 0) {
            if (out1 != nullptr) *out1 = 1;
            if (out2 != nullptr) *out2 = static_cast<WORD>(kinds.size());
            return 1;
        }
        if (out1 != nullptr) *out1 = 99;
        if (out2 != nullptr) {
            for (size_t i = 0; i < kinds.size(); ++i) {
                LONG ae = 0;
                if (!printer.Core()->GetItemAttributeInt(kFormKindFunction, kinds[i], u"ae", &ae)) ae = 0;
                out2[i] = static_cast<WORD>(ae);
            }
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

WORD FormService(WORD request, const char* printerName, char* text) {
    try {
        if (request != 0 && request != 1) return 0;
        CFormExportFunc printer(printerName);
        UIProc::CLogPrinter* model = printer.Model();
        if (model == nullptr) return 0;
        if (request == 0) return model->wSlotStatus;
        if (text == nullptr) return 0;
        // The display name asked, "@" first for the vertical variant.
        const std::string asked(text, strnlen(text, kFaceBufferChars + 1));
        const bool vertical = !asked.empty() && asked[0] == '@';
        const std::string name = vertical ? asked.substr(1) : asked;
        UICore::IUICore* core = printer.Core();
        std::vector<DWORD> items;
        if (!core->GetItemIds(kResidentFontFunction, items) || printer.Resources() == nullptr) return 0;
        for (DWORD iid : items) {
            const std::string display = zv::U16ToMb(printer.DisplayName(kResidentFontFunction, iid));
            if (display.empty() || display != name) continue;
            LONG charSet = 0, resource = 0;
            if (vertical && (!core->GetItemAttributeInt(kResidentFontFunction, iid, u"ac", &charSet) ||
                             charSet != kVerticalCharSet))
                continue;
            if (!core->GetItemAttributeInt(kResidentFontFunction, iid, u"am", &resource) || resource <= 0 ||
                resource > 0xFFFF)
                continue;
            const std::vector<BYTE> metrics = printer.Resources()->LoadResourceCopy(static_cast<WORD>(resource));
            std::string face;
            if (metrics.empty() || !UIProc::ReadFaceName(metrics.data(), metrics.size(), vertical, &face)) continue;
            if (face.size() > kFaceBufferChars) face.resize(kFaceBufferChars);
            std::memcpy(text, face.c_str(), face.size() + 1);
            return static_cast<WORD>(face.size());
        }
        return 0;
    } catch (...) {
        return 0;
    }
}

WORD GetFormBase(HANDLE printer, BYTE* buffer) {
    WriteTraceLog("GetFormBase", nullptr);
    if (printer == nullptr || buffer == nullptr) return 0;
    try {
        CZVPageDrvDeviceCapabilitiesImp imp;
        const DWORD n = imp.EnumPaperList(printer, kDcFormBaseRecords, buffer, nullptr, kAllRecords);
        return n == kCapabilitiesFailure || n > 0xFFFF ? 0 : static_cast<WORD>(n);
    } catch (...) {
        return 0;
    }
}

}  // namespace DDI
