// CConvPageDev: the document-side converter between the driver DEVMODE
// (driver_devmode.h) and a UI core.  This unit holds the object with its
// members, the two row operations of the base (standard fields and four-bit
// fields) and ConvertFunction with the converter of every UI function that
// is not converted by a table row alone.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/spool/spool.h"
#include "ui/core/settingsfiles.h"
#include "ui/ddi/logprinter.h"
#include "ui/settings/convdata.h"
#include "ui/settings/driver_devmode.h"

class INameAnswer;

// What the DEVMODE converter takes from the printer's UI-core creator: the
// call type, the printer's names, its stored DEVMODE (the spooler's
// PRINTER_INFO_2 pDevMode, null when it has none) and the INI reader that
// answers the header's keys.
struct ConvPageDevSource {
    int callType = 0;
    std::u16string printerName;
    std::u16string driverName;
    std::u16string dataFile;
    const BYTE* storedDevmode = nullptr;
    INameAnswer* ini = nullptr;
};

// Offset in the device-property record of the four-bit fields that call type
// 21 copies over the DEVMODE's word at 2336.
inline constexpr size_t kDevicePropertyNibbles = 885;

class CConvPageDev : public CConvData {
public:
    CConvPageDev();
    ~CConvPageDev() override;

    int ConvertStandardField(DWORD fid, BYTE* record, int direction, LONG number, const DWORD* offsets, int count,
                             int mode) override;
    int ConvertNibbleField(DWORD fid, BYTE* record, int direction, DWORD index, DWORD offset, int mode) override;
    size_t RecordSize() const override { return DriverDevmode::kSize; }

    // Converts one UI function between a 7,000-byte record and the bound UI
    // core: direction 1 record to core, 0 core to record.  1, or 0 when a
    // converter fails.
    int ConvertFunction(DWORD fid, BYTE* record, int direction, int mode);

    // ---- The three main operations -----------------------------------------------------
    // Prepares the image and the lookups for one call (does not touch the UI
    // core).  1, or 0 when an exception ended it.
    int Initialize(HANDLE printer, const BYTE* caller, const ConvPageDevSource& source,
                   UIProc::CLogPrinter* logPrinter, int formsFlag, const BYTE* deviceProperties);
    // Fills the UI core from the image and the caller's DEVMODE.  1, or 0
    // without a core or when a step failed.
    int SetDEVMODEtoUICore(const BYTE* caller, UICore::IUICore* core);
    // Writes the core into the image and copies it into out (7,000 bytes).
    // Mode 0 current items, 1 the model's defaults.  1, or 0 without a core
    // or when the conversion failed.
    int GetDEVMODE(BYTE* out, UICore::IUICore* core, int mode);

    // The steps of the operations above.
    void ConvertAllToUICore();
    void ConvertAllToDevmode(int mode);
    int ConvertFunctionList(int direction);
    // Merges the spooler's forms into the paper lists for a paper code; 1, or
    // 0 when a step failed.
    int MergeForms(LONG paperCode);
    void ApplyFavorite();
    int FillSourceDetail();
    void ReadBack();
    void ConvertStamp(DWORD fid, int direction, int mode);

    // Migrates a caller's DEVMODE that is not this driver's into the image
    // (standard fields, then the private fields of the driver's older
    // layouts).  0 when either is missing or the source declares fewer than
    // 76 bytes.
    int MigrateDevmode(BYTE* image, const BYTE* source);

    // The string source handed to the stamp builder (may be null).
    void SetStringSource(UICore::IStringSource* strings) { strings_ = strings; }
    // Trace lines written by the operations above (newest last), the latest
    // kTraceLinesKept of them.
    static constexpr size_t kTraceLinesKept = 64;
    const std::vector<std::string>& TraceLines() const { return trace_; }
    bool FunctionListFlag() const { return functionList_; }
    bool UseDefaultsFlag() const { return useDefaults_; }
    bool SkipFlag() const { return skip_; }
    bool InvalidCallerFlag() const { return invalidCaller_; }
    // Set when the paper item loaded by SetDEVMODEtoUICore has bit 0 of "N"
    // (a paper beyond the custom-size limits); read and cleared by the paper
    // control.
    bool PaperFollowUp() const { return paperFollowUp_; }
    void ClearPaperFollowUp() { paperFollowUp_ = false; }
    void MarkPaperFollowUp() { paperFollowUp_ = true; }

    // Applies the fixed header to the image (INI reader as set below).
    void SetDevmodeHeader();

    // The size of the records this converter returns.
    DWORD DevmodeSize() const { return static_cast<DWORD>(DriverDevmode::kSize); }

    // ---- State that the initialisation sets -----------------------------------------
    BYTE* Image() { return image_.data(); }
    const char* ModuleText() const { return moduleText_; }
    void SetIniReader(INameAnswer* ini) { ini_ = ini; }
    void SetCallType(int callType) { callType_ = callType; }
    int CallType() const { return callType_; }
    void SetLogPrinter(UIProc::CLogPrinter* logPrinter) { logPrinter_ = logPrinter; }
    // Keeps a 7,000-byte copy of the printer's stored DEVMODE (null drops it).
    void SetSourceCopy(const BYTE* devmode);
    const BYTE* SourceCopy() const { return sourceCopy_; }
    // Keeps a copy of the 953-byte device-property record (null drops it).
    void SetDeviceProperties(const BYTE* record);
    void SetDuplexFrom911(bool on) { duplexFrom911_ = on; }
    // Fills the first lookup from the standard-field rows and, with
    // privateToo, the other three from the private, Japanese and
    // paper-source detail rows.
    void FillLookups(bool privateToo);

    // Selects the user's locale paper in place of A4 (only with a logical
    // printer that loads, not for Japanese-language printers); true when it
    // was selected.
    bool ApplyLocalePaper();
    // True when the logical printer loads and its language is 1041.
    bool IsJapanese();

private:
    int ConvertPaper(BYTE* record, int direction, int mode);
    int ConvertOutputPaper(BYTE* record, int direction, int mode);
    int ConvertSource(BYTE* record, int direction, int mode);
    int ConvertMedia(BYTE* record, int direction, int mode);
    int Convert214(BYTE* record, int direction, int mode);
    int Convert216(BYTE* record, int direction, int mode);
    int Convert219(BYTE* record, int direction, int mode);
    int Convert220(BYTE* record, int direction, int mode);
    int Convert226(BYTE* record, int direction, int mode);
    int ConvertLanguageDependent(DWORD fid, BYTE* record, int direction, int mode);
    int ConvertZoom(BYTE* record, int direction, int mode);
    int ConvertResolution(DWORD fid, BYTE* record, int direction, int mode);
    int ConvertDuplex(BYTE* record, int direction, int mode);
    int ConvertCollate(BYTE* record, int direction, int mode);
    int ConvertStampCompanion(DWORD fid, BYTE* record, int direction, int mode);
    int ConvertJobText(DWORD fid, BYTE* record, int direction, int mode);
    int Convert1000(BYTE* record, int direction, int mode);
    int ConvertShortRule(DWORD fid, BYTE* record, int direction, int mode);
    int ConvertSourceDetail(DWORD fid, BYTE* record, int direction, int mode);
    int ConvertGeneric(DWORD fid, BYTE* record, int direction, int mode);

    // A standard field guarded by its dmFields bit: from the record when its
    // bit is set, else from the source copy when that has it.
    bool GuardedField(const BYTE* record, DWORD bit, size_t offset, LONG* value) const;
    // The current value of fid is v (the model has it and it reads as v).
    bool Is(DWORD fid, LONG v, int mode = 0);
    // Follows functions 996 and 995 from the "bf" of an item of 203.
    void FollowOutputPaper(DWORD item);
    // Sets the user-defined size items (256) of 200 and 203.
    void SetUserSizeItems(LONG width, LONG length, bool an);
    // Fills a user-paper record from the current (mode) item of fid.
    void FillUserPaperRecord(BYTE* record, size_t at, DWORD fid, LONG code, int mode, bool second);
    // Margin sums of the logical printer's two margin sets.
    bool MarginCorrection(LONG* dx, LONG* dy);

    void Trace(const char* line);
    // A paper item a spooler's form may duplicate: its name, and its size in
    // 0.1 mm where it has both size attributes.
    struct PaperItem {
        std::u16string name;
        bool sized = false;
        LONG width = 0, length = 0;
    };
    std::vector<PaperItem> PaperItems(const std::vector<DWORD>& items);
    static bool FormSkipped(const FORM_INFO_1W& form, const std::vector<PaperItem>& papers);
    // The attributes (name, value) of the function's custom-size item 256,
    // which every merged form item starts from, but its id.
    using FormModel = std::vector<std::pair<std::u16string, std::u16string>>;
    FormModel FormModelAttributes(DWORD fid);
    // One form item as the merge writes it: every value it is made from.
    struct FormItem {
        DWORD fid = 0, id = 0, before = 0;
        std::u16string name;
        LONG w = 0, l = 0, pw = 0, pl = 0;
        int sizeClass = 0;
        bool user = false;
        RECTL area{};
    };
    int AddFormItem(const FormItem& form, const FormModel& model);
    bool StampAppliesNot(DWORD fid);
    void UserPaperFromFavorite(size_t at, LONG w, LONG l);
    void ComputeReadBackBit();

    std::array<BYTE, DriverDevmode::kSize> image_{};
    ConvPageDevSource source_;
    UICore::IStringSource* strings_ = nullptr;
    std::vector<std::string> trace_;
    bool paperFollowUp_ = false;
    BYTE* sourceCopy_ = nullptr;
    INameAnswer* ini_ = nullptr;
    UIProc::CLogPrinter* logPrinter_ = nullptr;
    std::unique_ptr<BYTE[]> deviceProperties_;
    char moduleText_[128] = {};
    int callType_ = 0;
    bool functionList_ = false;
    bool useDefaults_ = false;
    HANDLE printer_ = nullptr;
    int formsFlag_ = 0;
    bool skip_ = false;
    bool invalidCaller_ = false;
    bool duplexFrom911_ = false;
    // The tables' lookups, made once for the process (KeptConvItemMap); an
    // empty one where FillLookups leaves a table out.
    static const ConvItemMap kNoItems;
    const ConvItemMap* standardItems_ = &kNoItems;
    const ConvItemMap* privateItems_ = &kNoItems;
    const ConvItemMap* japaneseItems_ = &kNoItems;
    const ConvItemMap* sourceItems_ = &kNoItems;
};
