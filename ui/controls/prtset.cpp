/*
 * Turns the settings shown in a dialog into one text command and sends it to the printer as a raw
 * spool job. An execute button calls SendPanelCommand, which walks the dialog's controls, lets the
 * bindings of the button's group append their keyword and value pairs, and passes the text to
 * SendRawJob. The bindings hear of the sending only after the job was accepted, so one that tracks
 * what it last sent stays right after a failure. In the other direction, InitDialog puts values
 * read from the printer into the UI core before the controls start. The trace log buttons work
 * apart from this.
 */
#include "ui/controls/prtset.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "platform/window/commdlg.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/core/coreelements.h"
#include "ui/core/corefunction.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/uicore.h"
#include "ui/framework/dlgservices.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

constexpr int kChoiceFunction = 0;
constexpr int kPrtSetNumberFunction = 2;
constexpr WCHAR kTraceLogTail[] = u"\\ZAVRO\\PRINTER\\trace.log";
constexpr DWORD kCaptionWarning = 2001;
constexpr DWORD kCaptionQuestion = 2002;
constexpr DWORD kTraceDeleteQuestion = 5027;
constexpr DWORD kTraceWriteFailed = 7027;
constexpr DWORD kTraceDeleteFailed = 7028;
constexpr DWORD kTraceOnFunction = 555;
constexpr DWORD kTraceLevelFunction = 838;

// A null element and a failed read both give an empty string, which AppendCommand treats as
// nothing to send.
std::u16string Attribute(const UICore::CCoreBaseInfo* element, const WCHAR* name) {
    WCHAR buffer[kPanelWordMax + 1] = {};
    if (element == nullptr || !element->GetAttribute(nullptr, name, buffer, kPanelWordMax + 1)) return {};
    return buffer;
}

// Widens byte by byte, so it suits only plain ASCII such as formatted numbers.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

bool IsControlCharacter(char16_t c) { return c < 0x20 || c == 0x7F; }

}  // namespace

// Blanks and equals signs are allowed in a value, and an empty value passes too, since the second
// value of a choice may be empty.
bool IsPanelValue(const std::u16string& value) {
    for (char16_t c : value)
        if (IsControlCharacter(c)) return false;
    return true;
}

// A blank or an equals sign in the keyword would shift the border between keyword and value. An
// empty keyword passes here, so callers test for it separately.
bool IsPanelKeyword(const std::u16string& keyword) {
    for (char16_t c : keyword)
        if (IsControlCharacter(c) || c == u' ' || c == u'=') return false;
    return true;
}

// --- Bindings ------------------------------------------------------------------

void CUIPrtSetData::GetChoiceValues(UICore::CCoreBaseInfo* item, std::u16string* first, std::u16string* second) {
    *first = Attribute(item, u"L");
    *second = Attribute(item, u"LL");
}

void CUIPrtSetData::GetNumberValue(UICore::CCoreBaseInfo* item, std::u16string* out) {
    LONG x = 0;
    // Clearing first means that an item without a number yields an empty text and adds nothing to
    // the command.
    out->clear();
    if (item != nullptr && item->GetXValue(&x)) *out = Ascii(std::to_string(x).c_str());
}

// The number counts tenths: 5 is sent as "0.5" and -15 as "-1.5".
void CUIOffsetSetData::GetNumberValue(UICore::CCoreBaseInfo* item, std::u16string* out) {
    LONG x = 0;
    out->clear();
    if (item == nullptr || !item->GetXValue(&x)) return;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(x) / 10.0);
    *out = Ascii(text);
}

// The keyword comes from the function in the XML core, the values from the current item. Keyword K
// with values 3 and 5 appends " K=3 K=5"; without a second value only the first pair is added. A
// function that is neither a choice nor a number leaves the value empty. The command is unchanged
// whenever 0 is returned.
int CUIPrtSetData::AppendCommand(std::u16string* command) {
    UICore::CUICore* xml = XmlCore();
    UICore::CCoreFunction* function = xml != nullptr ? xml->FindFunction(functionId_) : nullptr;
    if (function == nullptr) return 0;
    const std::u16string keyword = Attribute(function, u"L");
    UICore::CCoreBaseInfo* item = GetCurrentItem();
    if (item == nullptr) return 0;
    std::u16string first, second;
    const int kind = core_ != nullptr ? core_->GetFunctionKind(functionId_) : -1;
    if (kind == kChoiceFunction)
        GetChoiceValues(item, &first, &second);
    else if (kind == kPrtSetNumberFunction)
        GetNumberValue(item, &first);
    if (keyword.empty() || first.empty()) return 0;
    // A pair that would break out of its line adds nothing.
    if (!IsPanelKeyword(keyword) || !IsPanelValue(first) || !IsPanelValue(second)) return 0;
    *command += u" " + keyword + u"=" + first;
    if (!second.empty()) *command += u" " + keyword + u"=" + second;
    return 1;
}

// Adds the setting only when the selection differs from the one last sent. After a reset to 0, any
// selection other than 0 counts as a change.
int CUIUsbSpeedSetData::AppendCommand(std::u16string* command) {
    DWORD current = 0;
    if (core_ == nullptr || !core_->GetCurrentItemId(functionId_, &current) || current == lastSent_) return 0;
    return CUIPrtSetData::AppendCommand(command);
}

// Called after a successful job only. After a failed one the old value stays, so the next click
// sends the setting again.
void CUIUsbSpeedSetData::OnCommandSent() {
    DWORD current = 0;
    if (core_ != nullptr && core_->GetCurrentItemId(functionId_, &current)) lastSent_ = current;
}

// When the printer's settings have been read, the current item is what the printer holds and
// becomes the value to compare with; otherwise 0 stands for unknown.
void CUIUsbSpeedSetData::SyncWithPrinter() {
    DWORD read = 0, current = 0;
    if (core_ == nullptr || !core_->GetCurrentItemId(kPrinterSettingsReadFunction, &read) || read != 1) {
        lastSent_ = 0;
        return;
    }
    lastSent_ = core_->GetCurrentItemId(functionId_, &current) ? current : 0;
    UICore::CUICore* xml = XmlCore();
    // An item that is not visible is replaced by the XML core's selected one. The printer's value
    // was stored before this, so a replacement that differs from it is sent with the next command.
    if (xml != nullptr && !core_->IsItemVisible(functionId_, current, 1, 0))
        SelectItem(xml->GetSelectedItem(functionId_), 0);
}

// --- Controls --------------------------------------------------------------------

void COffsetSlider::ShowLabel() {
    // The track bar counts in tenths, so position 25 is shown as "2.5".
    const LONG position = LONG(Send(TBM_GETPOS, 0, 0));
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(position) / 10.0);
    SetDlgItemTextW(OwnerHwnd(), label_, Ascii(text).c_str());
}

int COffsetSlider::ShowValue() {
    // The base class runs first because the label is read back from the track bar's position.
    const int result = CSlider::ShowValue();
    ShowLabel();
    return result;
}

int COffsetSlider::StoreValue(int propagate) {
    ShowLabel();
    return CSlider::StoreValue(propagate);
}

int CUSBSpeedCombo::Initialize() {
    // This may change the selection, so it comes before the refresh that displays it.
    if (auto* binding = dynamic_cast<CUIPrtSetData*>(binding_.get())) binding->SyncWithPrinter();
    return Refresh(1);
}

int CStandbyCombo::Initialize() {
    // An id of 0 can mean either no current item or an item whose id is 0; the core's own answer
    // tells them apart.
    if (binding_ != nullptr && CurrentItemId() == 0) {
        DWORD current = 0;
        // Only a function that has a current item with id 0 shows it.
        if (binding_->Core() != nullptr && binding_->Core()->GetCurrentItemId(binding_->FunctionId(), &current))
            showZero_ = 1;
    }
    return Refresh(1);
}

int CStandbyCombo::GetVisibleItemText(UICore::CCoreItemInfo* item, std::u16string* out) {
    if (item == nullptr) return 0;
    // The start value -1 keeps an item without a readable "a" from being taken for item 0.
    LONG id = -1;
    if (item->GetAttributeInt(nullptr, u"a", &id) && id == 0 && showZero_ == 0) return 0;
    return CCombo::GetVisibleItemText(item, out);
}

// The last line is left open on purpose: the pairs are appended to it, and SendPanelCommand ends
// it.
std::u16string PanelHeadSettings() { return u"\x1b\x01@RKP \n@RKP SE LA=VKX/PAGE\n@RKP DE"; }
std::u16string PanelHeadControl() { return u"\x1b\x01@RKP \n@RKP PC"; }

// The third argument is the group number that SendPanelCommand compares with "dj" of each
// function. Other control ids give null.
CPrtSetExecButton* MakePrtSetExecButton(CPsDlgObj* owner, int controlId) {
    switch (controlId) {
    case 16047: return new CPrtSetExecButton(owner, controlId, 1, PanelHeadSettings());
    case 16048: return new CPrtSetExecButton(owner, controlId, 2, PanelHeadSettings());
    case 17617: return new CPrtSetExecButton(owner, controlId, 3, PanelHeadControl());
    case 17630: return new CPrtSetExecButton(owner, controlId, 4, PanelHeadControl());
    case 17633: return new CPrtSetExecButton(owner, controlId, 5, PanelHeadControl());
    default: return nullptr;
    }
}

int CPrtSetExecButton::OnClicked() {
    SendPanelCommand(owner_, command_, head_);
    return 1;
}

// --- The command ----------------------------------------------------------------------

BOOL SendPanelCommand(CPsDlgObj* dialog, int command, const std::u16string& head) {
    if (dialog == nullptr) return FALSE;
    std::u16string text = head;
    std::vector<CUIPrtSetData*> taking;
    for (IComCtrl* control : dialog->Controls()) {
        auto* base = dynamic_cast<CComCtrl*>(control);
        CUIData* binding = base != nullptr ? base->Binding() : nullptr;
        if (binding == nullptr || binding->FunctionId() == 0 || binding->Core() == nullptr) continue;
        if (!binding->Core()->IsFunctionVisible(binding->FunctionId(), 0) || !binding->IsPrinterSetting()) continue;
        UICore::CUICore* xml = binding->XmlCore();
        UICore::CCoreFunction* function = xml != nullptr ? xml->FindFunction(binding->FunctionId()) : nullptr;
        // A function without a readable "dj" gets -1, which matches none of the groups 1 to 5 that
        // the buttons use.
        LONG group = -1;
        if (function == nullptr || !function->GetAttributeInt(nullptr, u"dj", &group)) group = -1;
        if (group != command) continue;
        auto* setting = dynamic_cast<CUIPrtSetData*>(binding);
        if (setting == nullptr) continue;
        setting->AppendCommand(&text);
        // The binding is noted even when it appended nothing, so it too is told when the job has
        // gone out.
        taking.push_back(setting);
    }
    text += u"\n";
    // Pairs start with a blank, so searching with it keeps a keyword that merely ends in US from
    // matching. The extra line can be added only after the line break above has closed the
    // settings line.
    if (text.find(u" US=") != std::u16string::npos) text += u"@RKP PR EXEC\n";
    if (!SendRawJob(dialog, text)) return FALSE;
    for (CUIPrtSetData* setting : taking) setting->OnCommandSent();
    return TRUE;
}

// Returns TRUE only when the whole text was written and the document was ended. The text goes out
// in the system's ANSI code page, so the length is counted in bytes after conversion.
BOOL SendRawJob(CPsDlgObj* dialog, const std::u16string& text) {
    CUIProcMgr* manager = dialog != nullptr ? dialog->Manager() : nullptr;
    if (manager == nullptr || manager->PrinterName().empty()) return FALSE;
    const std::string bytes = zv::U16ToMb(text, CP_ACP);
    // OpenPrinterW takes a pointer to writable text, hence the copy.
    std::u16string name = manager->PrinterName();
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) return FALSE;
    DOC_INFO_1W info{const_cast<LPWSTR>(kPanelDocumentName), nullptr, nullptr};
    if (StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)) == 0) {
        ClosePrinter(printer);
        return FALSE;
    }
    DWORD written = 0;
    // A short write counts as a failure even when the call itself succeeds.
    const BOOL whole = WritePrinter(printer, const_cast<char*>(bytes.data()), DWORD(bytes.size()), &written) &&
                       written == DWORD(bytes.size());
    BOOL sent = FALSE;
    if (whole)
        sent = EndDocPrinter(printer);
    else
        AbortPrinter(printer);
    ClosePrinter(printer);
    return sent;
}

int CPrtSetOkButton::OnClicked() {
    auto* standby = dynamic_cast<CStandbyCombo*>(owner_ != nullptr ? owner_->FindControl(kStandbyCombo) : nullptr);
    // A negative key state means the key is down. With Ctrl and Shift held, OK reveals the standby
    // item with id 0 and returns without the normal OK handling; in a dialog without that combo it
    // acts as usual.
    if (GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_SHIFT) < 0 && standby != nullptr) {
        standby->SetShowZero(1);
        owner_->RefreshControl(kStandbyCombo, 1);
        return 1;
    }
    return COKButton::OnClicked();
}

// --- The trace log ----------------------------------------------------------------------

std::u16string TraceLogPath() {
    WCHAR folder[MAX_PATH] = {};
    // The folder is created if it does not exist. A failure gives an empty path, which the buttons
    // check before they touch a file.
    if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, TRUE)) return {};
    return std::u16string(folder) + kTraceLogTail;
}

int CTraceSaveButton::OnClicked() {
    const std::u16string log = TraceLogPath();
    if (log.empty()) return 0;
    // The dialog shows the buffer's content as the suggested name, so it must start out empty.
    WCHAR path[MAX_PATH] = {};
    // Pairs of description and pattern, each part ended by a null. The list needs a second null at
    // its end, which the literal's own terminator supplies.
    static constexpr WCHAR kFilter[] = u"txt files(*.txt)\0*.txt\0all files(*.*)\0*.*\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = OwnerHwnd();
    ofn.lpstrFilter = kFilter;
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrTitle = u"Save";
    ofn.lpstrDefExt = u"txt";
    ofn.Flags = OFN_OVERWRITEPROMPT;
    if (!GetSaveFileNameW(&ofn)) return 0;
    // Overwriting is allowed here because the save dialog has already asked about an existing
    // file.
    return CopyFileW(log.c_str(), path, FALSE) ? 1 : 0;
}

int CTraceDeleteButton::OnClicked() {
    CUIMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    // Any answer but Yes counts as handled and leaves the log alone.
    if (MessageBoxByID(OwnerHwnd(), manager, kTraceDeleteQuestion, kCaptionQuestion, MB_ICONWARNING | MB_YESNO) != IDYES)
        return 1;
    const std::u16string log = TraceLogPath();
    if (log.empty()) return 0;
    if (DeleteFileW(log.c_str())) return 1;
    MessageBoxByID(OwnerHwnd(), manager, kTraceDeleteFailed, kCaptionWarning, MB_ICONWARNING);
    return 0;
}

int CTraceUpdateButton::OnClicked() {
    CUIProcMgr* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
    if (manager == nullptr || manager->Core() == nullptr) return 0;
    // -1 means that no mode was found: an unknown level then shows the warning without any attempt
    // to write. With tracing off the mode is 0 whatever the level.
    LONG mode = -1;
    if (CurrentItemOf(owner_, kTraceOnFunction) != 1) {
        mode = 0;
    } else {
        switch (CurrentItemOf(owner_, kTraceLevelFunction)) {
        case 1: mode = 19; break;
        case 2: mode = 1; break;
        case 3: mode = 3; break;
        default: break;
        }
    }
    if (mode < 0 || !DDI::CIFAUDF().SetTraceMode(mode)) {
        MessageBoxByID(OwnerHwnd(), manager, kTraceWriteFailed, kCaptionWarning, MB_ICONWARNING);
        return 0;
    }
    return 1;
}

// --- The dialog ----------------------------------------------------------------------

int CPrinterSettingDlg::InitDialog() {
    CUIProcMgr* manager = Manager();
    UICore::IUICore* core = manager != nullptr ? manager->Core() : nullptr;
    DWORD read = 0;
    // The printer is asked only when function kPrinterSettingsReadFunction is at 1, the same
    // condition that SyncWithPrinter uses.
    if (core != nullptr && core->GetCurrentItemId(kPrinterSettingsReadFunction, &read) && read == 1 &&
        manager->BidiClient() != nullptr) {
        if (std::unique_ptr<DDI::CTotalStatus> status = manager->BidiClient()->GetTotalStatus(GetHwnd(), manager)) {
            const LONGLONG panel[7] = {status->TotalStatusField1(), status->TotalStatusField2(),
                                       status->TotalStatusField3(), status->TotalStatusField4(),
                                       status->TotalStatusField5(), status->TotalStatusField6(),
                                       status->TotalStatusField7()};
            // The seven values go to functions 252 to 258 in order. One that is negative or does
            // not fit in 32 bits leaves its selection as it was; without the check 0x100000005
            // would be cut down to 5.
            for (DWORD i = 0; i < 7; ++i)
                if (panel[i] >= 0 && panel[i] <= 0xFFFFFFFFLL) core->SelectItemById(252 + i, DWORD(panel[i]), 0, 0);
            // Here 0 selects item 1 and anything else item 2, whereas for the next two a value of
            // 1 selects item 1 and anything else item 2.
            core->SelectItemById(567, status->TotalStatusField8() != 0 ? 2 : 1, 0, 0);
            core->SelectItemById(568, status->TotalStatusField9() == 1 ? 1 : 2, 0, 0);
            core->SelectItemById(569, status->TotalStatusField10() == 1 ? 1 : 2, 0, 0);
        }
    }
    // The base class comes last so that the controls it sets up find the printer's values already
    // selected.
    return CRkpCmdDlg::InitDialog();
}

void InstallPrinterSettingDialog() {
    RegisterModalDialogClass(CPrinterSettingDlg::kTemplate,
                             [](CUIProcMgr* manager, WORD, LONG slot, LPARAM) -> CPsDlgObj* {
                                 return new CPrinterSettingDlg(manager, slot);
                             });
}

}  // namespace UIProc
