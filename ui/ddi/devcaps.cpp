// DDI::CZVPageDrvDeviceCapabilitiesImp and DDI::CZVPageDrvSplDeviceCapsImp:
// capabilities read from the printer's UI core, after its stored device
// properties are applied where installed options matter.
#include "ui/ddi/devcaps.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "ui/core/corequestions.h"
#include "ui/core/traceservices.h"
#include "ui/datamgr/residentforms.h"
#include "ui/manager/uicoremgr.h"
#include "ui/settings/convpageprop.h"
#include "ui/settings/driver_devmode.h"
#include "ui/settings/spoolerforms.h"

namespace DDI {

namespace {

namespace le = zv::le;

// The same call type goes to the manager's Open and to the refresh of the resident form items, so
// both see one kind of caller.
constexpr int kCapabilitiesCallType = 20;
constexpr DWORD kPaperFunction = 200;
constexpr DWORD kSourceFunction = 201;
constexpr DWORD kReadyMediaFunction = 203;
constexpr DWORD kMemoryFunction = 221;
constexpr DWORD kCopiesFunction = 300;
constexpr DWORD kCustomWidthFunction = 304;
constexpr DWORD kCustomLengthFunction = 305;
constexpr DWORD kMemoryValueFunction = 307;
constexpr DWORD kResolutionFunction = 400;
constexpr DWORD kCollateFunction = 502;
constexpr DWORD kFormsFunction = 519;
constexpr DWORD kDuplexUnitFunction = 534;
constexpr DWORD kOrientationFunction = 800;
constexpr DWORD kColourFunction = 801;
constexpr DWORD kPaperOptionFunction = 900;
constexpr DWORD kFinisherFunction = 906;
// This item has no fixed size of its own: the paper list takes its size from the caller's DEVMODE,
// the comparison with spooler forms leaves it out, and spooler forms added to the list carry it as
// their kind.
constexpr DWORD kCustomPaper = 256;
constexpr DWORD kKnownPaperLimit = 1000;
// The two margins are one distance in two units. Paper items are measured in tenths and spooler
// forms in thousandths, so 5000 / 100 = 50.
constexpr LONG kMargin = 50;          // 5 mm in tenths of a millimetre
constexpr LONG kFormMargin = 5000;    // 5 mm in thousandths
constexpr DWORD kDriverVersion = 0x500;
constexpr DWORD kSpecVersion = 0x401;
// These two sizes are reported by DCSize and DCExtra and are also what IsDriverDevmode demands, so
// a change here alters which DEVMODEs are accepted as well as what callers allocate.
constexpr DWORD kPublicSize = 220;
constexpr DWORD kPrivateSize = 6780;
constexpr DWORD kMaxOrientation = 90;
constexpr DWORD kNupValues[] = {1, 2, 4};

void Trace(const char* operation) {
    std::string line = "DrvDeviceCapabilities::";
    line += operation;
    WriteTraceLog(line.c_str(), nullptr);
}

// The standard DEVMODE fields read here, each only when the DEVMODE's size
// covers it; a field it does not cover counts as not given.
struct PaperFields {
    bool hasSize = false, hasLength = false, hasWidth = false;
    SHORT size = 0, length = 0, width = 0;
};
PaperFields ReadPaperFields(const DEVMODEW* devmode) {
    PaperFields f;
    if (devmode == nullptr) return f;
    const size_t declared = devmode->dmSize;
    // The field's last byte must lie within dmSize. dmPaperSize is at offset 78, so a dmSize of 80
    // covers it, while dmPaperLength at offset 80 needs 82.
    auto covers = [&](size_t offset) { return declared >= offset + sizeof(SHORT); };
    if (covers(offsetof(DEVMODEW, dmPaperSize))) f.hasSize = true, f.size = devmode->dmPaperSize;
    if (covers(offsetof(DEVMODEW, dmPaperLength))) f.hasLength = true, f.length = devmode->dmPaperLength;
    if (covers(offsetof(DEVMODEW, dmPaperWidth))) f.hasWidth = true, f.width = devmode->dmPaperWidth;
    return f;
}

// A DEVMODE that is the driver's own: its size fields are read only when its
// header reaches them.
bool IsDriverDevmode(const DEVMODEW* devmode) {
    // The order matters: null is ruled out first, then both sizes must match, and only then is the
    // whole structure handed to IsValidDEVMODE.
    return devmode != nullptr && devmode->dmSize == kPublicSize && devmode->dmDriverExtra == kPrivateSize &&
           IsValidDEVMODE(devmode);
}

// The printer's UI core for one query: opened with the functions it needs,
// with the stored device properties applied when asked.
class CoreQuery {
public:
    // state(): 1 ready; 0 the manager could not be opened; -1 opened without
    // a core or with device properties that could not be applied.
    CoreQuery(HANDLE printer, const std::vector<DWORD>* functions, int openFlag, bool applyProperties) {
        // A null printer and a failed Open both leave state_ at 0. A null function list is passed
        // on as it is and asks for every function.
        if (printer == nullptr || !manager_.Open(printer, functions, kCapabilitiesCallType, openFlag)) return;
        // Set before the remaining checks, so that either early return below reports a manager
        // that opened but cannot be used.
        state_ = -1;
        UICore::IUICore* core = manager_.Core();
        if (core == nullptr) return;
        if (applyProperties && !LoadDevicePropertyToCore(core, printer)) return;
        // The core is published only after the stored properties went in. Callers can therefore
        // test core() alone: a non-null core is ready, with the properties applied if they were
        // asked for.
        core_ = core;
        state_ = 1;
    }
    int state() const { return state_; }
    UICore::IUICore* core() const { return core_; }
    UICore::IStringSource* strings() { return &manager_.Resources().resource; }
    UserIF::CUICoreManager& manager() { return manager_; }

private:
    // The core and the string source both come from this manager, so the pointers handed out are
    // to be used only while the CoreQuery exists.
    UserIF::CUICoreManager manager_;
    UICore::IUICore* core_ = nullptr;
    int state_ = 0;
};

// The item's own text, else the UI resources' string of its string id; empty
// when it has neither.
std::u16string DisplayName(UICore::IUICore* core, UICore::IStringSource* strings, DWORD fid, DWORD iid) {
    std::u16string text;
    if (core->GetItemZText(fid, iid, &text) && !text.empty()) return text;
    text.clear();
    LONG j = 0;
    // A J value of 0 means that the item has no string id. The text is cleared again on a failed
    // lookup, so a partly filled string cannot get out as a name.
    if (core->GetItemJValue(fid, iid, &j) && j != 0) {
        if (strings == nullptr || !strings->GetString(static_cast<DWORD>(j), &text)) text.clear();
    }
    return text;
}

// A name into a field of chars characters: at most chars - 1 of them and a
// terminator, the rest of the field zero.
void PutName(BYTE* at, size_t chars, const std::u16string& name) {
    // The field size must be at least 1, since chars - 1 would wrap at 0. A name of 70 characters
    // in a field of 64 keeps its first 63, and the last place gets the terminator.
    const size_t n = name.size() < chars - 1 ? name.size() : chars - 1;
    for (size_t i = 0; i < chars; ++i) le::put16(at, i * 2, i < n ? static_cast<uint16_t>(name[i]) : 0);
}

std::vector<DWORD> VisibleItems(UICore::IUICore* core, DWORD fid) {
    // Keeps the core's item order, which becomes the order of the records. If the ids cannot be
    // read the result is empty, which callers cannot tell from a function whose items are hidden.
    std::vector<DWORD> ids, out;
    if (!core->GetItemIds(fid, ids)) return out;
    for (DWORD iid : ids)
        if (core->IsItemVisible(fid, iid, 0, 0)) out.push_back(iid);
    return out;
}

LONG AttributeOr0(UICore::IUICore* core, DWORD fid, DWORD iid, const WCHAR* name) {
    LONG v = 0;
    // Reset on failure, so a missing attribute reads as 0 whatever the call left in v.
    if (!core->GetItemAttributeInt(fid, iid, name, &v)) v = 0;
    return v;
}

// One entry of the paper list.
struct Paper {
    // The id is what the caller gets to select the paper by. The kind equals the id for the
    // model's own papers and is kCustomPaper for spooler forms.
    DWORD id = 0;
    DWORD kind = 0;
    std::u16string name;
    LONG width = 0, length = 0;
    LONG left = 0, top = 0, right = 0, bottom = 0;
    WORD flags = 0;
};

// Writes entry index of the paper list for the request.
void WritePaper(BYTE* out, WORD request, size_t index, const Paper& p) {
    // Does no bounds check: the caller compares index with its record limit first. Numbers are
    // written as little-endian bytes at computed offsets, so the output needs no particular
    // alignment.
    switch (request) {
    case DC_PAPERNAMES: PutName(out + index * DC_PAPERNAME_CHARS * 2, DC_PAPERNAME_CHARS, p.name); break;
    case DC_PAPERS: le::put16(out, index * 2, static_cast<uint16_t>(p.id)); break;
    case DC_PAPERSIZE:
        // A size entry is two 32-bit values, 8 bytes together: entry 3 has its width at byte 24
        // and its length at byte 28.
        le::put32(out, index * 8, static_cast<uint32_t>(p.width));
        le::put32(out, index * 8 + 4, static_cast<uint32_t>(p.length));
        break;
    case kDcPaperRecords: {
        BYTE* rec = out + index * kPaperRecordSize;
        le::put16(rec, 0, static_cast<uint16_t>(p.id));
        PutName(rec + kPaperRecordName, kPaperRecordNameChars, p.name);
        le::put32(rec, kPaperRecordWidth, static_cast<uint32_t>(p.width));
        le::put32(rec, kPaperRecordHeight, static_cast<uint32_t>(p.length));
        break;
    }
    case kDcFormBaseRecords: {
        // The records start after a header, whose count EnumPaperList writes once the list is
        // complete.
        BYTE* rec = out + kFormBaseHeader + index * kFormBaseRecordSize;
        le::put16(rec, kFormBaseId, static_cast<uint16_t>(p.id));
        le::put16(rec, kFormBaseKind, static_cast<uint16_t>(p.kind));
        le::put32(rec, kFormBaseWidth, static_cast<uint32_t>(p.width));
        le::put32(rec, kFormBaseLength, static_cast<uint32_t>(p.length));
        le::put32(rec, kFormBaseLeft, static_cast<uint32_t>(p.left));
        le::put32(rec, kFormBaseTop, static_cast<uint32_t>(p.top));
        le::put32(rec, kFormBaseRight, static_cast<uint32_t>(p.right));
        le::put32(rec, kFormBaseBottom, static_cast<uint32_t>(p.bottom));
        PutName(rec + kFormBaseName, kFormBaseNameChars, p.name);
        le::put16(rec, kFormBaseFlags, p.flags);
        le::put16(rec, kFormBaseFlags + 2, 0);
        break;
    }
    default: break;
    }
}

bool IsPaperRequest(WORD request) {
    // The requests listed here must match the cases in WritePaper. One accepted here but unknown
    // there would be counted without anything being written.
    return request == DC_PAPERS || request == DC_PAPERSIZE || request == DC_PAPERNAMES ||
           request == kDcFormBaseRecords || request == kDcPaperRecords;
}

}  // namespace

// ---- The paper list ------------------------------------------------------------------

std::vector<CZVPageDrvDeviceCapabilitiesImp::KnownPaper> CZVPageDrvDeviceCapabilitiesImp::KnownPapers(
    UICore::IUICore* core, UICore::IStringSource* strings, const std::vector<DWORD>& paperIds) {
    std::vector<KnownPaper> papers;
    for (DWORD id : paperIds) {
        // The custom item has no fixed size to compare, and ids from the limit up are not treated
        // as known papers either.
        if (id >= kKnownPaperLimit || id == kCustomPaper) continue;
        papers.push_back({DisplayName(core, strings, kPaperFunction, id), AttributeOr0(core, kPaperFunction, id, u"c"),
                          AttributeOr0(core, kPaperFunction, id, u"D")});
    }
    return papers;
}

bool CZVPageDrvDeviceCapabilitiesImp::IsFormKnownPaper(const FORM_INFO_1W& form,
                                                        const std::vector<KnownPaper>& papers) {
    // The name is copied into a string, with a null pointer read as an empty name, so that it can
    // be compared by content.
    const std::u16string formName = form.pName != nullptr ? std::u16string(form.pName) : std::u16string();
    for (const KnownPaper& p : papers) {
        if (p.name == formName) return true;
        // A form counts as known by size even under another name. A form of 210000 by 297000
        // thousandths becomes 2100 by 2970 and matches a paper with those tenths; the division
        // drops anything below a tenth of a millimetre.
        if (form.Size.cx / 100 == p.width && form.Size.cy / 100 == p.length) return true;
    }
    return false;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::EnumPaperList(HANDLE printer, WORD request, void* output,
                                                     const DEVMODEW* devmode, DWORD maxRecords) {
    if (printer == nullptr || !IsPaperRequest(request)) return DC_GDI_ERROR;
    // The list has to name the functions read below: 200 for the papers, 304 and 305 for the
    // custom range, and 519 for the choice to merge spooler forms.
    const std::vector<DWORD> functions = {200, 400, 304, 305, 519, 239, 515, 587};
    CoreQuery query(printer, &functions, 1, true);
    UICore::IUICore* core = query.core();
    if (core == nullptr) return DC_GDI_ERROR;
    auto* out = static_cast<BYTE*>(output);
    const PaperFields given = ReadPaperFields(devmode);
    DWORD count = 0;
    // Counts a paper even if it is not written. A call without output thus returns the number of
    // records to allocate, and with room for 10 of 14 papers the first 10 are written and 14 is
    // returned.
    auto put = [&](const Paper& p) {
        if (out != nullptr && count < maxRecords) WritePaper(out, request, count, p);
        ++count;
    };

    std::vector<DWORD> paperIds;
    core->GetItemIds(kPaperFunction, paperIds);
    for (DWORD iid : paperIds) {
        // A hidden paper is not listed, but its id stays in paperIds. KnownPapers below still sees
        // it, so a spooler form of the same size or name does not bring it back.
        if (!core->IsItemVisible(kPaperFunction, iid, 0, 0)) continue;
        Paper p;
        p.id = p.kind = iid;
        // Only these three requests write a name, so the string lookup is spared for the others.
        if (request == DC_PAPERNAMES || request == kDcPaperRecords || request == kDcFormBaseRecords)
            p.name = DisplayName(core, query.strings(), kPaperFunction, iid);
        const LONG c = AttributeOr0(core, kPaperFunction, iid, u"c");
        const LONG d = AttributeOr0(core, kPaperFunction, iid, u"D");
        if (request == kDcFormBaseRecords) {
            // These records carry the model's own size even for the custom paper, without looking
            // at the caller's DEVMODE. A paper 2100 wide gets a printable area from 50 to 2050.
            p.width = c;
            p.length = d;
            p.left = p.top = kMargin;
            p.right = c - kMargin;
            p.bottom = d - kMargin;
            // The low bit of N chooses between the two follow-up flags, and exactly one of them is
            // set beside kFormBaseAlways.
            const LONG n = AttributeOr0(core, kPaperFunction, iid, u"N");
            p.flags = kFormBaseAlways | ((n & 1) != 0 ? kFormBaseFollowUp : kFormBaseNoFollowUp);
        } else if (iid == kCustomPaper && given.hasSize && given.size == SHORT(kCustomPaper)) {
            // The caller chose the custom paper, so its own dimensions are reported. One that its
            // DEVMODE is too short to hold becomes 0.
            p.width = given.hasWidth ? given.width : 0;
            p.length = given.hasLength ? given.length : 0;
        } else {
            p.width = static_cast<WORD>(c);
            p.length = static_cast<WORD>(d);
        }
        put(p);
    }

    // Spooler forms are added only while item 1 of function 519 is current. They come after the
    // model's papers, so the earlier records keep their places.
    DWORD merge = 0;
    if (core->GetCurrentItemId(kFormsFunction, &merge) && merge == 1) {
        try {
            // The custom range in thousandths of a millimetre (64 bits: the
            // model's numbers are not bounded).
            LONG limits[4] = {0, 0, 0, 0};
            core->GetCurrentItemAttributeInt(kCustomWidthFunction, u"ch", &limits[0], 0);
            core->GetCurrentItemAttributeInt(kCustomLengthFunction, u"ch", &limits[1], 0);
            core->GetCurrentItemAttributeInt(kCustomWidthFunction, u"ci", &limits[2], 0);
            core->GetCurrentItemAttributeInt(kCustomLengthFunction, u"ci", &limits[3], 0);
            // Widened before the multiplication, because a 32-bit product would overflow from
            // 21474837 up. A limit of 3200 tenths becomes 320000 thousandths, the unit of the form
            // sizes.
            const int64_t maxW = int64_t(limits[0]) * 100, maxL = int64_t(limits[1]) * 100;
            const int64_t minW = int64_t(limits[2]) * 100, minL = int64_t(limits[3]) * 100;
            DWORD forms = 0;
            const std::vector<BYTE> buffer = UIProc::SpoolerForms(printer, &forms);
            // The list points into buffer, as do the name pointers used with it, so buffer must
            // stay alive and unchanged until the loop ends.
            const auto* list = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
            const std::vector<KnownPaper> known =
                forms > 0 ? KnownPapers(core, query.strings(), paperIds) : std::vector<KnownPaper>();
            for (DWORD i = 0; i < forms; ++i) {
                const FORM_INFO_1W& form = list[i];
                if (IsFormKnownPaper(form, known)) continue;
                // Too small in either direction drops the form. One that is too large is still
                // listed and is only marked by its flag below.
                if (form.Size.cx < minW || form.Size.cy < minL) continue;
                Paper p;
                // The id follows the form's position in the spooler's list, counting skipped forms
                // too. Positions 0 to 254 give 1 to 255, and position 255 gives 2256, so no form
                // gets 256, the custom paper's id.
                p.id = i + 1 > 255 ? i + 2001 : i + 1;
                p.kind = kCustomPaper;
                if (form.pName != nullptr) p.name = form.pName;
                p.width = form.Size.cx / 100;
                p.length = form.Size.cy / 100;
                // Both directions must fit the custom range for the follow-up flag; a form that is
                // too long but narrow enough gets kFormBaseNoFollowUp.
                const bool within = form.Size.cx <= maxW && form.Size.cy <= maxL;
                p.flags = kFormBaseAlways | (within ? kFormBaseFollowUp : kFormBaseNoFollowUp);
                const RECTL& area = form.ImageableArea;
                // The left and top edges are held to the 5 mm margin, the right and bottom ones to
                // the largest custom size less that margin. One edge outside replaces the whole
                // area: a form 210000 wide with left at 3000 gets left 50 and right 2100 - 50 =
                // 2050.
                if (area.left < kFormMargin || area.top < kFormMargin || area.right > maxW - kFormMargin ||
                    area.bottom > maxL - kFormMargin) {
                    p.left = p.top = kMargin;
                    p.right = p.width - kMargin;
                    p.bottom = p.length - kMargin;
                } else {
                    // The form's own area is acceptable and only changes unit, from thousandths to
                    // tenths.
                    p.left = area.left / 100;
                    p.top = area.top / 100;
                    p.right = area.right / 100;
                    p.bottom = area.bottom / 100;
                }
                put(p);
            }
        } catch (const std::exception&) {
            // The forms read so far stay counted.
        }
    }
    // The total is known only now, after the spooler forms. The header takes its low 16 bits,
    // while the return value keeps the full count.
    if (request == kDcFormBaseRecords && out != nullptr) le::put16(out, 0, static_cast<uint16_t>(count));
    return count;
}

// ---- Bins and ready media ---------------------------------------------------------------

void CZVPageDrvDeviceCapabilitiesImp::CollectOptionFunctionIds(HANDLE printer, DWORD optionFunction,
                                                               std::vector<DWORD>& list) {
    // Added before the core is opened, so the list holds at least the option function itself when
    // the printer cannot be queried.
    list.push_back(optionFunction);
    const std::vector<DWORD> functions = {optionFunction};
    // Only item attributes are read here, so the stored device properties need not be applied.
    CoreQuery query(printer, &functions, 0, false);
    UICore::IUICore* core = query.core();
    if (core == nullptr) return;
    std::vector<DWORD> items;
    core->GetItemIds(optionFunction, items);
    for (DWORD iid : items) {
        // The attribute g of an option names the function that holds its installed state, as its
        // use in DCStaple shows. Items without a positive number contribute nothing.
        LONG g = 0;
        if (core->GetItemAttributeInt(optionFunction, iid, u"g", &g) && g > 0) list.push_back(DWORD(g));
    }
}

DWORD CZVPageDrvDeviceCapabilitiesImp::EnumBins(HANDLE printer, WORD request, void* output, const DEVMODEW* devmode,
                                                DWORD maxRecords) {
    try {
        // The bins of installed paper options are shown by rules over the
        // options' own functions: the core loads those too.
        std::vector<DWORD> functions;
        {
            // This first query only finds out which functions to load. The enclosing block ends it
            // before the second one opens, so the two managers do not exist at the same time.
            const std::vector<DWORD> first = {kPaperOptionFunction};
            CoreQuery query(printer, &first, 0, false);
            if (query.core() == nullptr) return DC_GDI_ERROR;
            std::vector<DWORD> items;
            query.core()->GetItemIds(kPaperOptionFunction, items);
            for (DWORD iid : items) {
                LONG g = 0;
                if (query.core()->GetItemAttributeInt(kPaperOptionFunction, iid, u"g", &g) && g > 0)
                    functions.push_back(DWORD(g));
            }
        }
        // The options' functions are already in the list; the fixed ones needed for the sources
        // are put after them.
        functions.insert(functions.end(), {kPaperOptionFunction, kSourceFunction, 587, kResolutionFunction});
        // Opened with the stored properties, because the visibility of a bin depends on which
        // options are installed.
        CoreQuery query(printer, &functions, 0, true);
        UICore::IUICore* core = query.core();
        if (core == nullptr) return DC_GDI_ERROR;

        // The form files of the forms folder as paper sources, for the caller's
        // DEVMODE when it is the driver's, else the printer's own.
        UserIF::CCreateUICoreMgr& creator = query.manager().Creator();
        const PRINTER_INFO_2W* pi = creator.PrinterInfo();
        // Stays null when neither DEVMODE has the driver's layout, and the refresh is then called
        // without one. The caller's DEVMODE takes precedence over the printer's.
        const DEVMODEW* chosen = nullptr;
        if (IsDriverDevmode(devmode))
            chosen = devmode;
        else if (pi != nullptr && IsDriverDevmode(pi->pDevMode))
            chosen = pi->pDevMode;
        UIProc::CLogPrinter& record = query.manager().Resources().logPrinter;
        // Loaded before the refresh, which gets the record only if the load succeeded and null
        // otherwise.
        record.Load(core);
        UIProc::RefreshResidentFormItems(reinterpret_cast<const BYTE*>(chosen), core, kCapabilitiesCallType, pi,
                                         record.IsLoaded() ? &record : nullptr, 0);

        auto* out = static_cast<BYTE*>(output);
        DWORD count = 0;
        // The walk has to follow the refresh, or the sources made from form files would be missing
        // from both the records and the count.
        for (DWORD iid : VisibleItems(core, kSourceFunction)) {
            // As in the paper list, the limit stops the writing but not the counting, so the
            // result is the number of bins present.
            if (out != nullptr && count < maxRecords) {
                switch (request) {
                case DC_BINNAMES:
                    PutName(out + count * DC_BINNAME_CHARS * 2, DC_BINNAME_CHARS,
                            DisplayName(core, query.strings(), kSourceFunction, iid));
                    break;
                case kDcBinRecords: {
                    BYTE* rec = out + count * kBinRecordSize;
                    le::put16(rec, 0, static_cast<uint16_t>(iid));
                    PutName(rec + kBinRecordName, kBinRecordNameChars,
                            DisplayName(core, query.strings(), kSourceFunction, iid));
                    break;
                }
                // The callers pass only DC_BINS, DC_BINNAMES or kDcBinRecords, so this case is
                // DC_BINS: a plain array of 16-bit ids, with bin 3 at byte 6.
                default: le::put16(out, count * 2, static_cast<uint16_t>(iid)); break;
                }
            }
            ++count;
        }
        return count;
    } catch (const std::exception&) {
        // A list cut short cannot be told from the printer's own.
        return DC_GDI_ERROR;
    }
}

DWORD CZVPageDrvDeviceCapabilitiesImp::EnumReadyMedia(HANDLE printer, void* output, DWORD maxRecords) {
    const std::vector<DWORD> functions = {kReadyMediaFunction};
    // Opened without the stored device properties. DCMediaReady and the spooler's variant share
    // this method and differ only in the record limit.
    CoreQuery query(printer, &functions, 1, false);
    UICore::IUICore* core = query.core();
    if (core == nullptr) return DC_GDI_ERROR;
    auto* out = static_cast<BYTE*>(output);
    DWORD count = 0;
    for (DWORD iid : VisibleItems(core, kReadyMediaFunction)) {
        // Leaves out the custom paper and the items whose N attribute has its low bit set; neither
        // is counted.
        if (iid == kCustomPaper || (AttributeOr0(core, kReadyMediaFunction, iid, u"N") & 1) != 0) continue;
        if (out != nullptr && count < maxRecords)
            PutName(out + count * DC_PAPERNAME_CHARS * 2, DC_PAPERNAME_CHARS,
                    DisplayName(core, query.strings(), kReadyMediaFunction, iid));
        ++count;
    }
    return count;
}

// ---- The operations ----------------------------------------------------------------------

DWORD CZVPageDrvDeviceCapabilitiesImp::DCBinAdjust(HANDLE, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCBinAdjust");
    return 0;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCBinNames(HANDLE printer, const WCHAR*, WORD, void* output,
                                                  const DEVMODEW* devmode) {
    Trace("DCBinNames");
    // This operation gets no buffer size, so no limit applies. The caller must have sized the
    // output from an earlier call with a null output.
    return EnumBins(printer, DC_BINNAMES, output, devmode, kAllRecords);
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCBins(HANDLE printer, const WCHAR* device, WORD capability, void* output,
                                              const DEVMODEW* devmode) {
    return DCBins(printer, device, capability, output, devmode, kAllRecords);
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCBins(HANDLE printer, const WCHAR*, WORD capability, void* output,
                                              const DEVMODEW* devmode, DWORD maxRecords) {
    Trace("DCBins");
    // Checked here because EnumBins would treat an unknown request as DC_BINS and write ids for
    // it.
    if (capability != DC_BINS && capability != kDcBinRecords) return DC_GDI_ERROR;
    return EnumBins(printer, capability, output, devmode, maxRecords);
}

namespace {

// Whether the core shows collation: 1 or 0.
DWORD CollateOf(UICore::IUICore* core) {
    // A missing core counts as no collation, so callers can pass the query's core without testing
    // it.
    return core != nullptr && core->IsFunctionVisible(kCollateFunction, 0) ? 1 : 0;
}

// 0 when the core offers monochrome only (the colour item hidden and
// monochrome chosen), else 1; 0 without a core.
DWORD ColourOf(UICore::IUICore* core) {
    if (core == nullptr) return 0;
    DWORD current = 0;
    // Three things must hold for the answer 0: item 2 is hidden, the current item can be read, and
    // it is item 1. If the current item cannot be read, the answer is 1.
    const bool monochromeOnly = !core->IsItemVisible(kColourFunction, 2, 0, 0) &&
                                core->GetCurrentItemId(kColourFunction, &current) && current == 1;
    return monochromeOnly ? 0 : 1;
}

}  // namespace

DWORD CZVPageDrvDeviceCapabilitiesImp::DCCollate(HANDLE printer, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCCollate");
    if (printer == nullptr) return 0;
    // Every function: the rules that hide collation may name any of them.
    CoreQuery query(printer, nullptr, 0, false);
    return CollateOf(query.core());
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCColorDevice(HANDLE printer, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCColorDevice");
    if (printer == nullptr) return 0;
    // Every function: the rules that hide the colour item may name any of
    // them (an option's function, for one).
    CoreQuery query(printer, nullptr, 0, false);
    return ColourOf(query.core());
}

void CZVPageDrvDeviceCapabilitiesImp::CollateAndColour(HANDLE printer, DWORD* collate, DWORD* colour) {
    Trace("DCCollate");
    Trace("DCColorDevice");
    *collate = *colour = 0;
    if (printer == nullptr) return;
    // One core serves both questions, where separate calls of DCCollate and DCColorDevice would
    // open it twice. Its function list is null for the same reason as in those two.
    CoreQuery query(printer, nullptr, 0, false);
    *collate = CollateOf(query.core());
    *colour = ColourOf(query.core());
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCCopies(HANDLE printer, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCCopies");
    const std::vector<DWORD> functions = {kCopiesFunction};
    CoreQuery query(printer, &functions, 0, false);
    // The largest copy count comes from the model through function 300; without a core the answer
    // is 0, not an error.
    return query.core() != nullptr ? GetFunction300Maximum(query.core()) : 0;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCDriver(HANDLE printer, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCDriver");
    // A constant: the handle is only tested for null and no core is opened.
    return printer != nullptr ? kDriverVersion : DC_GDI_ERROR;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCDuplex(HANDLE printer, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCDuplex");
    if (printer == nullptr) return 0;
    const std::vector<DWORD> functions = {kDuplexUnitFunction};
    // The duplex unit is an installable option, so the stored properties must be applied before
    // the current item is read. Only item 1 answers 1; an unreadable item answers 0.
    CoreQuery query(printer, &functions, 0, true);
    DWORD unit = 0;
    return query.core() != nullptr && query.core()->GetCurrentItemId(kDuplexUnitFunction, &unit) && unit == 1 ? 1
                                                                                                             : 0;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCEnumResolutions(HANDLE printer, const WCHAR*, WORD, void* output,
                                                         const DEVMODEW*) {
    Trace("DCEnumResolutions");
    const std::vector<DWORD> functions = {kResolutionFunction};
    CoreQuery query(printer, &functions, 0, false);
    UICore::IUICore* core = query.core();
    if (core == nullptr) return 0;
    auto* out = static_cast<BYTE*>(output);
    DWORD count = 0;
    for (DWORD iid : VisibleItems(core, kResolutionFunction)) {
        // Each resolution takes 8 bytes, H and then V: the third one sits at bytes 16 and 20. No
        // limit is known here, so the output must have room for as many entries as a call without
        // output returned.
        if (out != nullptr) {
            le::put32(out, count * 8, static_cast<uint32_t>(AttributeOr0(core, kResolutionFunction, iid, u"H")));
            le::put32(out, count * 8 + 4, static_cast<uint32_t>(AttributeOr0(core, kResolutionFunction, iid, u"V")));
        }
        ++count;
    }
    return count;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCExtra(HANDLE printer, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCExtra");
    return printer != nullptr ? kPrivateSize : DC_GDI_ERROR;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCFields(HANDLE printer, const WCHAR*, WORD, void*, const DEVMODEW* devmode) {
    Trace("DCFields");
    if (printer == nullptr) return 0;
    // These are the functions tested below. The stored properties are applied too, since the
    // duplex bit depends on the installed unit.
    const std::vector<DWORD> functions = {200, 800, 300, 801, 201, 534};
    CoreQuery query(printer, &functions, 1, true);
    UICore::IUICore* core = query.core();
    if (core == nullptr) return 0;
    DWORD fields = 0;
    if (core->IsFunctionVisible(kPaperFunction, 0)) {
        fields |= kDmPaperSize;
        const PaperFields given = ReadPaperFields(devmode);
        // Sizes from 256 up add the length and width bits: the custom paper 256 does, and so does
        // a merged spooler form such as 2256, while a size of 9 does not.
        if (given.hasSize && given.size >= SHORT(kCustomPaper)) fields |= kDmPaperLength | kDmPaperWidth;
    }
    if (core->IsFunctionVisible(kOrientationFunction, 0)) fields |= kDmOrientation;
    if (core->IsFunctionVisible(kCopiesFunction, 0)) fields |= kDmCopies;
    if (core->IsFunctionVisible(kColourFunction, 0)) fields |= kDmColor;
    if (core->IsFunctionVisible(kSourceFunction, 0)) fields |= kDmDefaultSource;
    DWORD duplexUnit = 0;
    // Duplex goes by the installed unit, as in DCDuplex, and not by the visibility of a function
    // like the fields above.
    if (core->GetCurrentItemId(kDuplexUnitFunction, &duplexUnit) && duplexUnit == 1) fields |= kDmDuplex;
    // Print quality and collate are reported for any printer whose core opens, without asking the
    // model.
    return fields | kDmPrintQuality | kDmCollate;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCFileDependencies(HANDLE, const WCHAR*, WORD, void* output,
                                                          const DEVMODEW*) {
    Trace("DCFileDependencies");
    // Writes one 16-bit zero, an empty string, so the caller finds a terminated list even though
    // the count is 0.
    if (output != nullptr) le::put16(output, 0, 0);
    return 0;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCMaxExtent(HANDLE printer, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCMaxExtent");
    const std::vector<DWORD> functions = {kResolutionFunction, kCustomWidthFunction, kCustomLengthFunction};
    CoreQuery query(printer, &functions, 0, false);
    if (query.core() == nullptr) return 0;
    WORD width = 0, length = 0;
    // The selector 5 asks for the upper limit; DCMinExtent makes the same call with 4 for the
    // lower one. Both values start at 0 in case the call leaves them alone.
    GetCustomPaperLimit(5, &width, &length, query.core(), 1);
    // Width goes in the low word and length in the high word. A width of 2100 and a length of 2970
    // give 0x0B9A0834. The cast comes before the shift, so that it is done on an unsigned 32-bit
    // value.
    return (DWORD(length) << 16) | width;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCMediaReady(HANDLE printer, const WCHAR*, WORD, void* output,
                                                    const DEVMODEW*) {
    Trace("DCMediaReady");
    return EnumReadyMedia(printer, output, kAllRecords);
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCMediaTypeNames(HANDLE, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCMediaTypeNames");
    return 0;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCMediaTypes(HANDLE, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCMediaTypes");
    return 0;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCMinExtent(HANDLE printer, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCMinExtent");
    const std::vector<DWORD> functions = {kResolutionFunction, kCustomWidthFunction, kCustomLengthFunction};
    CoreQuery query(printer, &functions, 0, false);
    if (query.core() == nullptr) return 0;
    WORD width = 0, length = 0;
    GetCustomPaperLimit(4, &width, &length, query.core(), 1);
    return (DWORD(length) << 16) | width;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCNup(HANDLE, const WCHAR*, WORD, void* output, const DEVMODEW*) {
    Trace("DCNup");
    // Writes the three values as 32-bit numbers, 12 bytes, and returns their number with or
    // without an output, so a sizing call gets the same answer.
    if (output != nullptr)
        for (size_t i = 0; i < std::size(kNupValues); ++i) le::put32(output, i * 4, kNupValues[i]);
    return DWORD(std::size(kNupValues));
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCOrientation(HANDLE, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCOrientation");
    return kMaxOrientation;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCPaperNames(HANDLE printer, const WCHAR* device, WORD capability,
                                                    void* output, const DEVMODEW* devmode) {
    Trace("DCPaperNames");
    // The capability that is passed on decides what is written, not the method that was called.
    // DCPaperSize writes its own trace line as well, so this operation leaves two.
    return DCPaperSize(printer, device, capability, output, devmode);
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCPapers(HANDLE printer, const WCHAR* device, WORD capability, void* output,
                                                const DEVMODEW* devmode) {
    Trace("DCPapers");
    return DCPaperSize(printer, device, capability, output, devmode);
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCPaperSize(HANDLE printer, const WCHAR* device, WORD capability,
                                                   void* output, const DEVMODEW* devmode) {
    return DCPaperSize(printer, device, capability, output, devmode, kAllRecords);
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCPaperSize(HANDLE printer, const WCHAR*, WORD capability, void* output,
                                                   const DEVMODEW* devmode, DWORD maxRecords) {
    Trace("DCPaperSize");
    // An unsuitable capability is not caught here: EnumPaperList checks it, along with the null
    // printer, and returns DC_GDI_ERROR.
    return EnumPaperList(printer, capability, output, devmode, maxRecords);
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCPersonality(HANDLE printer, const WCHAR*, WORD, void* output,
                                                     const DEVMODEW*) {
    Trace("DCPersonality");
    // There is one personality, so a sizing call is answered without opening the printer.
    if (output == nullptr) return 1;
    CoreQuery query(printer, nullptr, 0, false);
    // This is where state() matters beyond core(): a manager that did not open gives 0, while one
    // that opened without a usable core gives DC_GDI_ERROR.
    if (query.state() == 0) return 0;
    UIProc::CLogPrinter& record = query.manager().Resources().logPrinter;
    if (query.core() == nullptr || !record.Load(query.core())) return DC_GDI_ERROR;
    // Bit 0x08 of wCapabilities2 selects the longer name. The record must have been loaded from
    // the core before this bit is read.
    const std::u16string name = (record.wCapabilities2 & 0x08) != 0 ? u"VKX/PageS" : u"VKX/Page";
    PutName(static_cast<BYTE*>(output), DC_PERSONALITY_CHARS, name);
    return 1;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCPrinterMem(HANDLE printer, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCPrinterMem");
    if (printer == nullptr) return DC_GDI_ERROR;
    const std::vector<DWORD> functions = {kMemoryFunction, kMemoryValueFunction};
    // The memory size depends on what is installed, so the stored properties are applied first.
    CoreQuery query(printer, &functions, 0, true);
    UICore::IUICore* core = query.core();
    if (core == nullptr) return 0;
    UserIF::CExistFunction exist(core);
    // Function 221 is preferred. Its current item gives the amount as a product: af of 64 and an
    // of 1024 make 65536. The factors are made unsigned first, so a large product wraps instead of
    // overflowing a signed type.
    if (exist.Exists(kMemoryFunction)) {
        LONG amount = 0, multiplier = 0;
        core->GetCurrentItemAttributeInt(kMemoryFunction, u"af", &amount, 0);
        core->GetCurrentItemAttributeInt(kMemoryFunction, u"an", &multiplier, 0);
        return DWORD(amount) * DWORD(multiplier);
    }
    // Used only for models without function 221: here the amount is the function's current X
    // value, and the multiplier is the an attribute of item 0. A model with neither function
    // reports 0.
    if (exist.Exists(kMemoryValueFunction)) {
        LONG value = 0;
        core->GetCurrentItemXValue(kMemoryValueFunction, &value, 0);
        return DWORD(value) * DWORD(AttributeOr0(core, kMemoryValueFunction, 0, u"an"));
    }
    return 0;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCPrintRate(HANDLE printer, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCPrintRate");
    CoreQuery query(printer, nullptr, 0, false);
    UIProc::CLogPrinter& record = query.manager().Resources().logPrinter;
    // The core is tested before Load receives it, and either failure gives DC_GDI_ERROR, so an
    // unknown rate is not reported as 0.
    if (query.core() == nullptr || !record.Load(query.core())) return DC_GDI_ERROR;
    return record.wPrintRatePPM;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCPrintRatePPM(HANDLE printer, const WCHAR* device, WORD capability,
                                                      void* output, const DEVMODEW* devmode) {
    Trace("DCPrintRatePPM");
    return DCPrintRate(printer, device, capability, output, devmode);
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCPrintRateUnit(HANDLE, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCPrintRateUnit");
    // Fits DCPrintRate, which returns the record's pages per minute.
    return PRINTRATEUNIT_PPM;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCSize(HANDLE printer, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCSize");
    return printer != nullptr ? kPublicSize : DC_GDI_ERROR;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCStaple(HANDLE printer, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCStaple");
    std::vector<DWORD> functions;
    // Gathers the finisher function and the functions of its options first, with a query of its
    // own, because the core below must load them for the installed state to be readable.
    CollectOptionFunctionIds(printer, kFinisherFunction, functions);
    CoreQuery query(printer, &functions, 0, true);
    UICore::IUICore* core = query.core();
    if (core == nullptr || !UserIF::CExistFunction(core).Exists(kFinisherFunction)) return 0;
    std::vector<DWORD> items;
    core->GetItemIds(kFinisherFunction, items);
    for (DWORD iid : items) {
        WCHAR kind[261] = {};
        // Only items whose dk attribute is exactly "l" and that name a function in g are looked
        // at; the others are skipped without affecting the answer.
        if (!core->GetItemAttribute(kFinisherFunction, iid, u"dk", kind, 261)) continue;
        LONG g = 0;
        if (std::u16string_view(kind) != u"l" || !core->GetItemAttributeInt(kFinisherFunction, iid, u"g", &g))
            continue;
        // Anything but 1 means not installed. The value is set back to 2 after a failed read, so
        // whatever the call left behind cannot count as installed.
        DWORD installed = 2;
        if (!core->GetCurrentItemId(DWORD(g), &installed)) installed = 2;
        // One installed option is enough, so the search stops at the first.
        if (installed == 1) return 1;
    }
    return 0;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCTrueType(HANDLE, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCTrueType");
    return 0;
}

DWORD CZVPageDrvDeviceCapabilitiesImp::DCVersion(HANDLE printer, const WCHAR*, WORD, void*, const DEVMODEW*) {
    Trace("DCVersion");
    // A fixed value for any non-null handle, like DCDriver and DCSize.
    return printer != nullptr ? kSpecVersion : DC_GDI_ERROR;
}

// ---- The spooler's two ---------------------------------------------------------------------

DWORD CZVPageDrvSplDeviceCapsImp::DCMediaReady(HANDLE printer, const WCHAR*, WORD, void* output, const DEVMODEW*,
                                               DWORD bufferChars) {
    WriteTraceLog("DrvSplDeviceCaps::DCMediaReady", nullptr);
    // The spooler gives the buffer in characters, so it is turned into whole names and a remainder
    // goes unused: with 64 characters a name, 200 characters hold 3 names. The result can still be
    // larger than that, as it counts the names that did not fit.
    return CZVPageDrvDeviceCapabilitiesImp().EnumReadyMedia(printer, output, bufferChars / DC_PAPERNAME_CHARS);
}

DWORD CZVPageDrvSplDeviceCapsImp::DCPaperNames(HANDLE printer, const WCHAR*, WORD, void* output,
                                               const DEVMODEW* devmode, DWORD bufferChars) {
    WriteTraceLog("DrvSplDeviceCaps::DCPaperNames", nullptr);
    // The request is fixed to names here whatever capability was passed. The rounding down keeps
    // the last name from being written partly past the buffer.
    return CZVPageDrvDeviceCapabilitiesImp().EnumPaperList(printer, DC_PAPERNAMES, output, devmode,
                                                           bufferChars / DC_PAPERNAME_CHARS);
}

}  // namespace DDI
