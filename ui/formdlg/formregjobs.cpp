/*
 * Makes and sends the print jobs that register a form on the printer or delete forms from it.
 * Deletion builds a short byte string and hands it to the spooler raw. Registration goes through
 * the UI core: defaults and the form's settings are put in under a snapshot, converted to a
 * DEVMODE, and the snapshot is restored before anything is printed. Both answer false without
 * printing when a step before the spooler call fails.
 */
#include "ui/formdlg/formregjobs.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "ui/controls/ctrlbase.h"
#include "ui/core/coreservices.h"
#include "ui/core/uicore.h"
#include "ui/formdlg/formdialogs.h"
#include "ui/formdlg/formjobs.h"
#include "ui/forms/formnames.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/settings/driver_devmode.h"

namespace UIProc {

namespace {

constexpr char kJobEsc = 0x1B, kJobGs = 0x1D;
// There is no closing null, so these 8 bytes must be appended with their sizeof and not as a C
// string.
const char kJobLanguageEntry[] = {kJobEsc, 0x01, '@', 'R', 'K', 'P', ' ', '\n'};

// Null when the control or its owner is missing, so callers need to test only the manager.
CUIProcMgr* ControlManager(CComCtrl* control) {
    CPsDlgObj* owner = control ? control->GetOwner() : nullptr;
    return owner ? owner->Manager() : nullptr;
}

// The DEVMODE's paper-source detail block carries the form file to the print
// path: the switch at 3112, the file-name kind (3) at 3116, the folder at
// 3120 and the file name at 3700.  A Japanese-language model (the word at
// 292) converts none of it.
constexpr size_t kJapaneseWordOffset = 292;
constexpr size_t kDetailSwitchOffset = 3112;
constexpr size_t kDetailKindOffset = 3116;
constexpr size_t kDetailFileNameOffset = 3700;
constexpr WORD kFileNameKind = 3;

// The longest 64-bit value takes 20 characters with its sign, so 24 bytes also hold the null.
std::string Decimal(long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    return text;
}

}  // namespace

// The two encodings run opposite ways, so a dmColor passed on unconverted would choose the other
// page language without any error.
BYTE DeleteJobColourOf(short dmColor) {
    switch (dmColor) {
    case 2: return kDeleteJobColour;
    case 1: return kDeleteJobMonochrome;
    default: return 0;
    }
}

bool BuildFormDeleteJob(const char* name, BYTE colour, std::string* job) {
    if (!job) return false;
    const char* language = nullptr;
    switch (colour) {
    case kDeleteJobColour: language = "@RKP EN LA=VKX/PAGE-COLOR\n"; break;
    case kDeleteJobMonochrome: language = "@RKP EN LA=VKX/PAGE\n"; break;
    default: return false;
    }
    // A null name stands for all forms and skips the check; a given name is checked before any
    // byte is put together.
    if (name && !Forms::IsValidFormName(name)) return false;
    static const char kOne[] = {1, 2, 3, 4};
    static const char kAll[] = {char(0xFC), char(0xFD), char(0xFE), char(0xFF)};
    // Neither prefix array ends in a null, hence the explicit length of 4.
    const std::string target = name ? std::string(kOne, 4) + name : std::string(kAll, 4) + "ALL";
    std::string out(kJobLanguageEntry, sizeof kJobLanguageEntry);
    out += language;
    out += kJobGs + Decimal(10) + "pmE";
    out += kJobGs + Decimal(0) + "mmE";
    // The number is the byte length of target with its prefix: a name of five characters gives 4 +
    // 5 = 9, and ALL gives 4 + 3 = 7. It is taken from the string itself, so the two cannot drift
    // apart.
    out += kJobGs + Decimal(long(target.size())) + "dfo{M" + target;
    out.append(kJobLanguageEntry, sizeof kJobLanguageEntry);
    *job = std::move(out);
    return true;
}

bool SendFormDeleteJob(CComCtrl* control, const char* name, BYTE colour) {
    std::string job;
    // Built first, so a bad name or colour is refused before the printer is looked up.
    if (!BuildFormDeleteJob(name, colour, &job)) return false;
    CUIProcMgr* manager = ControlManager(control);
    if (!manager || manager->PrinterName().empty()) return false;
    std::u16string document;
    if (!manager->Resources().GetString(kFormDeleteDocumentString, &document)) return false;
    return PrintRawData(manager->PrinterName().c_str(), document.c_str(), reinterpret_cast<const BYTE*>(job.data()),
                        DWORD(job.size())) == 1;
}

bool DevmodeNamesFormFile(const BYTE* devmode) {
    DWORD japanese = 0, detailSwitch = 0;
    WORD kind = 0, firstChar = 0;
    // Copied out because a byte buffer promises no alignment for these types. The last read ends
    // at 3700 + 2, so the buffer must hold at least 3702 bytes.
    std::memcpy(&japanese, devmode + kJapaneseWordOffset, sizeof japanese);
    std::memcpy(&detailSwitch, devmode + kDetailSwitchOffset, sizeof detailSwitch);
    std::memcpy(&kind, devmode + kDetailKindOffset, sizeof kind);
    std::memcpy(&firstChar, devmode + kDetailFileNameOffset, sizeof firstChar);
    return japanese == 0 && (detailSwitch & 1) && kind == kFileNameKind && firstChar != 0;
}

bool PrintFormRegistrationJob(CComCtrl* control, DWORD index) {
    CPsDlgObj* owner = control ? control->GetOwner() : nullptr;
    auto* dialog = dynamic_cast<CEmbedFormRegDlg*>(owner);
    CUIProcMgr* manager = ControlManager(control);
    auto* core = manager ? dynamic_cast<UICore::CUICore*>(manager->Core()) : nullptr;
    // core is null whenever the manager is, so this test covers the manager as well.
    if (!dialog || !core) return false;
    // One above the dialog's own slot, so that the dialog's snapshot is not overwritten: slot 0
    // gives key 1, slot -1 gives key 0.
    const LONG key = dialog->SnapshotSlot() + 1;
    CBackupUICore backup(core);
    if (!backup.Backup(key)) return false;
    // From here every path restores the saved items, so the user's settings
    // in the dialog are as before whatever failed.
    std::vector<BYTE> devmode(DriverDevmode::kSize);
    // The order matters: defaults first, the form's settings over them, then the conversion of the
    // result. The first failure skips the rest.
    const bool made = RestoreDefaultFunctions(dialog) && dialog->ApplyFormSettings(index) &&
                      manager->DevmodeConverter().GetDEVMODE(devmode.data(), core, 0);
    core->RestoreSnapshot(key);
    // A DEVMODE that does not name the form file would print an empty page
    // and register nothing: no job.
    if (!made || !DevmodeNamesFormFile(devmode.data())) return false;
    DWORD flags = 0;
    std::memcpy(&flags, devmode.data() + kDevmodeFlagsOffset, sizeof flags);
    // Clears just these two bits and keeps the others: 0x1C1 becomes 0x041. It has to happen
    // before CreateDCW, which takes its settings from this buffer.
    flags &= ~kRegisterClearedFlags;
    std::memcpy(devmode.data() + kDevmodeFlagsOffset, &flags, sizeof flags);

    std::u16string document;
    if (!manager->Resources().GetString(kFormRegisterDocumentString, &document)) return false;
    HDC dc = CreateDCW(u"WINSPOOL", manager->PrinterName().c_str(), nullptr,
                       reinterpret_cast<const DEVMODEW*>(devmode.data()));
    if (!dc) return false;
    return PrintEmptyDocument(document.c_str(), dc) == 1;
}

}  // namespace UIProc
