/*
 * Answers a form program's questions about a printer: form kinds, paper and resolution lists,
 * resident font face names and form base records. Most entry points open the printer by its ANSI
 * name through CFormExportFunc, read the visible items of the UI core and write plain 16-bit words
 * or text into memory the caller owns. The lists take two calls, request 0 for the counts and
 * lengths and then request 1 to fill arrays of that size. A printer that does not open yields
 * empty lists, not an error code. The two helpers in UIProc work on raw bytes alone and need no
 * printer. Exceptions are caught in the DDI entry points and become 0.
 */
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
#include "ui/core/inireader.h"
#include "ui/ddi/devcaps.h"
#include "ui/ddi/dllmodule.h"
#include "ui/ddi/logprinter.h"
#include "ui/ddi/resourcedll.h"
#include "ui/manager/uicoremgr.h"
#include "ui/module/entrywrapper.h"

namespace UIProc {

namespace {

// The smallest resource accepted. It also covers the bytes at 26, 32 and 33, which are read
// without a check of their own.
constexpr size_t kFontHead = 58;
constexpr size_t kMostFaceBytes = 100;

// A 32-bit value at an offset, when the four bytes lie inside.
bool Get32(const BYTE* b, size_t size, int64_t at, int32_t* out) {
    // The negative test must come before the cast, which would turn -1 into a huge number whose
    // sum with 4 wraps round to 3.
    if (at < 0 || static_cast<uint64_t>(at) + 4 > size) return false;
    *out = zv::le::geti32(b, static_cast<size_t>(at));
    return true;
}

}  // namespace

// Computes a scale in per cent from four 16-bit numbers, two sheet sizes and two printable sizes.
// Mode 0 compares the sheet with formSize, modes 2 and 4 work from the printable area alone, and
// any other mode gives 100.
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
        // A sheet of 2100 by 2970 and a form of 1050 by 1485 give 50 both ways. A zero side gives
        // 0 instead of a division by zero, and the clamp then lifts the result to 50.
        const uint32_t x = uw != 0 ? tw * 100 / uw : 0;
        const uint32_t y = uh != 0 ? th * 100 / uh : 0;
        result = std::clamp<uint32_t>(std::min(x, y), 50, 200);
    } else if (mode == 2 || mode == 4) {
        // The margins are taken as equal on both sides. A sheet of 2100 by 2970 with a printable
        // area of 2000 by 2870 has margins of 50; mode 2 then gives min(69, 69) = 69 and mode 4
        // gives min(47, 48) = 47.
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
    // Wide margins can make a numerator zero or negative, which ends here as a failure. A value of
    // kFitFailure or more could not be told from the failure code.
    if (result < 1 || result >= kFitFailure) return kFitFailure;
    return static_cast<WORD>(result);
}

// Follows two offsets stored in the font resource to a record with a length word and the name
// bytes. Each offset is checked against size before it is used, and out is written only on
// success.
bool ReadFaceName(const BYTE* resource, size_t size, bool vertical, std::string* out) {
    if (resource == nullptr || out == nullptr || size < kFontHead) return false;
    size_t q = kFontHead;
    // With bit 0 of byte 26 set, a table of 16-bit entries follows the head. Its entry count is
    // kept to 8 bits: bytes 32 and 255 give 225 entries or 450 bytes, so q becomes 508 and the
    // next offset is read at 532.
    if ((resource[26] & 1) != 0) q += 2 * static_cast<size_t>(static_cast<uint8_t>(resource[33] - resource[32] + 2));
    int32_t second = 0, record = 0;
    if (!Get32(resource, size, int64_t(q) + 24, &second) || second == 0) return false;
    if (!Get32(resource, size, int64_t(second) + 20, &record)) return false;
    const int64_t lengthAt = int64_t(record) + 4, bytesAt = int64_t(record) + 6;
    // The length word ends where the name bytes begin, so this one test covers the word as well. A
    // record at the very end leaves no name bytes and fails below as an empty name.
    if (record < 0 || static_cast<uint64_t>(bytesAt) > size) return false;
    size_t length = zv::le::get16(resource, static_cast<size_t>(lengthAt));
    // The stored length is not relied on: it is cut to 100 bytes and to what is left of the
    // resource.
    length = std::min({length, kMostFaceBytes, size - static_cast<size_t>(bytesAt)});
    std::string name(reinterpret_cast<const char*>(resource + bytesAt), length);
    name = name.substr(0, name.find('\0'));
    if (name.empty()) return false;
    if (vertical) {
        // Replaces bytes 0, 2, 4 and 6 and keeps the odd ones. The name never grows: one of 5
        // bytes gets three marks.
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
// FormService writes up to this many characters and a terminator, so its caller's text buffer must
// hold 101 bytes.
constexpr size_t kFaceBufferChars = 100;

// The printer by its ANSI name with its UI core for the form functions; empty
// (no core) when the printer does not open.
class CFormExportFunc {
public:
    // Failure is not reported by an exception but by a null printer_, which makes Core() null.
    // Callers test that or rely on empty item lists.
    explicit CFormExportFunc(const char* printerName) {
        if (printerName == nullptr) return;
        std::string name = printerName;
        if (!OpenPrinterA(name.data(), &printer_, nullptr)) {
            printer_ = nullptr;
            return;
        }
        // These are the functions whose items this file reads. A new query for another function
        // belongs in this list too.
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
            // The module is kept only when it loads, so a non-null Resources() means a loaded one.
            if (module->Load(path.c_str(), 1)) resources_ = std::move(module);
        }
    }
    ~CFormExportFunc() {
        resources_.reset();
        Close();
    }
    CFormExportFunc(const CFormExportFunc&) = delete;
    CFormExportFunc& operator=(const CFormExportFunc&) = delete;
    // The other accessors go through this test, so Paths() and Model() are null exactly when
    // Core() is.
    UICore::IUICore* Core() const { return printer_ != nullptr ? manager_.Core() : nullptr; }
    const UIProc::CResourceDll* Resources() const { return resources_.get(); }
    CFilePagePath* Paths() { return Core() != nullptr ? &manager_.Creator().FilePaths() : nullptr; }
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
        // A failed or empty string lookup may have touched the text, so it is cleared before the
        // fallback.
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
    // May run twice, from a failed constructor and again from the destructor. Setting printer_ to
    // null keeps the handle from being closed a second time.
    void Close() {
        if (printer_ != nullptr) ClosePrinter(printer_);
        printer_ = nullptr;
    }
    HANDLE printer_ = nullptr;
    UserIF::CUICoreManager manager_;
    std::unique_ptr<UIProc::CResourceDll> resources_;
};

}  // namespace

// Request 0 gives the number of form kinds in out2, and request 1 fills out2 with one word for
// each, so the caller sizes the array from the first call. Unknown requests and printers that do
// not open also return 1; only an exception gives 0.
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
            // Without a core the list is empty, so the loop body does not run and Core() is not
            // used while null.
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

namespace {

constexpr DWORD kPaperFunction = 200;
constexpr DWORD kOutputPaperFunction = 203;
constexpr DWORD kResolutionFunction = 400;
constexpr size_t kMostNameChars = 255;
constexpr size_t kInstallNameChars = 32;
constexpr WORD kColourModel = 0x20;

// The sizes record (request 0).
constexpr size_t kSizesRecord = 20;
// Sizes writes the record by position, so these offsets must keep the order of its word list. The
// words at 0 and 10 have no name here because they are the constants 2 and 3.
constexpr size_t kSizesPaperCount = 2, kSizesPaperName = 4, kSizesOutputCount = 6, kSizesOutputName = 8,
                 kSizesResolutionCount = 12, kSizesColour = 14, kSizesInstallName = 16, kSizesFormKinds = 18;
static_assert(kSizesFormKinds + 2 == kSizesRecord);
// The lists record (request 1): eleven pointers of the caller's.
constexpr size_t kListPointers = 11;
// Pointers take 8 bytes in the record whatever the pointer size of the build, which makes 88
// bytes.
constexpr size_t kListsRecord = kListPointers * 8;
constexpr size_t kListFixedPair = 0, kListPapers = 8, kListTwo = 16, kListTriple = 24, kList200 = 32, kList50 = 40,
                 kListOutputs = 48, kListResolutions = 56, kListColours = 64, kListInstallName = 72,
                 kListFormKinds = 80;
static_assert(kListFormKinds + 8 == kListsRecord);
// A paper entry.
constexpr size_t kEntrySize = 24;
// The four sizes and the id are words, then come 6 zeroed bytes, and the name pointer starts at
// 16.
constexpr size_t kEntryWidth = 0, kEntryLength = 2, kEntryPrintWidth = 4, kEntryPrintLength = 6, kEntryId = 8,
                 kEntryReserved = 10, kEntryName = 16;
static_assert(kEntryName + 8 == kEntrySize && kEntryReserved + 6 == kEntryName);
constexpr DWORD kUserSize = 256;

// A null pointer in the record means the caller does not want that list, and the writers skip it.
BYTE* Pointer(const BYTE* record, size_t at) {
    return reinterpret_cast<BYTE*>(static_cast<uintptr_t>(zv::le::get64(record, at)));
}

void PutWords(BYTE* to, std::initializer_list<WORD> words) {
    if (to == nullptr) return;
    size_t i = 0;
    for (WORD w : words) zv::le::put16(to, 2 * i++, w);
}

// The ANSI display names of a function's visible items, the list ending at
// the first name that does not convert; each cut to 255 characters.
struct NamedItem {
    DWORD id;
    std::string name;
};

// An attribute the item does not have counts as 0.
LONG Attr(UICore::IUICore* core, DWORD fid, DWORD iid, const WCHAR* name) {
    LONG v = 0;
    return core->GetItemAttributeInt(fid, iid, name, &v) ? v : 0;
}

}  // namespace

// The printer's sizes, names and lists for the form product; see
// formexports.h.
class CFormPrinterSpec {
public:
    explicit CFormPrinterSpec(const char* printerName) : printer_(printerName) {}

    // The paper counts come from Named and not from VisibleItems, because Entries writes from
    // Named too and both must stop at the same item. A printer that does not open gives 2, 0, 1,
    // 0, 1, 3, 0, 1, 0, 0.
    void Sizes(BYTE* record) {
        const auto papers = Named(kPaperFunction), outputs = Named(kOutputPaperFunction);
        PutWords(record, {2, WORD(papers.size()), Longest(papers), WORD(outputs.size()), Longest(outputs), 3,
                          WORD(printer_.VisibleItems(kResolutionFunction).size()), WORD(Colour() ? 2 : 1),
                          WORD(InstallName(nullptr) ? kInstallNameChars : 0),
                          WORD(printer_.VisibleItems(kFormKindFunction).size())});
    }

    // Fills the arrays the caller has sized from the answer to request 0; nothing here checks
    // their length. The fixed lists are written even when the printer did not open, while the item
    // loops then have nothing to do.
    void Lists(const BYTE* record) {
        UICore::IUICore* core = printer_.Core();
        // The resolutions first: their largest values convert the papers'
        // printable sizes.
        LONG mostH = 0, mostV = 0;
        BYTE* resolutions = Pointer(record, kListResolutions);
        const auto res = printer_.VisibleItems(kResolutionFunction);
        for (size_t i = 0; i < res.size(); ++i) {
            const LONG h = Attr(core, kResolutionFunction, res[i], u"H");
            mostH = std::max(mostH, h);
            mostV = std::max(mostV, Attr(core, kResolutionFunction, res[i], u"V"));
            if (resolutions != nullptr) zv::le::put16(resolutions, 2 * i, static_cast<WORD>(h));
        }
        Entries(kPaperFunction, Pointer(record, kListPapers), mostH, mostV);
        Entries(kOutputPaperFunction, Pointer(record, kListOutputs), mostH, mostV);
        PutWords(Pointer(record, kListFixedPair), {1, 2});
        PutWords(Pointer(record, kListTwo), {2});
        PutWords(Pointer(record, kListTriple), {2, 4, 0});
        PutWords(Pointer(record, kList200), {200});
        PutWords(Pointer(record, kList50), {50});
        if (Colour())
            PutWords(Pointer(record, kListColours), {1, 2});
        else
            PutWords(Pointer(record, kListColours), {2});
        std::string install;
        if (BYTE* name = Pointer(record, kListInstallName); name != nullptr && InstallName(&install)) {
            if (install.size() > kInstallNameChars) install.resize(kInstallNameChars);
            // The buffer is written for 33 bytes whatever the length of the name, so a name of 32
            // characters still ends in a terminator.
            std::memset(name, 0, kInstallNameChars + 1);
            std::memcpy(name, install.data(), install.size());
        }
        if (BYTE* kinds = Pointer(record, kListFormKinds); kinds != nullptr) {
            const auto items = printer_.VisibleItems(kFormKindFunction);
            for (size_t i = 0; i < items.size(); ++i)
                zv::le::put16(kinds, 2 * i, static_cast<WORD>(Attr(core, kFormKindFunction, items[i], u"ae")));
        }
    }

private:
    std::vector<NamedItem> Named(DWORD fid) {
        std::vector<NamedItem> out;
        for (DWORD iid : printer_.VisibleItems(fid)) {
            std::u16string wide = printer_.DisplayName(fid, iid);
            // The cut is made before the conversion, so in a multi-byte code page the ANSI text
            // can be longer than 255 bytes. Longest measures the converted text for that reason.
            if (wide.size() > kMostNameChars) wide.resize(kMostNameChars);
            bool lost = false;
            std::string ansi = zv::U16ToMb(wide, CP_ACP, &lost);
            if (lost) break;
            out.push_back({iid, std::move(ansi)});
        }
        return out;
    }
    // Counts the terminator: a longest name of 12 bytes gives 13, and an empty list gives 1.
    // Entries copies each name with its terminator into buffers of this size.
    static WORD Longest(const std::vector<NamedItem>& items) {
        size_t most = 0;
        for (const NamedItem& i : items) most = std::max(most, i.name.size());
        return static_cast<WORD>(most + 1);
    }
    bool Colour() {
        UIProc::CLogPrinter* model = printer_.Model();
        return model != nullptr && (model->wCapabilities2 & kColourModel) != 0;
    }
    // The driver INI's install name in ANSI; false when it is missing or
    // does not convert.
    bool InstallName(std::string* out) {
        // Sizes passes a null out to learn only whether a usable name exists. An empty value in
        // the INI counts as missing.
        CFilePagePath* paths = printer_.Paths();
        if (paths == nullptr) return false;
        CNamePageAnswer ini(paths);
        std::u16string name;
        if (!ini.ReadKey(kIniDriverNameForInstall, &name) || name.empty()) return false;
        bool lost = false;
        std::string ansi = zv::U16ToMb(name, CP_ACP, &lost);
        if (lost) return false;
        if (out != nullptr) *out = std::move(ansi);
        return true;
    }
    // The paper entries of a function into the caller's array; each name
    // into the buffer the caller's entry points to.
    void Entries(DWORD fid, BYTE* entries, LONG mostH, LONG mostV) {
        if (entries == nullptr) return;
        UICore::IUICore* core = printer_.Core();
        const auto items = Named(fid);
        for (size_t i = 0; i < items.size(); ++i) {
            BYTE* e = entries + i * kEntrySize;
            const DWORD iid = items[i].id;
            // This item gets zeros for all four sizes but keeps its id and name like the others.
            if (iid == kUserSize) {
                PutWords(e, {0, 0, 0, 0});
            } else {
                const int64_t printW = mostH > 0 ? int64_t(Attr(core, fid, iid, u"I")) * 254 / mostH : 0;
                const int64_t printL = mostV > 0 ? int64_t(Attr(core, fid, iid, u"F")) * 254 / mostV : 0;
                zv::le::put16(e, kEntryWidth, static_cast<WORD>(Attr(core, fid, iid, u"c")));
                zv::le::put16(e, kEntryLength, static_cast<WORD>(Attr(core, fid, iid, u"D")));
                zv::le::put16(e, kEntryPrintWidth, static_cast<WORD>(printW));
                zv::le::put16(e, kEntryPrintLength, static_cast<WORD>(printL));
            }
            zv::le::put16(e, kEntryId, static_cast<WORD>(iid));
            // Clears bytes 10 to 15 only. The pointer at 16 was put there by the caller and is
            // read on the next line, so clearing the whole entry would lose it.
            std::memset(e + kEntryReserved, 0, kEntryName - kEntryReserved);
            if (BYTE* name = Pointer(e, kEntryName); name != nullptr)
                std::memcpy(name, items[i].name.c_str(), items[i].name.size() + 1);
        }
    }

    CFormExportFunc printer_;
};

// A null record or an unknown request writes nothing and still returns 1, so 1 does not prove that
// there is an answer. The third argument is not used.
WORD FormPrinterSpec(const char* printerName, WORD request, const void*, BYTE* record) {
    try {
        if (record == nullptr || (request != 0 && request != 1)) return 1;
        CFormPrinterSpec spec(printerName);
        if (request == 0)
            spec.Sizes(record);
        else
            spec.Lists(record);
        return 1;
    } catch (...) {
        return 0;
    }
}

// Request 0 returns the model's slot status word. Request 1 reads a font's display name from text,
// overwrites it with the face name and returns that name's length, or 0 with text unchanged when
// no font fits.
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
        // Not null here, because a non-null model implies a core.
        UICore::IUICore* core = printer.Core();
        std::vector<DWORD> items;
        if (!core->GetItemIds(kResidentFontFunction, items) || printer.Resources() == nullptr) return 0;
        for (DWORD iid : items) {
            const std::string display = zv::U16ToMb(printer.DisplayName(kResidentFontFunction, iid));
            // The names are compared byte for byte in ANSI. A lone "@" leaves an empty name, which
            // matches no item.
            if (display.empty() || display != name) continue;
            LONG charSet = 0, resource = 0;
            if (vertical && (!core->GetItemAttributeInt(kResidentFontFunction, iid, u"ac", &charSet) ||
                             charSet != kVerticalCharSet))
                continue;
            // The id is passed on as a WORD, so a value outside 1 to 65535 would load some other
            // resource.
            if (!core->GetItemAttributeInt(kResidentFontFunction, iid, u"am", &resource) || resource <= 0 ||
                resource > 0xFFFF)
                continue;
            const std::vector<BYTE> metrics = printer.Resources()->LoadResourceCopy(static_cast<WORD>(resource));
            std::string face;
            // Unreadable metrics do not end the search, since a later item may carry the same
            // display name.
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

// Takes a printer handle the caller has opened and leaves it open. The buffer must have room for
// all the records, as its size is not passed in.
WORD GetFormBase(HANDLE printer, BYTE* buffer) {
    WriteTraceLog("GetFormBase", nullptr);
    if (printer == nullptr || buffer == nullptr) return 0;
    try {
        CZVPageDrvDeviceCapabilitiesImp imp;
        const DWORD n = imp.EnumPaperList(printer, kDcFormBaseRecords, buffer, nullptr, kAllRecords);
        // The count has to fit a WORD: 65537 would come back as 1, so larger counts give 0, as
        // does the failure value.
        return n == kCapabilitiesFailure || n > 0xFFFF ? 0 : static_cast<WORD>(n);
    } catch (...) {
        return 0;
    }
}

}  // namespace DDI
