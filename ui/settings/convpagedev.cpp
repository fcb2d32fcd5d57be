// CConvPageDev: the standard-field and four-bit-field rows and the per-function
// converters between the driver DEVMODE and the UI core.
#include "ui/settings/convpagedev.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "ui/core/convunit.h"
#include "ui/core/corequestions.h"
#include "ui/core/traceservices.h"

namespace le = zv::le;
using namespace DriverDevmode;

namespace {

// Carries settings between the driver DEVMODE image and the items of the UI core, one function id
// at a time. Direction 1 reads the record into the UI and direction 0 writes the UI into the
// record. ConvertFunction picks a converter by id, and ids without one go through ConvertGeneric
// to the row lookups that FillLookups chose. Converters also consult other functions' current UI
// values and the shared logPrinter_, callType_ and sourceCopy_, so the order in which ids are
// converted can change the result. A return of 1 also covers "nothing to do"; 0 reports the few
// failures.
constexpr WORD kJapanese = 1041;

WORD Get16(const BYTE* r, size_t o) { return le::get16(r, o); }
SHORT GetI16(const BYTE* r, size_t o) { return le::geti16(r, o); }
DWORD Get32(const BYTE* r, size_t o) { return le::get32(r, o); }
// Keeps the low 16 bits, so -1 is stored as 0xFFFF. GetI16 reads that back as -1, Get16 as 65535;
// choose the reader by whether the field can be negative.
void Put16(BYTE* r, size_t o, LONG v) { le::put16(r, o, static_cast<WORD>(v)); }
void Put32(BYTE* r, size_t o, DWORD v) { le::put32(r, o, v); }
// Reads, changes and rewrites the word, so bits outside the mask that belong to other functions
// survive.
void SetBits16(BYTE* r, size_t o, WORD bits, bool on) {
    WORD w = Get16(r, o);
    Put16(r, o, on ? (w | bits) : (w & ~bits));
}
void SetBits32(BYTE* r, size_t o, DWORD bits, bool on) {
    DWORD w = Get32(r, o);
    Put32(r, o, on ? (w | bits) : (w & ~bits));
}

// Tenths of a millimetre to 600-dpi dots, rounded half away from zero.
LONG To600Dpi(LONG tenths) { return UserIF::CConvUnit(600).TenthsMmToDots(tenths); }

}  // namespace

CConvPageDev::CConvPageDev() = default;

CConvPageDev::~CConvPageDev() { FreeDriverDevmode(sourceCopy_); }

void CConvPageDev::SetDevmodeHeader() { ApplyDevmodeHeader(image_.data(), ini_, moduleText_); }

// Replaces the owned copy that GuardedField falls back on. The old copy is freed first, so the
// argument must not point into it; null just drops the copy.
void CConvPageDev::SetSourceCopy(const BYTE* devmode) {
    FreeDriverDevmode(sourceCopy_);
    // Cleared before copying so that no freed pointer remains when there is nothing to copy.
    sourceCopy_ = nullptr;
    if (devmode != nullptr) CopyDriverDevmode(reinterpret_cast<const DEVMODEW*>(devmode), &sourceCopy_);
}

// Keeps a private copy, so the caller may release its record afterwards. The record must hold at
// least kDevicePropertySize bytes; null discards the former copy.
void CConvPageDev::SetDeviceProperties(const BYTE* record) {
    deviceProperties_.reset();
    if (record == nullptr) return;
    deviceProperties_ = std::make_unique<BYTE[]>(kDevicePropertySize);
    std::memcpy(deviceProperties_.get(), record, kDevicePropertySize);
}

// An empty lookup to point at, so that a switched-off table finds no rows and needs no null test
// where the pointers are dereferenced.
const ConvItemMap CConvPageDev::kNoItems;

// Selects shared lookups without owning them. Without privateToo only the standard rows can be
// found.
void CConvPageDev::FillLookups(bool privateToo) {
    standardItems_ = &KeptConvItemMap(StandardFieldItems);
    privateItems_ = privateToo ? &KeptConvItemMap(PrivateFieldItems) : &kNoItems;
    japaneseItems_ = privateToo ? &KeptConvItemMap(JapaneseSourceItems) : &kNoItems;
    sourceItems_ = privateToo ? &KeptConvItemMap(SourceDetailItems) : &kNoItems;
}

// False both when the value differs and when no value is available, so !Is(fid, 1) does not prove
// that the function holds another value.
bool CConvPageDev::Is(DWORD fid, LONG v, int mode) {
    LONG x = 0;
    return CConvData::GetValue(fid, &x, mode) && x == v;
}

// The language id is read only after Load has succeeded; without a printer object or a successful
// load the answer is false.
bool CConvPageDev::IsJapanese() {
    return logPrinter_ != nullptr && logPrinter_->Load(core_) && logPrinter_->wLangID == kJapanese;
}

// Takes a DEVMODE field only when its dmFields bit says it is set. The record comes first, then
// the source copy; when neither has the bit, the result is false and value stays untouched.
bool CConvPageDev::GuardedField(const BYTE* record, DWORD bit, size_t offset, LONG* value) const {
    if (Get32(record, kFields) & bit) {
        *value = GetI16(record, offset);
        return true;
    }
    if (sourceCopy_ != nullptr && (Get32(sourceCopy_, kFields) & bit)) {
        *value = GetI16(sourceCopy_, offset);
        return true;
    }
    return false;
}

// Replaces paper item 9, the Windows id of A4, by the default paper of the locale. It leaves any
// other current paper alone, does nothing for Japanese, and returns true only if the selection was
// made, which lets callers see whether the current item changed.
bool CConvPageDev::ApplyLocalePaper() {
    if (logPrinter_ == nullptr || core_ == nullptr || !logPrinter_->Load(core_)) return false;
    if (logPrinter_->wLangID == kJapanese) return false;
    DWORD current = 0;
    if (!core_->GetCurrentItemId(200, &current) || current != 9) return false;
    DWORD locale = GetLocaleDefaultPaperId();
    if (locale == 9) return false;
    return SelectItem(200, locale) != 0;
}

// ---- Rows of kind 2 and 8 -------------------------------------------------------------

int CConvPageDev::ConvertStandardField(DWORD fid, BYTE* record, int direction, LONG number, const DWORD* offsets,
                                       int count, int mode) {
    if (record == nullptr || offsets == nullptr || count <= 0) return 1;
    DWORD bit = static_cast<DWORD>(number);
    if (direction == 1) {
        LONG v = 0;
        // Reading uses the first offset only; the further places are copies that the write branch
        // keeps equal.
        if (GuardedField(record, bit, offsets[0], &v)) CConvData::SetValue(fid, v);
    } else if (direction == 0) {
        // The bit is set even if the UI gives no value below; the field then keeps what it held.
        Put32(record, kFields, Get32(record, kFields) | bit);
        LONG v = 0;
        if (CConvData::GetValue(fid, &v, mode))
            for (int i = 0; i < count; ++i) Put16(record, offsets[i], v);
    }
    return 1;
}

// Eight four-bit fields share one 32-bit word, and each holds an item id less one. Index 2 with id
// 5 gives shift 8, clears 0xF00 and stores 4 there, so the word gains 0x400. Ids 1 to 16 fit the
// field.
int CConvPageDev::ConvertNibbleField(DWORD fid, BYTE* record, int direction, DWORD index, DWORD offset, int mode) {
    if (record == nullptr || offset == 0 || offset + 4 > RecordSize()) return 1;
    // While 532 and 517 are both 1, the UI items are not used here. A write with call type 21
    // copies the whole word from the device properties instead, and a read changes nothing.
    if (Is(532, 1) && Is(517, 1)) {
        if (direction == 0 && callType_ == 21 && deviceProperties_)
            Put32(record, offset, Get32(deviceProperties_.get(), kDevicePropertyNibbles));
        return 1;
    }
    // The remainder keeps the shift below 32, since shifting a 32-bit value by 32 or more is
    // undefined.
    unsigned shift = (4u * index) % 32u;
    if (direction == 1) {
        SetNibbleItem(fid, Get32(record, offset), static_cast<int>(index));
    } else if (direction == 0) {
        LONG id = 0;
        if (!CConvData::GetValue(fid, &id, mode)) return 1;
        DWORD word = Get32(record, offset) & ~(0xFu << shift);
        word |= ((static_cast<DWORD>(id) - 1u) & 0xFu) << shift;
        Put32(record, offset, word);
    }
    return 1;
}

// ---- Dispatch ---------------------------------------------------------------------------

int CConvPageDev::ConvertFunction(DWORD fid, BYTE* record, int direction, int mode) {
    // An unknown direction counts as done, while a missing record or core is a failure. The
    // converters below rely on both pointers and do not test them again.
    if (direction != 0 && direction != 1) return 1;
    if (record == nullptr || core_ == nullptr) return 0;
    switch (fid) {
    case 200: return ConvertPaper(record, direction, mode);
    case 201: return ConvertSource(record, direction, mode);
    case 202: return ConvertMedia(record, direction, mode);
    case 203: return ConvertOutputPaper(record, direction, mode);
    case 214: return Convert214(record, direction, mode);
    case 216: return Convert216(record, direction, mode);
    case 219: return Convert219(record, direction, mode);
    case 220: return Convert220(record, direction, mode);
    case 226: return Convert226(record, direction, mode);
    case 230: case 231: case 511: case 822: return ConvertLanguageDependent(fid, record, direction, mode);
    case 306: return ConvertZoom(record, direction, mode);
    case 400: case 419: return ConvertResolution(fid, record, direction, mode);
    case 501: return ConvertDuplex(record, direction, mode);
    case 502: return ConvertCollate(record, direction, mode);
    case 535: case 536: return ConvertStampCompanion(fid, record, direction, mode);
    case 600: case 601: case 602: return ConvertJobText(fid, record, direction, mode);
    case 1000: return Convert1000(record, direction, mode);
    case 507: case 551: case 554: case 598: case 802: case 805: case 806: case 807: case 815: case 817: case 820:
        return ConvertShortRule(fid, record, direction, mode);
    case 242: case 244: case 547: case 619: case 621: case 622: case 632: case 633: case 634: case 697: case 698:
    case 699: case 825: case 827: case 828: case 829:
        return ConvertSourceDetail(fid, record, direction, mode);
    // These ids are accepted without any conversion; listing them keeps them from reaching the row
    // lookup under default.
    case 247: case 550: case 623: case 624: case 833: case 910:
        return 1;
    default:
        return ConvertGeneric(fid, record, direction, mode);
    }
}

int CConvPageDev::ConvertGeneric(DWORD fid, BYTE* record, int direction, int mode) {
    // Both tests hold back reading only: 508 while 517 is 1, and 509 while the rules disable it.
    // Writing still goes through the table.
    if (direction == 1 && fid == 508 && Is(517, 1)) return 1;
    if (direction == 1 && fid == 509 && !core_->IsFunctionEnabledByRules(509)) return 1;
    switch (fid) {
    case 201: case 300: case 527: case 599: case 800: case 801: case 802: case 804:
        return ConvertByTable(fid, record, direction, mode, *standardItems_);
    default:
        return ConvertByTable(fid, record, direction, mode, *privateItems_);
    }
}

int CConvPageDev::ConvertSourceDetail(DWORD fid, BYTE* record, int direction, int mode) {
    if (logPrinter_ == nullptr) return 1;
    // When 511 is offered but not 1, the detail fields are not written and keep their content in
    // the record.
    if (direction == 0 && IsListed(511) && !Is(511, 1)) return 1;
    return ConvertByTable(fid, record, direction, mode, IsJapanese() ? *japaneseItems_ : *sourceItems_);
}

// ---- Short rules ---------------------------------------------------------------------------

int CConvPageDev::ConvertShortRule(DWORD fid, BYTE* record, int direction, int mode) {
    LONG v = 0;
    // False on every read, and on a write without a UI value. Some rules below treat that as off
    // and clear their bit, such as 551 and 598; others, such as 802 and 815, leave the record as
    // it is.
    const bool have = direction == 0 && CConvData::GetValue(fid, &v, mode);
    switch (fid) {
    case 507:
        // 507 has no off value of its own in the layout word: layout 2 reads as 1 and anything
        // else as 2. Writing acts only for 1, because the other layouts belong to 806, which in
        // turn writes only while 507 is 2.
        if (direction == 1) CConvData::SetValue(507, Get16(record, kLayout) == 2 ? 1 : 2);
        else if (have && v == 1) {
            SetBits16(record, kWordA, kA500, true);
            Put16(record, kLayout, 2);
        }
        break;
    case 551:
        if (direction == 1) {
            // A read can change the record here: if the rules disable 551, its bit is cleared in
            // the record and the UI item is left alone.
            if (core_->IsFunctionEnabledByRules(551))
                CConvData::SetValue(551, (Get32(record, kJobFlags) & kJobArranger) ? 1 : 2);
            else
                SetBits32(record, kJobFlags, kJobArranger, false);
        } else {
            SetBits32(record, kJobFlags, kJobArranger, have && v == 1);
        }
        break;
    case 554:
        if (direction == 0) {
            // The dmFields bits and the method go together: on gives the bits and method 2, off
            // clears the bits and stores method 1. There is no read branch.
            bool on = have && v == 1;
            SetBits32(record, kFields, kDmIcmBits, on);
            Put32(record, kICMMethod, on ? 2 : 1);
        }
        break;
    case 598:
        if (direction == 1) CConvData::SetValue(598, (Get16(record, kWordB) & kB598Test) ? 1 : 2);
        else SetBits16(record, kWordB, kB598, have && v == 1);
        break;
    case 802:
        // Brings the stored binding into line with the duplex field before showing it. With
        // orientation 1, duplex 3 forces value 1, and duplex 2 turns a 1 into 0; for other
        // orientations the two duplex values swap roles. This mirrors the choice in ConvertDuplex,
        // so change both together.
        if (direction == 1) {
            LONG w = Get16(record, kBinding);
            SHORT orientation = GetI16(record, kOrientation);
            SHORT duplex = GetI16(record, kDuplex);
            if (orientation == 1) {
                if (duplex == 3) w = 1;
                else if (duplex == 2 && w == 1) w = 0;
            } else {
                if (duplex == 2) w = 1;
                else if (duplex == 3 && w == 1) w = 0;
            }
            CConvData::SetValue(802, w);
        } else if (have) {
            Put16(record, kBinding, v);
        }
        break;
    case 805:
        // The bit is cleared when 805 is not listed, so a stale setting does not stay in the
        // record.
        if (direction == 0) SetBits32(record, kWordE, kE805, IsListed(805) && have && v == 1);
        break;
    case 806:
        if (direction == 1) CConvData::SetValue(806, Get16(record, kLayout));
        else if (have && Is(507, 2, mode)) Put16(record, kLayout, v);
        break;
    case 807:
    case 820: {
        // 807 and 820 share the layout detail word, and the layout tells whose it is: 3 for 807, 1
        // for 820. Without this test one would show or overwrite the other's detail.
        const WORD layout = fid == 807 ? 3 : 1;
        if (direction == 1) {
            if (Get16(record, kLayout) == layout) CConvData::SetValue(fid, Get16(record, kLayoutDetail));
        } else if (have && Is(806, layout, mode)) {
            Put16(record, kLayoutDetail, v);
        }
        break;
    }
    case 815:
        if (direction == 1) {
            WORD g = Get16(record, kWordG);
            // Two bits carry three values: 1 has both set, 2 has only kG815a, 3 has neither. The
            // read must test kG815b first, since value 1 also sets kG815a.
            CConvData::SetValue(815, (g & kG815b) ? 1 : (g & kG815a) ? 2 : 3);
        } else if (have) {
            SetBits16(record, kWordG, kG815a, v == 1 || v == 2);
            SetBits16(record, kWordG, kG815b, v == 1);
        }
        break;
    case 817:
        if (direction == 1) CConvData::SetValue(817, (Get16(record, kWordB) & kB817) ? 2 : 1);
        else SetBits16(record, kWordB, kB817, have && v == 2);
        break;
    default:
        break;
    }
    return 1;
}

// ---- Paper --------------------------------------------------------------------------------

bool CConvPageDev::MarginCorrection(LONG* dx, LONG* dy) {
    // Gives the difference between the two margin sets, adding elements 0 and 2 for dx and 1 and 3
    // for dy. Pairs of 118 + 118 against 90 + 90 give 56. The outputs are set only when the result
    // is true.
    if (logPrinter_ == nullptr || !logPrinter_->Load(core_)) return false;
    const WORD* first = logPrinter_->wMargin4mm;
    const WORD* second = logPrinter_->wMargin5mm;
    *dx = (static_cast<LONG>(second[0]) + second[2]) - (static_cast<LONG>(first[0]) + first[2]);
    *dy = (static_cast<LONG>(second[1]) + second[3]) - (static_cast<LONG>(first[1]) + first[3]);
    return true;
}

// Gives the user-defined item 256 of both paper functions its size: "c" and "D" in tenths of a
// millimetre, "I" and "F" in 600-dpi dots less the margins. A width of 2100 becomes 4961 dots, and
// margins of 118 + 118 leave 4725.
void CConvPageDev::SetUserSizeItems(LONG width, LONG length, bool an) {
    LONG printW = To600Dpi(width), printL = To600Dpi(length);
    // Clamps the dot values alone; "c" and "D" below still get the width and length the caller
    // passed.
    ClampCustomPaperSize(core_, &printW, &printL);
    if (logPrinter_ != nullptr && logPrinter_->Load(core_)) {
        const WORD* m = logPrinter_->wMargin5mm;
        printW -= static_cast<LONG>(m[0]) + m[2];
        printL -= static_cast<LONG>(m[1]) + m[3];
    }
    for (DWORD fid : {200u, 203u}) {
        if (!IsListed(fid)) continue;
        core_->SetItemAttributeInt(fid, 256, u"c", width);
        core_->SetItemAttributeInt(fid, 256, u"D", length);
        core_->SetItemAttributeInt(fid, 256, u"an", an ? 1 : 0);
        // Call type 23 updates the size but leaves the printable size of the items as it was.
        if (callType_ != 23) {
            core_->SetItemAttributeInt(fid, 256, u"I", printW);
            core_->SetItemAttributeInt(fid, 256, u"F", printL);
        }
    }
}

// Passes the "bf" attribute of an output paper on to 996, and to 995 only if 996 took it. An item
// without the attribute changes neither.
void CConvPageDev::FollowOutputPaper(DWORD item) {
    LONG bf = 0;
    if (!core_->GetItemAttributeInt(203, item, u"bf", &bf)) return;
    if (CConvData::SetValue(996, bf)) CConvData::SetValue(995, bf);
}

// Fills the paper block that starts at byte at, from the current item of fid. Missing "c", "D",
// "I" or "F" attributes count as 0.
void CConvPageDev::FillUserPaperRecord(BYTE* record, size_t at, DWORD fid, LONG code, int mode, bool second) {
    LONG c = 0, d = 0, cw = 0, m = 0, z = 0, i = 0, f = 0;
    core_->GetCurrentItemAttributeInt(fid, u"c", &c, mode);
    core_->GetCurrentItemAttributeInt(fid, u"D", &d, mode);
    bool haveCw = core_->GetCurrentItemAttributeInt(fid, u"cw", &cw, mode) != 0;
    bool haveM = core_->GetCurrentItemAttributeInt(fid, u"M", &m, mode) != 0;
    Put16(record, at + kUpCode, code);
    // Flags are only added here, so the caller must have reset the word; ConvertPaper and
    // ConvertOutputPaper store 0 or 1 in it first.
    WORD flags = Get16(record, at + kUpFlags);
    if ((haveCw && cw == 1) || (haveM && m == -1)) flags |= 0x1;
    if (second && core_->GetCurrentItemAttributeInt(fid, u"z", &z, mode) && z == 1) flags |= 0x2;
    Put16(record, at + kUpFlags, flags);
    if (!core_->GetCurrentItemAttributeInt(fid, u"I", &i, mode)) i = 0;
    if (!core_->GetCurrentItemAttributeInt(fid, u"F", &f, mode)) f = 0;
    Put16(record, at + kUpI, i);
    Put16(record, at + kUpF, f);
    Put32(record, at + kUpWidth, static_cast<DWORD>(c));
    Put32(record, at + kUpLength, static_cast<DWORD>(d));
    // The imageable area: the item's own when it has a sound one.
    LONG area[4] = {50, 50, c - 50, d - 50};
    LONG cx = 0, cy = 0, cz = 0, da = 0;
    WORD maxW = 0, maxL = 0;
    // The item's own area is in thousandths of a millimetre. It is taken only if all four edges
    // exist, the first two are at least 5000 (5 mm) and the others stay 5 mm inside the maximum
    // size: a limit of 3200 allows 315000. Otherwise the 5 mm border above stays, so 2100 by 2970
    // gives 50, 50, 2050, 2920.
    if (haveCw && cw == 1 && core_->GetCurrentItemAttributeInt(fid, u"cx", &cx, mode) &&
        core_->GetCurrentItemAttributeInt(fid, u"cy", &cy, mode) &&
        core_->GetCurrentItemAttributeInt(fid, u"cz", &cz, mode) &&
        core_->GetCurrentItemAttributeInt(fid, u"da", &da, mode) && cx > 4999 && cy > 4999 &&
        GetCustomPaperLimit(5, &maxW, &maxL, core_, 1) != 0 &&
        static_cast<int64_t>(cz) <= static_cast<int64_t>(maxW) * 100 - 5000 &&
        static_cast<int64_t>(da) <= static_cast<int64_t>(maxL) * 100 - 5000) {
        area[0] = cx / 100;
        area[1] = cy / 100;
        area[2] = cz / 100;
        area[3] = da / 100;
    }
    for (int k = 0; k < 4; ++k) Put32(record, at + kUpArea + 4 * k, static_cast<DWORD>(area[k]));
}

// Converts the paper size with its custom dimensions and, while kA503 is clear, also the output
// paper on reading. Writing fills the standard fields, the private user size and, for call type
// 21, the detailed paper block.
int CConvPageDev::ConvertPaper(BYTE* record, int direction, int mode) {
    if (direction == 1) {
        LONG code = 0;
        // Neither the record nor the source copy names a paper, so the default paper of the locale
        // may replace the current one.
        if (!GuardedField(record, kDmPaperSize, kPaperSize, &code)) {
            ApplyLocalePaper();
            return 1;
        }
        LONG width, length;
        DWORD fields = Get32(record, kFields);
        // The standard width and length count only for paper 256 with both field bits set;
        // otherwise the private user size is read, so item 256 gets a size whatever paper is
        // chosen.
        if (code == 256 && (fields & kDmPaperWidth) && (fields & kDmPaperLength)) {
            width = GetI16(record, kPaperWidth);
            length = GetI16(record, kPaperLength);
        } else {
            width = Get16(record, kUserPaperWidth);
            length = Get16(record, kUserPaperLength);
        }
        WORD maxW = 0, maxL = 0, minW = 0, minL = 0;
        if (GetCustomPaperLimit(5, &maxW, &maxL, core_, 1) != 0) {
            if (width > maxW) width = maxW;
            if (length > maxL) length = maxL;
        }
        // The minimum is applied after the maximum and so wins if the two conflict. A limit that
        // cannot be obtained is skipped.
        if (GetCustomPaperLimit(0, &minW, &minL, core_, 1) != 0) {
            if (width < minW) width = minW;
            if (length < minL) length = minL;
        }
        // Comes before the selection below, so that item 256 already has the record's size when
        // paper 256 is set.
        SetUserSizeItems(width, length, Get16(record, kUserPaperAn) != 0);
        if (callType_ == 23) {
            CConvData::SetValue(200, code);
            return 1;
        }
        SetVisibleValue(200, code);
        // With kA503 clear, the output paper is set from here and ConvertOutputPaper does nothing
        // on reading; with the bit set the roles are reversed. If "N" of the current paper has bit
        // 0x1, the item comes from the record instead of the paper code.
        if ((Get16(record, kWordA) & kA503) == 0) {
            LONG n = 0;
            DWORD item = static_cast<DWORD>(code);
            if (core_->GetCurrentItemAttributeInt(200, u"N", &n, 0) && (n & 0x1)) item = Get16(record, kOutPaperId);
            SetVisibleValue(203, static_cast<LONG>(item));
            FollowOutputPaper(item);
        }
        return 1;
    }

    // After the locale paper has been selected the rest runs with mode 0, which also makes
    // userItem below 256 instead of the chosen value.
    if (mode == 1 && ApplyLocalePaper()) mode = 0;
    LONG value = 0;
    if (!CConvData::GetValue(200, &value, mode)) return 1;
    DWORD fields = Get32(record, kFields) | kDmPaperSize;
    // Ids from 256 up are custom sizes in the Windows numbering and need the width and length bits
    // too: value 9 adds one bit, value 256 adds three.
    if (value > 255) fields |= kDmPaperLength | kDmPaperWidth;
    Put32(record, kFields, fields);
    Put16(record, kPaperSize, value);
    // Resets the flags before FillUserPaperRecord adds to them.
    Put16(record, kUserPaperRecord + kUpFlags, value == 256 ? 1 : 0);
    LONG c = 0, d = 0;
    if (core_->GetCurrentItemAttributeInt(200, u"c", &c, mode)) Put16(record, kPaperWidth, c);
    if (core_->GetCurrentItemAttributeInt(200, u"D", &d, mode)) Put16(record, kPaperLength, d);
    if (callType_ == 21) FillUserPaperRecord(record, kUserPaperRecord, 200, value, mode, false);
    DWORD userItem = mode == 1 ? static_cast<DWORD>(value) : 256u;
    LONG an = 0;
    if (core_->GetItemAttributeInt(200, userItem, u"c", &c)) Put16(record, kUserPaperWidth, c);
    if (core_->GetItemAttributeInt(200, userItem, u"D", &d)) Put16(record, kUserPaperLength, d);
    if (core_->GetItemAttributeInt(200, userItem, u"an", &an)) Put16(record, kUserPaperAn, an);
    if (callType_ == 21) {
        LONG i9 = 0, f9 = 0;
        bool haveI9 = core_->GetItemAttributeInt(200, 9, u"I", &i9) != 0;
        bool haveF9 = core_->GetItemAttributeInt(200, 9, u"F", &f9) != 0;
        if (haveI9) Put16(record, kPaper9I, i9);
        if (haveF9) Put16(record, kPaper9F, f9);
        LONG dx = 0, dy = 0;
        // When 546 is 1, the margin difference is added to the printable sizes. The values are
        // fetched again from the UI and stored over those written above, so this step has to stay
        // last. A missing attribute counts as 0, leaving just the difference.
        if (Is(546, 1) && MarginCorrection(&dx, &dy)) {
            LONG i = 0, f = 0;
            if (!core_->GetCurrentItemAttributeInt(200, u"I", &i, mode)) i = 0;
            if (!core_->GetCurrentItemAttributeInt(200, u"F", &f, mode)) f = 0;
            Put16(record, kUserPaperRecord + kUpI, i + dx);
            Put16(record, kUserPaperRecord + kUpF, f + dy);
            Put16(record, kPaper9I, (haveI9 ? i9 : 0) + dx);
            Put16(record, kPaper9F, (haveF9 ? f9 : 0) + dy);
        }
    }
    return 1;
}

int CConvPageDev::ConvertOutputPaper(BYTE* record, int direction, int mode) {
    if (direction == 1) {
        // With kA503 clear, ConvertPaper has charge of the output paper on reading.
        if ((Get16(record, kWordA) & kA503) == 0) return 1;
        DWORD item = Get16(record, kOutPaperId);
        SetVisibleValue(203, static_cast<LONG>(item));
        FollowOutputPaper(item);
        return 1;
    }
    if (mode == 1 && ApplyLocalePaper()) mode = 0;
    LONG value = 0;
    if (!CConvData::GetValue(203, &value, mode)) return 1;
    Put16(record, kOutPaperRecord + kUpFlags, value == 256 ? 1 : 0);
    Put16(record, kOutPaperId, value);
    LONG c = 0, d = 0, an = 0;
    if (core_->GetCurrentItemAttributeInt(203, u"c", &c, mode)) Put16(record, kOutPaperWidth, c);
    if (core_->GetCurrentItemAttributeInt(203, u"D", &d, mode)) Put16(record, kOutPaperLength, d);
    if (core_->GetCurrentItemAttributeInt(203, u"an", &an, mode)) Put16(record, kOutPaperAn, an);
    if (callType_ == 21) {
        FillUserPaperRecord(record, kOutPaperRecord, 203, value, mode, true);
        LONG dx = 0, dy = 0;
        if (Is(546, 1) && MarginCorrection(&dx, &dy)) {
            // Adds to what FillUserPaperRecord has just stored, so it must follow that call and
            // run once. The signed read does no harm to large values: 40000 reads as -25536, and
            // adding 56 stores 40056 again.
            Put16(record, kOutPaperRecord + kUpI, GetI16(record, kOutPaperRecord + kUpI) + dx);
            Put16(record, kOutPaperRecord + kUpF, GetI16(record, kOutPaperRecord + kUpF) + dy);
        }
    }
    return 1;
}

int CConvPageDev::ConvertSource(BYTE* record, int direction, int mode) {
    if (direction == 1) {
        LONG source = 0;
        if (!GuardedField(record, kDmDefaultSource, kDefaultSource, &source)) return 1;
        LONG value = source;
        // Where 989 is listed, its items translate the stored source: the first item whose "df"
        // equals it supplies "dg" as the UI value. Without a match, or without "dg", the stored
        // number is used. Writing does not translate back.
        if (IsListed(989)) {
            std::vector<DWORD> ids;
            core_->GetItemIds(989, ids);
            for (DWORD iid : ids) {
                LONG df = 0;
                if (!core_->GetItemAttributeInt(989, iid, u"df", &df) || df != source) continue;
                LONG dg = 0;
                if (core_->GetItemAttributeInt(989, iid, u"dg", &dg)) value = dg;
                break;
            }
        }
        CConvData::SetValue(201, value);
        return 1;
    }
    // As in ConvertStandardField, the bit is set whether or not a value follows.
    Put32(record, kFields, Get32(record, kFields) | kDmDefaultSource);
    LONG v = 0;
    if (CConvData::GetValue(201, &v, mode)) Put16(record, kDefaultSource, v);
    return 1;
}

int CConvPageDev::ConvertMedia(BYTE* record, int direction, int mode) {
    if (direction == 1) {
        CConvData::SetValue(202, GetI16(record, kFn202));
        return 1;
    }
    LONG v = 0;
    if (!CConvData::GetValue(202, &v, mode)) return 1;
    Put16(record, kFn202, v);
    LONG p = 0, q = 0;
    // The two attributes are stored as a pair; if they cannot be fetched, both words keep their
    // old content.
    if (GetAttributes(202, u"P", &p, u"Q", &q, mode)) {
        Put16(record, kMediaP, p);
        Put16(record, kMediaQ, q);
    }
    return 1;
}

int CConvPageDev::Convert214(BYTE* record, int direction, int mode) {
    const size_t at[3] = {kArrayA + 12, kArrayB + 12, kArrayC + 12};
    const WCHAR* names[3] = {u"av", u"aw", u"ax"};
    if (direction == 1) {
        LONG want[3] = {GetI16(record, at[0]), GetI16(record, at[1]), GetI16(record, at[2])};
        if (!IsListed(214)) return 1;
        std::vector<DWORD> ids;
        core_->GetItemIds(214, ids);
        // Looks for the first item whose three attributes equal the three stored words. An item
        // that lacks one of them does not match.
        for (DWORD iid : ids) {
            bool match = true;
            for (int k = 0; k < 3 && match; ++k) {
                LONG v = 0;
                match = core_->GetItemAttributeInt(214, iid, names[k], &v) && v == want[k];
            }
            if (match) {
                SelectItem(214, iid);
                return 1;
            }
        }
        // No item fits all three words, so the first word is tried as the value itself.
        CConvData::SetValue(214, want[0]);
        return 1;
    }
    LONG v = 0;
    if (!CConvData::GetValue(214, &v, mode)) return 1;
    for (int k = 0; k < 3; ++k) {
        LONG a = 0;
        // A missing attribute leaves its word in the record unchanged.
        if (core_->GetItemAttributeInt(214, static_cast<DWORD>(v), names[k], &a)) Put16(record, at[k], a);
    }
    return 1;
}

int CConvPageDev::Convert216(BYTE* record, int direction, int mode) {
    if (direction == 1) {
        CConvData::SetValue(216, GetI16(record, kFn216));
        return 1;
    }
    LONG v = 0;
    if (!CConvData::GetValue(216, &v, mode)) return 1;
    Put16(record, kFn216, v);
    // The value's three attributes go to the place right after the words Convert214 uses, at byte
    // 14 of each array instead of 12.
    const size_t at[3] = {kArrayA + 14, kArrayB + 14, kArrayC + 14};
    const WCHAR* names[3] = {u"as", u"at", u"au"};
    for (int k = 0; k < 3; ++k) {
        LONG a = 0;
        if (core_->GetItemAttributeInt(216, static_cast<DWORD>(v), names[k], &a)) Put16(record, at[k], a);
    }
    return 1;
}

int CConvPageDev::Convert219(BYTE* record, int direction, int mode) {
    if (direction == 1) {
        bool c = (Get16(record, kWordC) & kC219) != 0;
        bool e = (Get32(record, kWordE) & kE219) != 0;
        // Two bits in separate words form one value: both give 2, one gives 1, none gives 0.
        // Writing 1 sets kE219 alone, so a record with only kC219 set still reads as 1 but is
        // stored in the other form. Values above 2 or below 0 change nothing.
        CConvData::SetValue(219, c && e ? 2 : (c || e) ? 1 : 0);
        return 1;
    }
    LONG v = 0;
    if (!CConvData::GetValue(219, &v, mode)) return 1;
    if (v == 0) {
        SetBits16(record, kWordC, kC219, false);
        SetBits32(record, kWordE, kE219, false);
    } else if (v == 1) {
        SetBits16(record, kWordC, kC219, false);
        SetBits32(record, kWordE, kE219, true);
    } else if (v == 2) {
        SetBits16(record, kWordC, kC219, true);
        SetBits32(record, kWordE, kE219, true);
    }
    return 1;
}

int CConvPageDev::Convert220(BYTE* record, int direction, int mode) {
    if (direction == 1) {
        WORD state = Get16(record, kState220);
        // State 0 reads as 0, state 2 with a zero third word as 2, and any other combination as 1.
        // The write branch produces matching triples: 0,0,0 for 0, 2,2,1 for 1 and 2,2,0 for 2.
        CConvData::SetValue(220, state == 0 ? 0 : (state == 2 && Get16(record, kState220c) == 0) ? 2 : 1);
        return 1;
    }
    LONG v = 0;
    if (!CConvData::GetValue(220, &v, mode)) return 1;
    Put16(record, kMode220, 30);
    if (v != 0) {
        Put16(record, kState220, 2);
        Put16(record, kState220b, 2);
        Put16(record, kState220c, v == 2 ? 0 : 1);
    } else {
        Put16(record, kState220, 0);
        Put16(record, kState220b, 0);
        Put16(record, kState220c, 0);
        // Must follow the general 30 stored above, which it replaces when 220 is 0 and 804 is 1.
        if (Is(804, 1, mode)) Put16(record, kMode220, 21);
    }
    SetBits16(record, kWordC, kC220, true);
    return 1;
}

int CConvPageDev::Convert226(BYTE* record, int direction, int mode) {
    if (direction == 1) {
        CConvData::SetValue(226, Get16(record, kFn226));
        return 1;
    }
    LONG v = 0;
    if (!CConvData::GetValue(226, &v, mode)) return 1;
    Put16(record, kFn226, v);
    const WCHAR* names[2] = {u"dk", u"dl"};
    const WORD bits[2] = {kCDk, kCDl};
    for (int k = 0; k < 2; ++k) {
        WCHAR text[33] = {};
        // If the attribute cannot be read, its bit keeps the state it had.
        if (!core_->GetItemAttribute(226, static_cast<DWORD>(v), names[k], text, 33)) continue;
        text[32] = 0;
        // The bit is set only for the exact text "l"; a longer text that starts with it clears the
        // bit.
        SetBits16(record, kWordC, bits[k], text[0] == u'l' && text[1] == 0);
    }
    return 1;
}

// The same functions live in different places depending on the printer language: Japanese uses one
// group of fields, the others another. For other languages 230 and 231 have no place at all and
// are skipped.
int CConvPageDev::ConvertLanguageDependent(DWORD fid, BYTE* record, int direction, int mode) {
    if (logPrinter_ == nullptr) return 0;
    const bool japanese = IsJapanese();
    LONG v = 0;
    switch (fid) {
    case 511:
        if (direction == 1) {
            bool on = japanese ? Get16(record, kJapaneseSource) != 0 : (Get32(record, kSrcWord0) & 0x1) != 0;
            CConvData::SetValue(511, on ? 1 : 2);
        } else if (CConvData::GetValue(511, &v, mode)) {
            // For Japanese this stores just 1 or 0 in a word that 822 also uses for its item. On
            // writing, 511 therefore has to come before 822, or the item would be replaced by 1.
            if (japanese) Put16(record, kJapaneseSource, v != 2 ? 1 : 0);
            else SetBits32(record, kSrcWord0, 0x1, v == 1);
        }
        return 1;
    case 822:
        if (direction == 1) {
            if (japanese) {
                LONG w = Get16(record, kJapaneseSource);
                DWORD selected = 0;
                // A zero word means that 511 is off, so it names no item; the one already selected
                // in the UI is kept where there is one.
                if (w == 0 && core_->GetSelectedItemId(822, &selected)) w = static_cast<LONG>(selected);
                CConvData::SetValue(822, w);
            } else {
                CConvData::SetValue(822, Get16(record, kSrcFn822));
            }
        } else if (CConvData::GetValue(822, &v, mode)) {
            // Written for Japanese only while 511 is 1, since a nonzero item in the shared word
            // would switch 511 on when read back.
            if (!japanese) Put16(record, kSrcFn822, v);
            else if (Is(511, 1)) Put16(record, kJapaneseSource, v);
        }
        return 1;
    case 230:
        if (!japanese) return 1;
        if (direction == 1) {
            DWORD id = Get32(record, kJapaneseFn230);
            if (id == 0) return 1;
            // The stored id may not be among the listed items, so it is added before it is
            // selected. An unlisted 230 or a refused item is reported as failure.
            if (!IsListed(230) || !core_->AddNewItem(230, id, u"", 1, 0)) return 0;
            SelectItem(230, id);
        } else if (Is(511, 1) && CConvData::GetValue(230, &v, mode)) {
            Put32(record, kJapaneseFn230, static_cast<DWORD>(v));
        }
        return 1;
    case 231:
        if (!japanese) return 1;
        if (direction == 1) {
            SelectItemByAttributes(231, u"ae", GetI16(record, kJapaneseAe231), nullptr, 0);
        } else if (Is(511, 1)) {
            LONG ae = 0;
            if (core_->GetCurrentItemAttributeInt(231, u"ae", &ae, mode)) Put16(record, kJapaneseAe231, ae);
        }
        return 1;
    default:
        return 1;
    }
}

int CConvPageDev::ConvertZoom(BYTE* record, int direction, int mode) {
    if (direction == 1) {
        LONG zoom = Get16(record, kZoom);
        // With kA504 clear and both papers and 306 listed, the zoom is computed from the core
        // rather than taken from the record, so the papers need to be converted before it. A
        // result of 0 means the stored zoom stands.
        if ((Get16(record, kWordA) & kA504) == 0 && IsListed(200) && IsListed(203) && IsListed(306)) {
            LONG computed = ComputeZoomLimit(core_);
            if (computed != 0) zoom = computed;
        }
        CConvData::SetValue(306, zoom);
        return 1;
    }
    LONG v = 0;
    if (!CConvData::GetValue(306, &v, mode)) return 1;
    Put16(record, kZoom, v);
    Put16(record, kZoomCopy, v);
    return 1;
}

int CConvPageDev::ConvertResolution(DWORD fid, BYTE* record, int direction, int mode) {
    if (direction == 1) {
        if (fid == 400) CConvData::SetValue(400, Get16(record, kResolution));
        else CConvData::SetValue(419, static_cast<LONG>(FindItemByDevmodeValue(419, Get16(record, kRes419H))));
        return 1;
    }
    LONG v = 0, h = 0, vv = 0;
    if (fid == 400) {
        if (!CConvData::GetValue(400, &v, mode) || !GetAttributes(400, u"H", &h, u"V", &vv, mode)) return 1;
        Put16(record, kResolution, v);
        // Value 804 decides who owns the common resolution words: 0 for 400, 1 for 419. The other
        // function stores its own words and stops, so the two may be written in either order.
        if (!Is(804, 0, mode)) return 1;
    } else {
        if (!GetAttributes(419, u"H", &h, u"V", &vv, mode)) return 1;
        Put16(record, kRes419H, h);
        Put16(record, kRes419V, vv);
        if (!Is(804, 1, mode)) return 1;
    }
    Put16(record, kResH, h);
    Put16(record, kResV, vv);
    // With 599 set to 1 the numbers also go into the standard fields, horizontal as print quality
    // and vertical as Y resolution, where code that knows only the public DEVMODE can read them.
    if (Is(599, 1, mode)) {
        Put32(record, kFields, Get32(record, kFields) | kDmPrintQuality);
        Put16(record, kPrintQuality, h);
        Put16(record, kYResolution, vv);
    }
    return 1;
}

int CConvPageDev::ConvertDuplex(BYTE* record, int direction, int mode) {
    // In this combination duplex is not available: a write clears the private flag and the
    // dmFields bit and stores 1, one-sided. A read leaves the UI alone.
    if (Is(534, 2) && Is(587, 1)) {
        if (direction == 0) {
            SetBits16(record, kWordA, kADuplex, false);
            SetBits32(record, kFields, kDmDuplex, false);
            Put16(record, kDuplex, 1);
        }
        return 1;
    }
    if (direction == 1) {
        LONG d = 0;
        if (!GuardedField(record, kDmDuplex, kDuplex, &d)) return 1;
        // The standard field has 1 for one-sided, while 501 uses 2 for off, hence the swap. 911,
        // where listed, receives the field value unchanged.
        CConvData::SetValue(501, d == 1 ? 2 : 1);
        if (IsListed(911)) CConvData::SetValue(911, d);
        return 1;
    }
    Put32(record, kFields, Get32(record, kFields) | kDmDuplex);
    LONG v = 0;
    // 911 carries the field value itself, so the choice from orientation and binding below is
    // skipped.
    if (duplexFrom911_ && CConvData::GetValue(911, &v, mode)) {
        Put16(record, kDuplex, v);
        SetBits16(record, kWordA, kADuplex, v != 1);
        return 1;
    }
    if (!CConvData::GetValue(501, &v, mode)) return 1;
    LONG duplex = 1;
    // If 802 is listed, the result is 3 when 800 and 802 are both 1 or both not 1, and 2 when just
    // one of them is 1. Without 802 it is 2. The short rule for 802 undoes this on reading.
    if (v == 1) duplex = IsListed(802) && (Is(800, 1, mode) == Is(802, 1, mode)) ? 3 : 2;
    Put16(record, kDuplex, duplex);
    SetBits16(record, kWordA, kADuplex, v == 1);
    return 1;
}

int CConvPageDev::ConvertCollate(BYTE* record, int direction, int mode) {
    if (direction == 1) {
        if (Is(532, 1) && Is(517, 1) && !core_->IsFunctionEnabledByRules(502)) return 1;
        if (Is(516, 1) && Is(591, 1)) return 1;
        // The flag in the record, not the UI value of 527, decides which place to trust: the
        // standard collate field or the private bit.
        bool on = (Get32(record, kWordF) & kF527) ? (Get16(record, kCollate) & 0x1) != 0
                                                  : (Get32(record, kWordD) & kDCollate) != 0;
        CConvData::SetValue(502, on ? 1 : 2);
        return 1;
    }
    const bool on = Is(502, 1, mode);
    if (Is(527, 1, mode)) {
        Put32(record, kFields, Get32(record, kFields) | kDmCollate);
        Put16(record, kCollate, on ? 1 : 0);
    }
    // The private bit is written in either case, so a read without kF527 finds the right state.
    SetBits32(record, kWordD, kDCollate, on);
    return 1;
}

// 535 and 536 follow the same rule with different partners: 535 uses 516 and 238, 536 uses 515 and
// 239.
int CConvPageDev::ConvertStampCompanion(DWORD fid, BYTE* record, int direction, int mode) {
    const DWORD first = fid == 535 ? 516 : 515;
    const DWORD second = fid == 535 ? 238 : 239;
    if (direction == 1) {
        // While the first partner is 1, the state comes from the second one's UI value, not from
        // the record: nonzero gives 1, zero gives 2. That value must therefore be in the UI
        // already.
        if (Is(first, 1)) {
            if (!IsListed(second)) return 1;
            LONG v = 0;
            if (!CConvData::GetValue(second, &v, 0)) return 0;
            CConvData::SetValue(fid, v != 0 ? 1 : 2);
            return 1;
        }
        bool on = fid == 535 ? (Get16(record, kWordA) & kA535) != 0 : (Get32(record, kJobFlags) & kJob536) != 0;
        CConvData::SetValue(fid, on ? 1 : 2);
        return 1;
    }
    const bool on = Is(fid, 1, mode);
    if (fid == 535) {
        // 535 is kept in two words. Reading looks at kWordA alone, so the two must be written
        // together.
        SetBits32(record, kWordE, kE535, on);
        SetBits16(record, kWordA, kA535, on);
    } else {
        SetBits32(record, kJobFlags, kJob536, on);
    }
    return 1;
}

int CConvPageDev::ConvertJobText(DWORD fid, BYTE* record, int direction, int mode) {
    // In this combination the job texts are neither shown nor stored.
    if (Is(518, 1) && Is(533, 2)) return 1;
    const size_t at = fid == 600 ? kJobUserId : fid == 601 ? kJobName : kJobPassword;
    const size_t size = fid == 602 ? kJobPasswordSize : kJobUserIdSize;
    if (direction == 1) {
        // The field need not be terminated: read it only to its own end.
        char text[kJobUserIdSize + 1] = {};
        // The buffer is one byte longer than the largest field and starts as zeros, so the copy is
        // terminated even when the field is full.
        std::memcpy(text, record + at, size);
        WCHAR wide[128] = {};
        ToWide(text, wide);
        CConvData::SetText(fid, wide);
        return 1;
    }
    std::u16string text;
    if (!CConvData::GetText(fid, &text, mode)) return 1;
    if (text.size() > 127) text.resize(127);
    // A text that fits the field with its terminator is stored: the password
    // of up to 7 characters and the names of up to 15 that the password
    // dialog hands out and the spooler hook frames. (Asking for a spare byte
    // beyond the terminator dropped exactly those texts, and a confidential
    // job went out without them.)
    char field[kJobUserIdSize + 1] = {};
    ToNarrow(field, static_cast<int>(size) + 1, text.c_str(), static_cast<int>(text.size()));
    std::memset(record + at, 0, size);
    // Exactly size bytes go into the record; the extra byte of the buffer stays behind.
    std::memcpy(record + at, field, size);
    return 1;
}

// Writing stores the value as it is. Reading may replace it by 0 when the colour mode or the
// resolution does not suit it.
int CConvPageDev::Convert1000(BYTE* record, int direction, int mode) {
    if (direction == 0) {
        LONG v = 0;
        if (CConvData::GetValue(1000, &v, mode)) Put16(record, kFn1000, v);
        return 1;
    }
    const LONG v = Get16(record, kFn1000);
    LONG color = 0;
    bool mono;
    // The standard colour field decides when its bit is set, 1 being monochrome. Otherwise 801 in
    // the UI is asked, and monochrome is assumed if that has no value.
    if (GuardedField(record, kDmColor, kColor, &color)) {
        mono = color == 1;
    } else {
        LONG c = 0;
        mono = !CConvData::GetValue(801, &c, 0) || c == 1;
    }
    // A stored item that is visible in the UI is kept even in monochrome.
    if (mono && core_->IsItemVisible(1000, static_cast<DWORD>(v), 0, 0)) mono = false;
    if (Get32(record, kWordF) & kF599) {
        LONG resolution = 0;
        // Without a resolution in the record or the source copy, the read ends here and 1000 stays
        // unchanged in the UI.
        if (!GuardedField(record, kDmPrintQuality, kPrintQuality, &resolution)) return 1;
        const bool use419 = Get16(record, kFn804) == 1;
        const DWORD fn = use419 ? 419 : 400;
        DWORD item = FindItemByDevmodeValue(fn, resolution);
        DWORD current = 0;
        // Compares the current resolution item with the one the record asks for; if they differ,
        // the stored value is dropped. This has to come before 400 is set below, which would
        // change the current item being compared.
        if (!mono && (!core_->GetCurrentItemId(fn, &current) || current != item)) mono = true;
        DWORD item400 = FindItemByDevmodeValue(400, resolution);
        CConvData::SetValue(400, static_cast<LONG>(item400));
        if (use419) CConvData::SetValue(419, static_cast<LONG>(item400));
    }
    CConvData::SetValue(1000, mono ? 0 : v);
    return 1;
}
