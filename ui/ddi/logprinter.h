// UIProc::CLogPrinter, the logical-printer record of a printer model, and
// UIProc::CUIInfo, the model's UI record.  Both are filled once from a UI
// core: the XML UI core hands them the model-information element ("i"), UI
// core 2 its cached model record (VisitRootInfo).  The DEVMODE conversion
// copies the logical-printer record into the DEVMODE and reads its language,
// limit value and margins.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "ui/core/iuicore.h"
#include "ui/core/errortrap.h"

namespace UIProc {

// Function whose current item the record keeps as wFormSupport.
inline constexpr DWORD kFormSupportFunction = 298;
// Version every filled record carries.
inline constexpr WORD kLogPrinterVersion = 99;

class CLogPrinter : public CErrorTrap, public UICore::IGetModelInfo {
public:
    CLogPrinter();
    ~CLogPrinter() override;

    // Fills the record from the core once: stores the current item of
    // function 298 (0 when there is none) and lets the core visit its model
    // information with this record.  1 at once when already loaded; 0 without
    // a core.  The visit's result is kept as the loaded flag and returned.
    int Load(UICore::IUICore* core);

    int FromRecord(const UICore::ModelInfoRecord* record) override;
    // Reads the child "a" of the model-information element (fails without it).
    int FromElement(UICore::CCoreBaseInfo* rootInfo) override;

    int IsLoaded() const { return loaded; }
    WORD CurrentItem298() const { return wFormSupport; }
    // What the last visit handed over: 1 the cached model record, 2 the root
    // information element, 0 nothing yet.
    int VisitedKind() const { return visited_; }

    // Fields in record order.
    WORD wVersion = 0;            // 1: 99 once filled
    WORD wLangID = 0;             // 2: model language (1041 Japanese)
    WORD wCacheCalcType = 0;      // 3
    WORD wCapabilities1 = 0;      // 4
    WORD wCapabilities2 = 0;      // 5 (bit 0x20: colour model)
    DWORD dwCapabilities3 = 0;    // 6
    DWORD dwCapabilities4 = 0;    // 7 (bit 0: job time to the status utility)
    DWORD dwCapabilities5 = 0;    // 8
    WORD wPanel = 0;              // 9
    WORD wFormSupport = 0;        // 10: current item of function 298
    WORD wSlotStatus = 0;         // 11
    DWORD dwMinCollatableMem = 0; // 12: the limit value
    WORD wPrintRatePPM = 0;       // 13
    WORD wBPP = 0;                // 14
    WORD wMargin4mm[4] = {};      // 15: left, top, right, bottom in 600-dpi dots
    WORD wMargin5mm[4] = {};      // 16
    DWORD dwDotCorrectInfo[3] = {};  // 17, 18: 300, 600 and 1200 dpi
    BOOL modelLanguageUsable = 1;    // 19
    std::u16string moduleName;       // 20
    std::u16string secondName;       // 21: the copyright text ("a" of "ag")
    // The driver's version text: "w" of "V", its "y" on a 64-bit machine.
    std::u16string versionText;
    BOOL loaded = 0;                 // 22

private:
    void ComputeLanguageUsable();
    int visited_ = 0;
};

class CUIInfo : public CErrorTrap, public UICore::IGetModelInfo {
public:
    CUIInfo() = default;
    ~CUIInfo() override = default;

    int FromRecord(const UICore::ModelInfoRecord* record) override;
    // Reads the first child "d" of the model-information element (fails
    // without it).
    int FromElement(UICore::CCoreBaseInfo* rootInfo) override;

    DWORD dwUICapabilities1 = 0;
    DWORD dwUICapabilities2 = 0;
    WORD wPrtDlgTimeOutType = 0;
};

}  // namespace UIProc
