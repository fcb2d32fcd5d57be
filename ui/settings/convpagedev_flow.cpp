// CConvPageDev: the three main operations (Initialize, SetDEVMODEtoUICore,
// GetDEVMODE) with the choice of the source DEVMODE by call type, the
// conversion orders, the stamps, the spooler's forms, the favourites, the
// paper-source detail block and the read-back.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "common/audf.h"
#include "platform/spool/spool.h"
#include "ui/core/convunit.h"
#include "ui/core/modelimage.h"
#include "ui/core/uicore.h"
#include "ui/core/uicore2.h"
#include "ui/core/corequestions.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/traceservices.h"
#include "ui/settings/convpagedev.h"
#include "ui/settings/formmerge.h"
#include "ui/settings/spoolerforms.h"
#include "ui/settings/stamprecord.h"

namespace le = zv::le;
using namespace DriverDevmode;

namespace {

constexpr WORD kJapaneseLanguage = 1041;

// The image is read and written through these helpers at byte offsets. The 16-bit write keeps the
// low word, so a negative number survives as two's complement and comes back intact through
// le::geti16, while Read16 would return it as a large positive one.
WORD Read16(const BYTE* r, size_t o) { return le::get16(r, o); }
DWORD Read32(const BYTE* r, size_t o) { return le::get32(r, o); }
void Write16(BYTE* r, size_t o, LONG v) { le::put16(r, o, static_cast<WORD>(v)); }
void Write32(BYTE* r, size_t o, DWORD v) { le::put32(r, o, v); }
// ORs the bit in, so job flags set earlier stay; nothing here clears a flag.
void SetJobFlag(BYTE* r, DWORD bit) { Write32(r, kJobFlags, Read32(r, kJobFlags) | bit); }

// At 600 dpi an inch, 254 tenths of a millimetre, is 600 dots; a length of 2540 therefore becomes
// 6000.
LONG TenthsTo600Dpi(LONG tenths) { return UserIF::CConvUnit(600).TenthsMmToDots(tenths); }

// A wide text of at most chars characters (with its zero) into the record.
void PutWide(BYTE* r, size_t at, const WCHAR* text, size_t chars) {
    // The whole field is cleared first, so a shorter text leaves no remains of a longer one and
    // the closing zero is already there. With chars 26 at most 25 characters are copied.
    std::memset(r + at, 0, chars * 2);
    for (size_t i = 0; i + 1 < chars && text[i] != 0; ++i) le::put16(r, at + 2 * i, text[i]);
}

}  // namespace

void CConvPageDev::Trace(const char* line) {
    // A converter lives as long as its manager (a whole property sheet) and
    // converts at every change; the lines of its latest calls are kept, the
    // log file has them all.
    if (trace_.size() >= kTraceLinesKept) trace_.erase(trace_.begin());
    trace_.emplace_back(line);
    WriteTraceLog(line, nullptr);
}

// ---- Initialize -------------------------------------------------------------------------------

int CConvPageDev::Initialize(HANDLE printer, const BYTE* caller, const ConvPageDevSource& source,
                             UIProc::CLogPrinter* logPrinter, int formsFlag, const BYTE* deviceProperties) {
    // An exception anywhere below, such as a failed allocation, becomes the result 0; members
    // assigned before it keep their new values.
    try {
        source_ = source;
        logPrinter_ = logPrinter;
        // Null keeps the record of an earlier call; passing it on to SetDeviceProperties would
        // drop that record.
        if (deviceProperties != nullptr) SetDeviceProperties(deviceProperties);
        callType_ = source.callType;
        ini_ = source.ini;
        printer_ = printer;
        formsFlag_ = formsFlag;
        skip_ = false;

        // Gives the image a valid header over zeroed fields, which is what remains when no source
        // DEVMODE is copied in below.
        image_.fill(0);
        SetDevmodeHeader();

        const BYTE* stored = source.storedDevmode;
        const BYTE* src = caller;
        // Without a caller's DEVMODE, call types 20, 24 and 26 ignore the stored one: they run on
        // defaults and mark the image as not initialised. The other types fall back to the copy of
        // the stored DEVMODE, and to defaults when there is none.
        if (src == nullptr) {
            if (callType_ == 20 || callType_ == 24 || callType_ == 26) {
                useDefaults_ = true;
                SetJobFlag(image_.data(), kJobNotInitialised);
            } else {
                if (callType_ == 23) functionList_ = true;
                if (stored != nullptr) SetSourceCopy(stored);
                src = sourceCopy_;
                if (src == nullptr) useDefaults_ = true;
            }
        }
        DumpDevmodeToTrace(caller != nullptr ? caller : sourceCopy_, nullptr, callType_, 0);

        // Decides what the image starts from. A valid source goes by its job flags, and the
        // function-list flag is tested first, so it wins when the not-initialised flag is set too.
        // An invalid source is only noted here, because migrating it may need a core, which
        // arrives with SetDEVMODEtoUICore.
        if (src != nullptr) {
            if (IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(src))) {
                const DWORD flags = Read32(src, kJobFlags);
                if (flags & kJobFunctionList) {
                    functionList_ = true;
                    std::memcpy(image_.data(), src, kSize);
                    // The copy has just overwritten the header, so it must be applied again after
                    // the memcpy; the same holds for the two branches below.
                    SetDevmodeHeader();
                } else if (!(flags & kJobNotInitialised)) {
                    std::memcpy(image_.data(), src, kSize);
                    SetDevmodeHeader();
                    // The image now comes from the caller; the stored DEVMODE is kept beside it
                    // because GuardedField falls back on it for fields whose dmFields bit the
                    // record lacks.
                    if (sourceCopy_ == nullptr && stored != nullptr) SetSourceCopy(stored);
                } else if (caller != nullptr) {
                    // A caller's DEVMODE marked as not initialised is still used, but only through
                    // the functions listed by 999. The flag set in the image lets a later call
                    // that receives this DEVMODE take the same way.
                    functionList_ = true;
                    std::memcpy(image_.data(), caller, kSize);
                    SetDevmodeHeader();
                    SetJobFlag(image_.data(), kJobFunctionList);
                } else {
                    // Here the source is the stored copy itself and it was never initialised, so
                    // its content is not taken over: the image keeps its zeroed fields and the
                    // core its defaults.
                    SetJobFlag(image_.data(), kJobNotInitialised);
                    useDefaults_ = true;
                }
            } else {
                // Also reached with a null caller when the stored copy is the invalid one.
                // Dropping that copy leaves src pointing at released data, so src must not be read
                // after this block.
                invalidCaller_ = true;
                if (sourceCopy_ == nullptr && stored != nullptr) SetSourceCopy(stored);
                // A damaged stored DEVMODE is dropped.
                if (sourceCopy_ != nullptr && !IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(sourceCopy_)))
                    SetSourceCopy(nullptr);
            }
        }

        // The stored flag is looked up by printer and driver name, so both are needed. When it is
        // set, defaults win even over a valid DEVMODE already copied into the image.
        if (!source.printerName.empty() && !source.driverName.empty()) {
            DDI::CIFAUDF store;
            if (store.ReadConfigUpdateFlag(source.printerName.c_str(), source.driverName.c_str(),
                                           DDI::kConfigFlagDocumentSettings))
                useDefaults_ = true;
        }

        // Only call type 23 with both the function list and the defaults in force does with the
        // standard-field rows alone; every other combination fills the four lookups.
        FillLookups(!(callType_ == 23 && functionList_ && useDefaults_));
        return 1;
    } catch (...) {
        return 0;
    }
}

// ---- SetDEVMODEtoUICore ------------------------------------------------------------------------

int CConvPageDev::SetDEVMODEtoUICore(const BYTE* caller, UICore::IUICore* core) {
    Trace("CConvPageDev::SetDEVMODEtoUICore START");
    if (core == nullptr) return 0;
    SetUICore(core);
    BYTE* image = image_.data();

    // Runs before the conversion so that a paper code belonging to a spooler's form has its item
    // in the list when the paper is selected. A failed merge does not stop the call.
    if (formsFlag_) MergeForms(le::geti16(image, kPaperSize));

    // Builds a base image for a caller's DEVMODE that is not this driver's: the stored copy when
    // there is one, else the core's current values for the functions listed by 999. MigrateDevmode
    // then lays what it understands over that base, so the order matters.
    if (invalidCaller_) {
        if (sourceCopy_ != nullptr) {
            std::memcpy(image, sourceCopy_, kSize);
        } else {
            if (caller == nullptr) useDefaults_ = true;
            ConvertFunctionList(0);
        }
        if (caller != nullptr && MigrateDevmode(image, caller)) {
            if ((callType_ == 23 || callType_ == 25) && functionList_) SetJobFlag(image, kJobFunctionList);
            // For call type 25 the migrated image is itself the result: the core is not loaded
            // from it, and GetDEVMODE hands the image out unchanged.
            if (callType_ == 25) skip_ = true;
        } else {
            // Nothing could be migrated, so the core keeps the values it has instead of being
            // loaded from the base image.
            useDefaults_ = true;
        }
    }

    if (skip_) {
        Trace("CConvPageDev::SetDEVMODEtoUICore END(SkipValidate)");
        return 1;
    }

    // Must come before the conversion: it reads the current item of 201 from the core and writes
    // it into the image, while the conversion below works from the image to the core.
    const bool detail = callType_ == 21 && FillSourceDetail() != 0;

    int result = 1;
    // Defaults take precedence over the function list and leave the core as it is. The list
    // converts just what 999 names. With neither, a null caller ends the call before the stamps
    // and the paper follow-up, and a given one has every function converted.
    if (useDefaults_) {
        result = 1;
    } else if (functionList_) {
        result = ConvertFunctionList(1);
    } else if (caller == nullptr) {
        Trace("CConvPageDev::SetDEVMODEtoUICore END(NULL)");
        return 1;
    } else {
        ConvertAllToUICore();
        result = 1;
    }

    // Stamps come after the functions because ConvertStamp asks the core for the current values of
    // 516 and 515 and the items of 238 and 239.
    ConvertStamp(210, 1, 0);
    ConvertStamp(211, 1, 0);

    // The detail block was written by FillSourceDetail, and the defaults branch converts nothing
    // while the list branch may not name these functions, so they are brought into the core
    // explicitly.
    if (detail)
        for (DWORD fid : {511u, 822u, 242u, 827u, 828u, 698u, 632u, 622u}) ConvertFunction(fid, image, 1, 0);

    // The paper follow-up: the paper now current lies beyond the custom
    // limits ("N" with bit 0).
    WCHAR n[32] = {};
    // "N" is a text such as the "0x1" that AddFormItem writes for a form beyond the maximum, hence
    // base 0 in strtoul. Characters outside ASCII become a question mark, which ends the number.
    // The flag is only ever set here; ClearPaperFollowUp resets it.
    if (core_->GetCurrentItemAttribute(200, u"N", n, 32)) {
        std::string text;
        for (const WCHAR* p = n; *p; ++p) text += static_cast<char>(*p < 0x80 ? *p : '?');
        if (std::strtoul(text.c_str(), nullptr, 0) & 1u) paperFollowUp_ = true;
    }

    Trace("CConvPageDev::SetDEVMODEtoUICore END");
    return result != 0 ? 1 : 0;
}

// ---- GetDEVMODE ---------------------------------------------------------------------------------

int CConvPageDev::GetDEVMODE(BYTE* out, UICore::IUICore* core, int mode) {
    Trace("CConvPageDev::GetDEVMODE START");
    // Tested before the null checks, since the finished image needs no core.
    if (skip_) {
        if (out != nullptr) std::memcpy(out, image_.data(), kSize);
        Trace("CConvPageDev::GetDEVMODE END(SkipValidate)");
        return 1;
    }
    if (core == nullptr || out == nullptr) return 0;
    SetUICore(core);
    BYTE* image = image_.data();

    int result = 1;
    // Call type 23 writes only the functions listed by 999 and always from the current items: mode
    // has no part in that conversion, though the stamps below still receive it.
    if (callType_ == 23) result = ConvertFunctionList(0);
    else ConvertAllToDevmode(mode);

    ConvertStamp(210, 0, mode);
    ConvertStamp(211, 0, mode);

    // Runs after the conversion so that it replaces the favourite number written there. As 101 is
    // not above 999, a changed core also keeps ApplyFavorite from running, whereas an unchanged
    // one with number 1000 or more takes the stored favourite.
    if (core_->GetChangeMark() && IsListed(912)) Write16(image, kFavorite, 101);
    if (le::geti16(image, kFavorite) > 999) ApplyFavorite();
    // Last step before the copy: it reads the stamp record and paper fields that the stamps and
    // the favourite may just have changed.
    ReadBack();

    // The image is handed out even when a listed function failed; the result then tells the caller
    // with 0.
    std::memcpy(out, image, kSize);
    DumpDevmodeToTrace(out, nullptr, callType_, 1);
    Trace("CConvPageDev::GetDEVMODE END");
    return result != 0 ? 1 : 0;
}

// ---- Conversion orders ----------------------------------------------------------------------------

void CConvPageDev::ConvertAllToUICore() {
    std::vector<DWORD> priority, ids;
    core_->GetPriorityFunctionIds(priority);
    core_->GetFunctionIds(ids);
    std::set<DWORD> done;
    // The priority list is walked from its end, so for ids 5, 7, 9 the order is 9, 7, 5 and the
    // first entry is converted last. The remaining functions follow in ascending id order, without
    // those already done. A converter that fails does not stop the others.
    for (auto it = priority.rbegin(); it != priority.rend(); ++it) {
        ConvertFunction(*it, image_.data(), 1, 0);
        done.insert(*it);
    }
    std::set<DWORD> sorted(ids.begin(), ids.end());
    for (DWORD fid : sorted)
        if (!done.count(fid)) ConvertFunction(fid, image_.data(), 1, 0);
}

void CConvPageDev::ConvertAllToDevmode(int mode) {
    // For call type 21 the visible items of 991 are selected in list order before any function is
    // written, so that the conversion below sees the resulting selection.
    if (callType_ == 21 && IsListed(991)) {
        std::vector<DWORD> items;
        core_->GetItemIds(991, items);
        for (DWORD iid : items)
            if (core_->IsItemVisible(991, iid, 0, 0)) SelectItem(991, iid);
    }
    std::vector<DWORD> ids;
    core_->GetFunctionIds(ids);
    // The set drops duplicate ids and fixes an ascending order, so where two converters write the
    // same field, the one with the higher id prevails.
    std::set<DWORD> sorted(ids.begin(), ids.end());
    for (DWORD fid : sorted) ConvertFunction(fid, image_.data(), 0, mode);
}

int CConvPageDev::ConvertFunctionList(int direction) {
    // The item ids of function 999 are themselves the ids of the functions to convert. A model
    // without 999 counts as success with nothing converted.
    if (core_ == nullptr || !IsListed(999)) return 1;
    std::vector<DWORD> items;
    core_->GetItemIds(999, items);
    int result = 1;
    // A failure is remembered but the rest of the list is still converted, so a result of 0 can
    // come with a partly converted image or core.
    for (DWORD fid : items)
        if (!ConvertFunction(fid, image_.data(), direction, 0)) result = 0;
    return result;
}

// ---- Stamps -------------------------------------------------------------------------------------------

bool CConvPageDev::StampAppliesNot(DWORD fid) {
    // True when the stamp is not to be used: a value cannot be read, the stamp is 0, or colour
    // (801) and kind do not fit. Stamp 210 needs kind 0 with colour 2 and another kind otherwise;
    // 211 does the same with kind 3. Example: 210 with colour 2 and kind 1 gives true. It reads
    // the current values, whatever mode ConvertStamp was given.
    const DWORD kindFn = fid == 210 ? 213 : 811;
    LONG colour = 0, kind = 0, stamp = 0;
    if (!CConvData::GetValue(801, &colour, 0) || !CConvData::GetValue(kindFn, &kind, 0) ||
        !CConvData::GetValue(fid, &stamp, 0) || stamp == 0)
        return true;
    if (fid == 210) return (colour == 2 && kind != 0) || (colour != 2 && kind == 0);
    return (colour == 2 && kind != 3) || (colour != 2 && kind == 3);
}

// Stamp 210 goes with switch 516, alternative function 238 and the first record, stamp 211 with
// 515, 239 and the second. Towards the core only a selection is made; towards the image the whole
// record is rebuilt in place. Call types not named in a branch leave both sides untouched.
void CConvPageDev::ConvertStamp(DWORD fid, int direction, int mode) {
    if (!IsListed(fid)) return;
    const DWORD first = fid == 210 ? 516 : 515;
    const DWORD second = fid == 210 ? 238 : 239;
    const int number = fid == 210 ? 0 : 1;
    BYTE* record = image_.data() + (fid == 210 ? kStamp0 : kStamp1);
    auto build = [&](bool fromSecond) {
        BuildStampRecordFromUICore(core_, strings_, number, record, 0, fromSecond ? 1 : 0);
    };
    if (direction == 1) {
        if (callType_ != 0 && callType_ != 21 && callType_ != 24) return;
        DWORD item = 0;
        // With the switch at 1, the current item of the alternative function decides the stamp,
        // ahead of both the defaults and the id kept in the record.
        if (IsListed(first) && Is(first, 1) && IsListed(second) && core_->GetCurrentItemId(second, &item)) {
            SelectItem(fid, item);
            return;
        }
        if (useDefaults_) return;
        const DWORD selection = Read16(record, StampRecord::kId);
        // The record holds one id for either function; call type 21 selects it in the alternative
        // function instead of the stamp itself.
        SelectItem(callType_ == 21 ? second : fid, selection);
        return;
    }
    if (direction != 0) return;
    if (callType_ == 26) {
        DWORD item = 0;
        // No item or item 0 leaves the record as the image already has it.
        if (!core_->GetCurrentItemId(fid, &item) || item == 0) return;
        SelectItem(fid, item);
        build(false);
    } else if (callType_ == 21) {
        // With the switch at 1 the record is built from the alternative function. Otherwise only
        // stamp 210 is handled; the record of 211 stays as it is.
        if (Is(first, 1)) {
            build(true);
        } else if (fid == 210) {
            DWORD item = 0;
            if (!StampAppliesNot(fid) && core_->GetCurrentItemId(fid, &item)) {
                SelectItem(fid, item);
                build(false);
            }
            // Applied to a record left unbuilt as well: unless the content kind is 4, the 528
            // bytes from the picture path on are zeroed, so a path from an earlier picture stamp
            // does not travel along.
            if (Read16(record, StampRecord::kContentKind) != 4) std::memset(record + StampRecord::kPicturePath, 0, 528);
        }
    } else if (callType_ == 0 || callType_ == 24) {
        LONG v = 0;
        // A stamp whose value cannot be read in the requested mode leaves the record alone; mode
        // serves only as this test, since the record is built from the current item.
        if (!CConvData::GetValue(fid, &v, mode)) return;
        DWORD item = 0;
        if (StampAppliesNot(fid) || !core_->GetCurrentItemId(fid, &item) || !SelectItem(fid, item)) {
            core_->Reserved(reinterpret_cast<INT_PTR>(record), static_cast<INT_PTR>(fid), 0);
            return;
        }
        build(false);
    }
}

// ---- Paper-source detail -----------------------------------------------------------------------------

int CConvPageDev::FillSourceDetail() {
    // The five attributes of the current item of 201 are needed together; if one is missing the
    // image is not touched and 0 is returned.
    LONG bd = 0, dd = 0;
    WCHAR db[27] = {}, dc[31] = {}, de[261] = {};
    if (!core_->GetCurrentItemAttributeInt(201, u"bd", &bd, 0) || !core_->GetCurrentItemAttributeInt(201, u"dd", &dd, 0) ||
        !core_->GetCurrentItemAttribute(201, u"db", db, 27) || !core_->GetCurrentItemAttribute(201, u"dc", dc, 31) ||
        !core_->GetCurrentItemAttribute(201, u"de", de, 261))
        return 0;
    BYTE* r = image_.data();
    // Written before the check below, so the source itself changes even when the detail block is
    // kept and the result is 0.
    Write16(r, kDefaultSource, bd);
    // The block's switch (511) and kind (822) may ask for the job to go into
    // a file (kind 2) or to name a file (kind 3): its folder and name texts
    // are then the job's and stay; the source's detail is not written over
    // them.
    if ((Read32(r, kSrcWord0) & 1u) != 0 && (Read16(r, kSrcFn822) == kSrcKindFileOutput ||
                                           Read16(r, kSrcFn822) == kSrcKindFileNameLine))
        return 0;
    // The block is cleared as a whole and then marked as in use with kind 1, so no field of an
    // earlier source is left over. The result 1 makes SetDEVMODEtoUICore convert the block's
    // functions.
    std::memset(r + kSourceDetail, 0, kSourceDetailSize);
    Write32(r, kSrcWord0, 1);
    Write16(r, kSrcFn822, 1);
    Write16(r, kSrcFn242, 1);
    Write16(r, kSrcFn827, 1);
    PutWide(r, kSrcDb, db, 26);
    Write32(r, kSrcDd, static_cast<DWORD>(dd));
    PutWide(r, kSrcDc, dc, 30);
    PutWide(r, kSrcDe, de, 260);
    return 1;
}

// ---- Favourites -----------------------------------------------------------------------------------------

void CConvPageDev::UserPaperFromFavorite(size_t at, LONG w, LONG l) {
    // Builds a 32-byte custom-paper record with code 256 from a size in 0.1 mm. The size is stored
    // both in those units and in 600 dpi dots.
    BYTE* r = image_.data() + at;
    std::memset(r, 0, 32);
    Write16(r, kUpCode, 256);
    Write16(r, kUpFlags, 1);
    LONG pw = TenthsTo600Dpi(w), pl = TenthsTo600Dpi(l);
    // Limits apply to the full sheet, so clamping comes before the margins are taken off. A width
    // of 2540 gives 6000 dots; with left and right margins of 118 each, 5764 are stored.
    if (core_ != nullptr) ClampCustomPaperSize(core_, &pw, &pl);
    if (logPrinter_ != nullptr) {
        pw -= logPrinter_->wMargin5mm[0] + logPrinter_->wMargin5mm[2];
        pl -= logPrinter_->wMargin5mm[1] + logPrinter_->wMargin5mm[3];
    }
    Write16(r, kUpI, pw);
    Write16(r, kUpF, pl);
    Write32(r, kUpWidth, static_cast<DWORD>(w));
    Write32(r, kUpLength, static_cast<DWORD>(l));
    // Given in 0.1 mm, with 50 for a margin and 100 for two: a paper of 2100 by 2970 yields the
    // words 2000, 50, 50 and 2870.
    Write16(r, kUpArea, w - 100);
    Write16(r, kUpArea + 2, 50);
    Write16(r, kUpArea + 4, 50);
    Write16(r, kUpArea + 6, l - 100);
}

// Puts the stamps, the 728 bytes from kFn1000 and the paper and zoom fields of a stored favourite
// over the converted image; other settings stay. Whenever the favourite cannot be found or read,
// the method returns without changing the image.
void CConvPageDev::ApplyFavorite() {
    std::u16string user;
    if (!GetCurrentUserName(&user)) return;
    const std::u16string key = UIProc::GetFavoriteDataKey(source_.driverName, user, source_.printerName);
    HKEY k = nullptr;
    if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), KEY_READ, &k, nullptr) != ERROR_SUCCESS) return;
    char name[16];
    // The value name is the favourite number as decimal text. GetDEVMODE calls this only for
    // numbers above 999, so the width of 4 adds no blanks: 1000 gives "1000".
    std::snprintf(name, sizeof name, "%4d", static_cast<int>(le::geti16(image_.data(), kFavorite)));
    std::u16string valueName;
    for (const char* p = name; *p; ++p) valueName += static_cast<char16_t>(*p);
    DWORD size = 0, type = 0;
    std::vector<BYTE> fav;
    // The first query asks only for the size, so that nothing is allocated for a value of the
    // wrong length. The second checks size and validity again, because the value may change
    // between the two calls.
    bool ok = ZVAUDFQueryValueEx(k, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    // Only a whole driver DEVMODE is a favourite; a value of any other size
    // is ignored like one that cannot be read.
    if (ok && size == kSize) {
        fav.assign(size, 0);
        ok = ZVAUDFQueryValueEx(k, valueName.c_str(), nullptr, &type, fav.data(), &size) == ERROR_SUCCESS &&
             size == kSize && IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(fav.data()));
    } else {
        ok = false;
    }
    ZVAUDFCloseKey(k);
    if (!ok) return;
    BYTE* r = image_.data();
    const BYTE* f = fav.data();
    std::memcpy(r + kStamp0, f + kStamp0, StampRecord::kSize);
    std::memcpy(r + kStamp1, f + kStamp1, StampRecord::kSize);
    std::memcpy(r + kFn1000, f + kFn1000, 728);
    for (size_t o : {kPaperSize, kPaperLength, kPaperWidth, kOutPaperWidth, kOutPaperLength, kZoom, kZoomCopy,
                     kOutPaperId})
        Write16(r, o, Read16(f, o));
    const LONG w = le::geti16(f, kPaperWidth), l = le::geti16(f, kPaperLength);
    Write16(r, kUserPaperAn, 1);
    Write16(r, kUserPaperWidth, w);
    Write16(r, kUserPaperLength, l);
    Write16(r, kOutPaperAn, 1);
    // Item ids from 1000 on are replaced by the custom paper 256, with its size written out in a
    // record. A paper id 1005 of 2100 by 2970 becomes 256 plus a record of that size; an id of 9
    // is kept.
    if (callType_ == 21) {
        if (le::geti16(r, kPaperSize) >= 1000) {
            Write16(r, kPaperSize, 256);
            UserPaperFromFavorite(kUserPaperRecord, w, l);
        }
        if (le::geti16(r, kOutPaperId) >= 1000) {
            Write16(r, kOutPaperId, 256);
            UserPaperFromFavorite(kOutPaperRecord, Read16(r, kOutPaperWidth), Read16(r, kOutPaperLength));
        }
    }
}

// ---- Forms -------------------------------------------------------------------------------------------------

// The paper items of the model a form is compared with, read once for all the
// spooler's forms (the forms added meanwhile are not among them).
std::vector<CConvPageDev::PaperItem> CConvPageDev::PaperItems(const std::vector<DWORD>& items) {
    std::vector<PaperItem> papers;
    for (DWORD iid : items) {
        // Ids from 1000 on and the custom size 256 are left out, so a form is not rejected for
        // resembling one of them.
        if (iid >= 1000 || iid == 256) continue;
        PaperItem p;
        LONG j = 0;
        // A nonzero "j" is the id of a string and needs the string source; without either the
        // item's own text is the name.
        if (core_->GetItemJValue(200, iid, &j) && j != 0 && strings_ != nullptr) strings_->GetString(DWORD(j), &p.name);
        else core_->GetItemZText(200, iid, &p.name);
        p.sized = core_->GetItemAttributeInt(200, iid, u"c", &p.width) && core_->GetItemAttributeInt(200, iid, u"D", &p.length);
        papers.push_back(std::move(p));
    }
    return papers;
}

// A form is a duplicate if its name or its size equals that of a model paper. Spooler sizes are in
// 0.001 mm, and the division drops the remainder: 210049 by 297000 becomes 2100 by 2970 and
// matches such a paper. An empty paper name matches nothing, and the sides are not compared
// swapped.
bool CConvPageDev::FormSkipped(const FORM_INFO_1W& form, const std::vector<PaperItem>& papers) {
    const std::u16string_view formName = form.pName != nullptr ? std::u16string_view(form.pName) : u"";
    for (const PaperItem& p : papers) {
        if (!p.name.empty() && p.name == formName) return true;
        if (p.sized && p.width == form.Size.cx / 100 && p.length == form.Size.cy / 100) return true;
    }
    return false;
}

CConvPageDev::FormModel CConvPageDev::FormModelAttributes(DWORD fid) {
    FormModel model;
    const int count = core_->GetItemAttributeCount(fid, 256);
    for (int i = 0; i < count; ++i) {
        std::u16string attr, value;
        // "a" is the item's id and must not be copied, since each form item has its own.
        if (!core_->GetItemStrings(fid, 256, i, &attr, &value) || attr == u"a") continue;
        model.emplace_back(std::move(attr), std::move(value));
    }
    return model;
}

// Both branches must write the same attributes in the same order, so a change to one belongs in
// the other. The copied model attributes come first and the form's own values after them. A failed
// insertion returns 0 before anything is set.
int CConvPageDev::AddFormItem(const FormItem& form, const FormModel& model) {
    const DWORD fid = form.fid, id = form.id;
    if (!core_->InsertNewItemAt(fid, id, form.name, form.before, 0, 0)) return 0;
    if (auto* core2 = dynamic_cast<UICore::CUICore2*>(core_)) {
        // The same attributes in the same order, written in one pass.
        using A = UICore::CUICore2::ItemAttribute;
        std::vector<A> list;
        // At most 15 attributes are added to the model's, so the list does not grow while being
        // filled.
        list.reserve(model.size() + 16);
        // The entries hold pointers into model and form, which must stay unchanged until
        // SetItemAttributes has returned. An entry with a null text carries its number instead.
        for (const auto& [attr, value] : model) list.push_back(A{attr.c_str(), value.c_str(), 0});
        core2->SetItemText(fid, id, form.name.c_str());
        list.push_back(A{u"j", nullptr, 0});
        list.push_back(A{u"h", u"l", 0});
        list.push_back(A{u"c", nullptr, form.w});
        list.push_back(A{u"D", nullptr, form.l});
        // Call type 23 gets the size in 0.1 mm only; its dot sizes were not computed by MergeForms
        // and would be 0.
        if (callType_ != 23) {
            for (const A& a : {A{u"I", nullptr, form.pw}, A{u"F", nullptr, form.pl}, A{u"Y", nullptr, 0},
                               A{u"J", nullptr, 0}, A{u"cw", nullptr, 1}, A{u"cx", nullptr, form.area.left},
                               A{u"cy", nullptr, form.area.top}, A{u"cz", nullptr, form.area.right},
                               A{u"da", nullptr, form.area.bottom}})
                list.push_back(a);
        }
        if (form.user) list.push_back(A{u"an", nullptr, 1});
        // Class 2 is a form beyond the maximum custom size; the set bit is what SetDEVMODEtoUICore
        // looks for to raise the paper follow-up.
        list.push_back(A{u"N", form.sizeClass == 2 ? u"0x1" : u"0x0", 0});
        return core2->SetItemAttributes(fid, id, list);
    }
    for (const auto& [attr, value] : model) core_->SetItemAttribute(fid, id, attr.c_str(), value.c_str());
    core_->SetItemText(fid, id, form.name.c_str());
    core_->SetItemJValue(fid, id, 0);
    core_->SetItemAttribute(fid, id, u"h", u"l");
    core_->SetItemAttributeInt(fid, id, u"c", form.w);
    core_->SetItemAttributeInt(fid, id, u"D", form.l);
    if (callType_ != 23) {
        core_->SetItemAttributeInt(fid, id, u"I", form.pw);
        core_->SetItemAttributeInt(fid, id, u"F", form.pl);
        core_->SetItemAttributeInt(fid, id, u"Y", 0);
        core_->SetItemAttributeInt(fid, id, u"J", 0);
        core_->SetItemAttributeInt(fid, id, u"cw", 1);
        core_->SetItemAttributeInt(fid, id, u"cx", form.area.left);
        core_->SetItemAttributeInt(fid, id, u"cy", form.area.top);
        core_->SetItemAttributeInt(fid, id, u"cz", form.area.right);
        core_->SetItemAttributeInt(fid, id, u"da", form.area.bottom);
    }
    if (form.user) core_->SetItemAttributeInt(fid, id, u"an", 1);
    core_->SetItemAttribute(fid, id, u"N", form.sizeClass == 2 ? u"0x1" : u"0x0");
    return 1;
}

namespace {

// The content a merge is found by: values as their bytes, texts with their
// lengths.
template <typename T>
void Put(std::string& out, const T& value) {
    // Copies the raw bytes, so it suits plain numbers and flags only; a type with pointers or
    // padding would make equal contents differ. Texts go to the overload below.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
void Put(std::string& out, const std::u16string& text) {
    // The length in front keeps neighbouring texts apart: "ab" and "c" give other bytes than "a"
    // and "bc".
    Put(out, text.size());
    out.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}
void PutIds(std::string& out, const std::vector<DWORD>& ids) {
    Put(out, ids.size());
    for (DWORD id : ids) Put(out, id);
}

}  // namespace

// Adds the printer's forms as items of paper function 200, and of output paper 203 where they fit,
// in three steps: collect the items, look for a kept merge of the same content, else add them one
// by one and keep copies.
int CConvPageDev::MergeForms(LONG paperCode) {
    if (printer_ == nullptr) return 1;
    const bool limited = callType_ == 21 || callType_ == 23;
    // Call types 21 and 23 need just the form in use. Codes 256 and 1000 to 1999 cannot be one, as
    // form ids run from 1 to 255 and then from 2256.
    if (limited && (paperCode == 256 || (paperCode >= 1000 && paperCode <= 1999))) return 1;
    LONG allow = 0;
    // Function 519 permits the merge with value 1. Another value is a success without forms, an
    // unreadable one a failure.
    if (!CConvData::GetValue(519, &allow, 0)) return 0;
    if (allow != 1) return 1;
    std::vector<DWORD> items;
    core_->GetItemIds(200, items);
    // Forms are inserted before the first item with an id above 999, or before the custom size 256
    // when there is none.
    DWORD before = 256;
    for (DWORD iid : items)
        if (iid > 999) {
            before = iid;
            break;
        }
    // The wanted paper is already in the list, so the spooler need not be asked.
    if (limited)
        for (DWORD iid : items)
            if (LONG(iid) == paperCode) return 1;
    DWORD count = 0;
    // The form records lie in this buffer and are used through pointers into it, so it must
    // outlive the loop; names are copied into the items.
    const std::vector<BYTE> buffer = UIProc::SpoolerForms(printer_, &count);
    if (count == 0) return 0;
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    WORD minW = 0, minL = 0, maxW = 0, maxL = 0;
    const bool haveMin = GetCustomPaperLimit(0, &minW, &minL, core_, 1) != 0;
    const bool haveMax = GetCustomPaperLimit(5, &maxW, &maxL, core_, 1) != 0;
    const std::vector<PaperItem> papers = PaperItems(items);
    // The form items in the order they are added.  The custom size bounds
    // are read at the first form that needs them, once: nothing the loop
    // does changes the core.
    std::vector<FormItem> added;
    // A form gives at most two items, one for 200 and one for 203, and limited call types stop
    // after one form.
    added.reserve(limited ? 2 : 2 * size_t(count));
    int rangeRead = -1;
    CustomPaperRange range;
    for (DWORD i = 0; i < count; ++i) {
        // Ids count from 1 but jump over 256, the custom size, and the ids after it: the 255th
        // form gets 255, the 256th gets 2256.
        const DWORD id = i + 1 < 256 ? i + 1 : i + 2001;
        if (limited && LONG(id) != paperCode) continue;
        const FORM_INFO_1W& form = forms[i];
        if (FormSkipped(form, papers)) continue;
        // Limits are in 0.1 mm, form sizes in 0.001 mm, hence the factor 100. With a minimum width
        // of 1000, a form 90000 wide is class 0 and dropped. Class 1 lies within the limits, class
        // 2 beyond the maximum. An unknown minimum drops the form; an unknown maximum leaves it in
        // class 1.
        int sizeClass = 1;
        if (!haveMin || form.Size.cx < LONG(minW) * 100 || form.Size.cy < LONG(minL) * 100) sizeClass = 0;
        else if (haveMax && (form.Size.cx > LONG(maxW) * 100 || form.Size.cy > LONG(maxL) * 100)) sizeClass = 2;
        if (sizeClass == 0) continue;
        FormItem item;
        item.fid = 200;
        item.id = id;
        item.before = before;
        item.name = form.pName != nullptr ? std::u16string(form.pName) : std::u16string();
        item.w = form.Size.cx / 100;
        item.l = form.Size.cy / 100;
        item.sizeClass = sizeClass;
        item.user = true;
        item.area = form.ImageableArea;
        if (callType_ != 23) {
            item.pw = TenthsTo600Dpi(item.w);
            item.pl = TenthsTo600Dpi(item.l);
            // -1 means not yet read. A result other than 1 leaves the dots unclamped, and the
            // range is not asked for again.
            if (rangeRead < 0) rangeRead = GetCustomPaperRange(core_, &range);
            if (rangeRead == 1) ClampToCustomPaperRange(range, &item.pw, &item.pl);
            if (logPrinter_ != nullptr) {
                item.pw -= logPrinter_->wMargin5mm[0] + logPrinter_->wMargin5mm[2];
                item.pl -= logPrinter_->wMargin5mm[1] + logPrinter_->wMargin5mm[3];
            }
        }
        added.push_back(item);
        // Only forms within the limits are offered as output paper. The first push copied the
        // item, so it can be changed and moved for 203, where "an" is not set.
        if (IsListed(203) && sizeClass == 1) {
            item.fid = 203;
            item.user = false;
            added.push_back(std::move(item));
        }
        if (limited) break;
    }
    if (added.empty()) return 1;
    // Item 256 stays as it is while the forms are added (no form gets its
    // id): every form item of a function starts from its attributes as they
    // were before.
    const bool to203 = std::any_of(added.begin(), added.end(), [](const FormItem& f) { return f.fid == 203; });
    const FormModel model200 = FormModelAttributes(200);
    const FormModel model203 = to203 ? FormModelAttributes(203) : FormModel();

    // What the items are made from and where they go; an XML UI core with
    // a kept merge of the same content takes copies of its items.
    auto* xml = dynamic_cast<UICore::CUICore*>(core_);
    std::string content;
    if (xml != nullptr) {
        std::vector<DWORD> items203;
        if (to203) core_->GetItemIds(203, items203);
        // Room for all of it at once (its growth by appends copied it again
        // and again).
        size_t room = 64 + sizeof(DWORD) * (items.size() + items203.size());
        for (const FormModel* model : {&model200, &model203})
            for (const auto& [attr, value] : *model) room += 2 * sizeof(size_t) + 2 * (attr.size() + value.size());
        for (const FormItem& f : added) room += 96 + 2 * f.name.size();
        content.reserve(room);
        // The key must cover everything AddFormItem and the insertion depend on: the call type 23
        // distinction, the ids already in the lists, the model attributes and each item's values.
        // A value added to FormItem has to be added here too, or a kept merge with outdated items
        // would be taken for a match.
        Put(content, callType_ == 23);
        PutIds(content, items);
        PutIds(content, items203);
        for (const FormModel* model : {&model200, &model203}) {
            Put(content, model->size());
            for (const auto& [attr, value] : *model) {
                Put(content, attr);
                Put(content, value);
            }
        }
        for (const FormItem& f : added) {
            Put(content, f.fid);
            Put(content, f.id);
            Put(content, f.before);
            Put(content, f.name);
            for (LONG v : {f.w, f.l, f.pw, f.pl, f.area.left, f.area.top, f.area.right, f.area.bottom}) Put(content, v);
            Put(content, f.sizeClass);
            Put(content, f.user);
        }
        if (std::shared_ptr<const UIProc::FormMerge> kept = UIProc::FindFormMerge(content)) {
            // Copies of the kept items, inserted as one by one (a copy
            // that cannot be made stops the insertions there).
            std::vector<UICore::CUICore::ItemInsert> copies;
            copies.reserve(kept->items.size());
            bool copied = true;
            for (const UIProc::FormMerge::Item& k : kept->items) {
                std::unique_ptr<UICore::CCoreItemInfo> copy(UICore::CModelImage::CopyItem(*k.item));
                if (!copy) {
                    copied = false;
                    break;
                }
                copies.push_back({k.fid, k.before, std::move(copy)});
            }
            // Copies made before a failed one are still inserted, but the result is then 0.
            return xml->InsertItemsAt(copies, 0) && copied ? 1 : 0;
        }
    }
    // A failure stops here and leaves the items added so far in the core; nothing is kept for
    // later merges.
    for (const FormItem& f : added)
        if (!AddFormItem(f, f.fid == 200 ? model200 : model203)) return 0;
    if (xml != nullptr) {
        auto merge = std::make_shared<UIProc::FormMerge>();
        // Copies are taken from the core after the items are finished, so a later merge can insert
        // them without setting attributes again. If an item cannot be copied the merge has still
        // succeeded, hence the result 1.
        for (const FormItem& f : added) {
            UICore::CCoreItemInfo* item = xml->FindItem(f.fid, f.id);
            std::unique_ptr<UICore::CCoreItemInfo> copy(item != nullptr ? UICore::CModelImage::CopyItem(*item) : nullptr);
            if (!copy) return 1;  // kept only whole
            merge->items.push_back({f.fid, f.before, std::move(copy)});
        }
        UIProc::StoreFormMerge(content, std::move(merge));
    }
    return 1;
}

// ---- Read-back ---------------------------------------------------------------------------------------------

void CConvPageDev::ComputeReadBackBit() {
    // The bit is cleared first, so every early return leaves it off. It needs bit 0x20 of kWordD,
    // enough data or one of two functions at 1, and no obstacle from the four-bit fields or the
    // first stamp. logPrinter_ is used unchecked: ReadBack calls this only after loading it.
    BYTE* r = image_.data();
    Write16(r, kWordA, Read16(r, kWordA) & ~kAReadBack);
    if (!(Read32(r, kWordD) & 0x20)) return;
    // Taken in 64 bits since the product of two 32-bit values may not fit: 100000 times 50000 is
    // 5000000000. Function 221 is preferred to 307, and unreadable values leave 0.
    int64_t p = 0;
    LONG af = 0, an = 0, v = 0;
    if (IsListed(221)) {
        if (core_->GetCurrentItemAttributeInt(221, u"af", &af, 0) && core_->GetCurrentItemAttributeInt(221, u"an", &an, 0))
            p = int64_t(af) * an;
    } else if (IsListed(307)) {
        if (CConvData::GetValue(307, &v, 0) && core_->GetCurrentItemAttributeInt(307, u"an", &an, 0))
            p = int64_t(v) * an;
    }
    const int64_t limit = logPrinter_->dwMinCollatableMem;
    // With 538 or 541 at 1 the amount does not matter. Otherwise it must reach a nonzero limit:
    // for 1000000, a product of 999999 returns here and 1000000 goes on.
    if (!Is(538, 1) && !Is(541, 1) && (limit == 0 || p < limit)) return;
    bool on = true;
    if (Read32(r, kWordE) & kE508) {
        // The word holds eight four-bit fields, and a single one equal to 5 prevents the bit. In
        // 0x00000500 the third field, i = 2, does so.
        const DWORD nib = Read32(r, kNibbles);
        for (int i = 0; i < 8; ++i)
            if (((nib >> (4 * i)) & 0xF) == 5) on = false;
    }
    if (Read16(r + kStamp0, StampRecord::kId) != 0 &&
        (r[kStamp0 + StampRecord::kExtraFlags] & StampRecord::kExtraFlagColour))
        on = false;
    if (on) Write16(r, kWordA, Read16(r, kWordA) | kAReadBack);
    else Write16(r, kWordC, Read16(r, kWordC) & ~kCDk);
}

// Brings values of the logical printer into the image after the settings are written. The detailed
// block is for call type 21 with a printer that loads; the Japanese flag at the end is written for
// every call type, and is 0 when loading fails. Without a logical printer nothing is written.
void CConvPageDev::ReadBack() {
    if (logPrinter_ == nullptr) return;
    BYTE* r = image_.data();
    const bool loaded = core_ != nullptr && logPrinter_->Load(core_);
    if (callType_ == 21 && loaded) {
        ComputeReadBackBit();
        // The logical-printer block.
        BYTE* b = r;
        // Cleared beforehand because several fields below are written only when the core can
        // supply them; the others then read as 0.
        std::memset(b + kLogPrinterBlock, 0, kLogPrinterBlockSize);
        const UIProc::CLogPrinter& lp = *logPrinter_;
        Write16(b, 4876, 256);
        Write16(b, 4878, lp.wVersion);
        Write16(b, 4880, lp.wLangID);
        std::u16string device;
        for (size_t i = 0; i < kDeviceNameChars; ++i) {
            WORD c = Read16(b, kDeviceName + 2 * i);
            if (c == 0) break;
            device += static_cast<char16_t>(c);
        }
        std::string ansi = zv::ToUtf8(device);
        // The name field runs from 4882 to 4913. Cutting at 31 bytes leaves its last byte at the
        // zero from the clearing, so the text stays terminated.
        if (ansi.size() > 31) ansi.resize(31);
        std::memcpy(b + 4882, ansi.data(), ansi.size());
        WORD h = 0, v = 0;
        if (GetLargestItemExtent(core_, &h, &v)) {
            Write16(b, 4914, h);
            Write16(b, 4916, v);
        }
        // These margins follow function 546, 4 mm with value 1 and 5 mm otherwise, while the words
        // from 4978 on always hold the 5 mm set.
        const WORD* margins = Is(546, 1) ? lp.wMargin4mm : lp.wMargin5mm;
        for (int i = 0; i < 4; ++i) Write16(b, 4918 + 2 * i, margins[i]);
        LONG ak = 0;
        if (core_->GetCurrentItemAttributeInt(300, u"ak", &ak, 0)) Write16(b, 4926, ak);
        // "ak" of 301 is stored tenfold, unlike that of 300: a value of 60 is written as 600.
        if (core_->GetCurrentItemAttributeInt(301, u"ak", &ak, 0)) Write16(b, 4928, ak * 10);
        Write16(b, 4930, lp.wCacheCalcType);
        Write16(b, 4932, lp.wCapabilities1);
        Write16(b, 4934, lp.wCapabilities2);
        Write16(b, 4936, lp.wPanel);
        Write16(b, 4938, lp.wFormSupport);
        Write16(b, 4940, lp.wSlotStatus);
        Write32(b, 4958, lp.dwMinCollatableMem);
        Write16(b, 4962, lp.wPrintRatePPM);
        Write16(b, 4964, lp.wBPP);
        Write32(b, 4966, lp.dwCapabilities3);
        Write32(b, 4970, lp.dwCapabilities4);
        Write32(b, 4974, lp.dwCapabilities5);
        for (int i = 0; i < 4; ++i) Write16(b, 4978 + 2 * i, lp.wMargin5mm[i]);
        Write32(b, 4986, lp.dwDotCorrectInfo[0]);
        Write32(b, 4990, lp.dwDotCorrectInfo[1]);
        Write32(b, 4994, lp.dwDotCorrectInfo[2]);

        DWORD item = 0;
        Write16(r, kFn992, core_->GetCurrentItemId(992, &item) ? item : 0);
        // Paper 9, A4, stands in when no paper is selected. For a printer language other than
        // Japanese, 9 then gives way to the locale's default paper: where that is 1, Letter, 1 is
        // written.
        DWORD paper = 9;
        if (!core_->GetSelectedItemId(200, &paper)) paper = 9;
        if (lp.wLangID != kJapaneseLanguage && paper == 9) {
            DWORD locale = GetLocaleDefaultPaperId();
            if (locale != 9) paper = locale;
        }
        Write16(r, kSelectedPaper, paper);
    }
    Write32(r, kJapaneseFlag, loaded && logPrinter_->wLangID == kJapaneseLanguage ? 1 : 0);
}
