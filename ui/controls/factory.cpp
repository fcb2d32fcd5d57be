/*
 * Turns a control code into a bound control object. The upper 16 bits of the code pick the route:
 * kind 0 looks the id up in the sorted class table, takes the class name found there and searches
 * two name-to-function maps, while kinds 1 to 10 go from a fixed name list to a third map. An id
 * missing from the table falls through to creators that other code registers at run time. On each
 * route the object is constructed first and has BindItem called second, and a null result means
 * that no object was made. InstallControlFactory connects this to the dialog code.
 */
#include "ui/controls/factory.h"

#include "ui/controls/formrequest.h"
#include "ui/controls/freesize.h"

#include <algorithm>
#include <map>
#include <memory>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <type_traits>

#include "ui/controls/aboutcontrols.h"
#include "ui/controls/button.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/combo.h"
#include "ui/controls/commonspin.h"
#include "ui/controls/ctrltemplates.h"
#include "ui/controls/dlgbuttons.h"
#include "ui/controls/equipment.h"
#include "ui/controls/favoritecontrols.h"
#include "ui/controls/featurecontrols.h"
#include "ui/controls/formcontrols.h"
#include "ui/controls/formrequest.h"
#include "ui/controls/icon.h"
#include "ui/controls/imagecontrols.h"
#include "ui/controls/jobtext.h"
#include "ui/controls/label.h"
#include "ui/controls/listview.h"
#include "ui/controls/nexthidemsg.h"
#include "ui/controls/optsource.h"
#include "ui/controls/orientationpictures.h"
#include "ui/controls/outpaper.h"
#include "ui/controls/photosample.h"
#include "ui/controls/previewimage.h"
#include "ui/controls/prtset.h"
#include "ui/controls/usersettings.h"
#include "ui/controls/utilbuttons.h"
#include "ui/controls/radio.h"
#include "ui/controls/settinginfoctrls.h"
#include "ui/controls/slider.h"
#include "ui/controls/spintext.h"
#include "ui/controls/stampbuttons.h"
#include "ui/controls/stampcontrols.h"
#include "ui/controls/stampdialogs.h"
#include "ui/controls/stamppreview.h"
#include "ui/controls/stamptintcontrols.h"
#include "ui/controls/statusimages.h"
#include "ui/controls/subdlgbuttons.h"
#include "ui/controls/text.h"
#include "ui/controls/textarea.h"
#include "ui/core/traceservices.h"

namespace UIProc {

namespace {

using Creator = CComCtrl* (*)(CPsDlgObj* owner, int id);

// Gives classes with an (owner, id) constructor one common function signature, so that plain
// function pointers to them can sit in one map. T must derive from CComCtrl, since the new object
// is returned as a pointer to that base.
template <class T>
CComCtrl* Make(CPsDlgObj* owner, int id) {
    return new T(owner, id);
}

// The plain edit of the generic kind: no refresh of the dialog per edit.
CComCtrl* MakeText(CPsDlgObj* owner, int id) { return new CText(owner, id, 0); }
// The execute buttons: the command number and head by id.
CComCtrl* MakePrtSetExec(CPsDlgObj* owner, int id) { return MakePrtSetExecButton(owner, id); }

// The field buttons of the security-string dialog, with their tokens.
template <class T>
CComCtrl* MakeField(CPsDlgObj* owner, int id) {
    // The token is worked out from the control id here, because a Creator receives nothing but
    // owner and id. This lets one class serve several buttons that differ just in their id.
    return new T(owner, id, SecurityFieldToken(id));
}

// The classes that can be made, by the names of the id table.
const std::map<std::string, Creator>& Creators() {
    // Built once, on the first call, and shared by later calls. The keys are compared as plain
    // text with className of the id table, so a template class must be spelled exactly as in the
    // table, with "UIProc::" inside the angle brackets. A key that differs by one space is simply
    // not found, and CreateSettingsControl then reports "class not built".
    static const std::map<std::string, Creator> creators = {
        {"CLabel", &Make<CLabel>},
        {"CCheckBox", &Make<CCheckBox>},
        {"CRadio", &Make<CRadio>},
        {"CCombo", &Make<CCombo>},
        {"CTextArea", &Make<CTextArea>},
        {"CSlider", &Make<CSlider>},
        {"CPasswordText", &Make<CPasswordText>},
        {"CUserJobText", &Make<CUserJobText>},
        {"CPasswordTextTmpl<UIProc::CPasswordText>", &Make<CPasswordTextTmpl<CPasswordText>>},
        {"CPasswordTextTmpl<UIProc::CUserJobText>", &Make<CPasswordTextTmpl<CUserJobText>>},
        {"COKButton", &Make<COKButton>},
        {"CCancelButton", &Make<CCancelButton>},
        {"CHelpButton", &Make<CHelpButton>},
        {"CDefaultButton", &Make<CDefaultButton>},
        {"CHeaderDefaultButton", &Make<CHeaderDefaultButton>},
        {"CAboutOKButton", &Make<CAboutOKButton>},
        {"CExtSetOKButton", &Make<CExtSetOKButton>},
        {"CSecurityOKButton", &Make<CSecurityOKButton>},
        {"CPasswordOKButton", &Make<CPasswordOKButton>},
        {"COptionOKButton", &Make<COptionOKButton>},
        {"CDecorOKButton", &Make<CDecorOKButton>},
        {"CUnitRadio", &Make<CUnitRadio>},
        {"CPaperSizeTextArea", &Make<CPaperSizeTextArea>},
        {"CPaperSaveButton", &Make<CPaperSaveButton>},
        {"CPaperDeleteButton", &Make<CPaperDeleteButton>},
        {"CFreeSizeOKButton", &Make<CFreeSizeOKButton>},
        {"CFreeSizeCancelButton", &Make<CFreeSizeCancelButton>},
        {"COutPaperStatic", &Make<COutPaperStatic>},
        {"COutPaperCombo", &Make<COutPaperCombo>},
        {"COutSizeCombo", &Make<COutSizeCombo>},
        {"CZoomOutPaperOKButton", &Make<CZoomOutPaperOKButton>},
        {"CZoomOutPaperCancelButton", &Make<CZoomOutPaperCancelButton>},
        {"CFormNameCombo", &Make<CFormNameCombo>},
        {"CFormDetailsButton", &Make<CFormDetailsButton>},
        {"CFormSettingButton", &Make<CFormSettingButton>},
        {"CFormEditButton", &Make<CFormEditButton>},
        {"COptionImage", &Make<COptionImage>},
        {"CMessageIcon", &Make<CMessageIcon>},
        {"CMessageLabel", &Make<CMessageLabel>},
        {"CNextHideChk", &Make<CNextHideChk>},
        {"CAdsecCtrlTmpl<UIProc::CLabel>", &Make<CAdsecCtrlTmpl<CLabel>>},
        {"CAdsecCtrlTmpl<UIProc::CCheckBox>", &Make<CAdsecCtrlTmpl<CCheckBox>>},
        {"CAdsecCtrlTmpl<UIProc::CDefaultButton>", &Make<CAdsecCtrlTmpl<CDefaultButton>>},
        {"CDecorFormCtrlTmpl<UIProc::CCheckBox>", &Make<CDecorFormCtrlTmpl<CCheckBox>>},
        {"CFormCreateCtrlTmpl<UIProc::CRadio>", &Make<CFormCreateCtrlTmpl<CRadio>>},
        {"CUtilityOstrelCtrlTmpl<UIProc::CLabel>", &Make<CUtilityOstrelCtrlTmpl<CLabel>>},
        {"CChangedInfoText", &Make<CChangedInfoText>},
        {"CSetInfoText", &Make<CSetInfoText>},
        {"CSetInfoPrintButton", &Make<CSetInfoPrintButton>},
        {"CSetInfoButton", &Make<CSetInfoButton>},
        {"CFavoriteShowFirstCheck", &Make<CFavoriteShowFirstCheck>},
        {"CUpButton", &Make<CUpButton>},
        {"CDownButton", &Make<CDownButton>},
        {"CBottomButton", &Make<CBottomButton>},
        {"CTopButton", &Make<CTopButton>},
        {"CFavoriteIconList", &Make<CFavoriteIconList>},
        {"CFavoriteExplText", &Make<CFavoriteExplText>},
        {"CSaveDlgButton", &Make<CSaveDlgButton>},
        {"CImportButton", &Make<CImportButton>},
        {"CExportButton", &Make<CExportButton>},
        {"CFavoriteDeleteButton", &Make<CFavoriteDeleteButton>},
        {"CFavoriteUserIconList", &Make<CFavoriteUserIconList>},
        {"CFavoriteNameText", &Make<CFavoriteNameText>},
        {"CFavoriteSaveButton", &Make<CFavoriteSaveButton>},
        {"CFavoriteUserExplText", &Make<CFavoriteUserExplText>},
        {"CFavoriteUserDefList", &Make<CFavoriteUserDefList>},
        // The user settings of the setting-information dialogs.
        {"CSettingTextArea", &Make<CSettingTextArea>},
        {"CSaveButton", &Make<CSaveButton>},
        {"CDeleteButtonUserSetting", &Make<CDeleteButtonUserSetting>},
        // The printer-setting controls and the trace buttons.
        {"CPrtSetCtrlTmpl<UIProc::CCombo>", &Make<CPrtSetCtrlTmpl<CCombo>>},
        {"CPrtSetCtrlTmpl<UIProc::CCheckBox>", &Make<CPrtSetCtrlTmpl<CCheckBox>>},
        {"CUSBSpeedCombo", &Make<CUSBSpeedCombo>},
        {"CStandbyCombo", &Make<CStandbyCombo>},
        {"CPrtSetExecButton", &MakePrtSetExec},
        {"CPrtSetOkButton", &Make<CPrtSetOkButton>},
        {"CTraceSaveButton", &Make<CTraceSaveButton>},
        {"CTraceDeleteButton", &Make<CTraceDeleteButton>},
        {"CTraceUpdateButton", &Make<CTraceUpdateButton>},
        {"CDriverUpdateButton", &Make<CDriverUpdateButton>},
        {"CExecuteJobConPrvButton", &Make<CExecuteJobConPrvButton>},
        {"COptSourceTextArea", &Make<COptSourceTextArea>},
        {"CEquipInfoTextArea", &Make<CEquipInfoTextArea>},
        {"CGetEquipInfoRadio", &Make<CGetEquipInfoRadio>},
        {"CSetEquipInfoRadio", &Make<CSetEquipInfoRadio>},
        {"CGetFromPrinterButton", &Make<CGetFromPrinterButton>},
        {"CMemoryCombo", &Make<CMemoryCombo>},
        {"CStatusMonitorImage", &Make<CStatusMonitorImage>},
        // The status images and buttons.
        {"CTonerImage", &Make<CTonerImage>},
        {"CPhotoConFrame", &Make<CPhotoConFrame>},
        {"CPhotoConStatus", &Make<CPhotoConStatus>},
        {"CTonerStsImageK", &Make<CTonerStsImageK>},
        {"CTonerStsImageC", &Make<CTonerStsImageC>},
        {"CTonerStsImageM", &Make<CTonerStsImageM>},
        {"CTonerStsImageY", &Make<CTonerStsImageY>},
        {"CPhotoStsImageK", &Make<CPhotoStsImageK>},
        {"CPhotoStsImageC", &Make<CPhotoStsImageC>},
        {"CPhotoStsImageM", &Make<CPhotoStsImageM>},
        {"CPhotoStsImageY", &Make<CPhotoStsImageY>},
        {"CBlackLabel", &Make<CBlackLabel>},
        {"CGetInformationButton", &Make<CGetInformationButton>},
        {"CVersionOstrelButton", &Make<CVersionOstrelButton>},
        {"CDispTonerRadio", &Make<CDispTonerRadio>},
        {"CNoDispTonerRadio", &Make<CNoDispTonerRadio>},
        {"CPaperSizeCombo", &Make<CPaperSizeCombo>},
        {"CPaperSourceCombo", &Make<CPaperSourceCombo>},
        {"CManualCombo", &Make<CManualCombo>},
        {"COutputTrayCombo", &Make<COutputTrayCombo>},
        {"CCollateCheckBox", &Make<CCollateCheckBox>},
        {"CColorMonoRadio", &Make<CColorMonoRadio>},
        {"CMonoRadioExtSet", &Make<CMonoRadioExtSet>},
        {"CExtSetButton", &Make<CExtSetButton>},
        {"CExtResSlider", &Make<CExtResSlider>},
        {"COrleskCheckBox", &Make<COrleskCheckBox>},
        {"CQTVIcon", &Make<CQTVIcon>},
        {"CQtvEffectSlider", &Make<CQtvEffectSlider>},
        {"CVersionStatic", &Make<CVersionStatic>},
        {"CCopyrightStatic", &Make<CCopyrightStatic>},
        {"CPasswordCheckBox", &Make<CPasswordCheckBox>},
        {"CZoomCheckBox", &Make<CZoomCheckBox>},
        {"CZoomRateCheckBox", &Make<CZoomRateCheckBox>},
        {"CCommonImageTextArea", &Make<CCommonImageTextArea>},
        {"CStampOKButton", &Make<CStampOKButton>},
        {"CTintOKButton", &Make<CTintOKButton>},
        {"CStampCancelButton", &Make<CStampCancelButton>},
        {"CTintCancelButton", &Make<CTintCancelButton>},
        {"CStampDefaultButton", &Make<CStampDefaultButton>},
        {"CTintDefaultButton", &Make<CTintDefaultButton>},
        {"CStampAddButton", &Make<CStampAddButton>},
        {"CTintAddButton", &Make<CTintAddButton>},
        {"CStampSetButton", &Make<CStampSetButton>},
        {"CTintSetButton", &Make<CTintSetButton>},
        {"CSecStrAddButton", &MakeField<CSecStrAddButton>},
        {"CSecStrAddStampOnlyButton", &MakeField<CSecStrAddStampOnlyButton>},
        {"CAdsecCtrlTmpl<UIProc::CAdsecStampTintCombo>", &Make<CAdsecCtrlTmpl<CAdsecStampTintCombo>>},
        {"CPreviewStamp", &Make<CPreviewStamp>},
        {"CPreviewTint", &Make<CPreviewTint>},
        {"CStampSlider", &Make<CStampSlider>},
        {"CTintSlider", &Make<CTintSlider>},
        {"CMarkNameCombo", &Make<CMarkNameCombo>},
        {"CTintNameCombo", &Make<CTintNameCombo>},
        {"CMarkNameText", &Make<CMarkNameText>},
        {"CTintNameText", &Make<CTintNameText>},
        {"CDeleteButtonStamp", &Make<CDeleteButtonStamp>},
        {"CDeleteButtonTint", &Make<CDeleteButtonTint>},
        {"CTextStaticStamp", &Make<CTextStaticStamp>},
        {"CTextStaticTint", &Make<CTextStaticTint>},
        {"CTextTextStamp", &Make<CTextTextStamp>},
        {"CMultiTextText", &Make<CMultiTextText>},
        {"CTextTextTint", &Make<CTextTextTint>},
        {"CSecurityStrAddButtonStamp", &Make<CSecurityStrAddButtonStamp>},
        {"CSecurityStrAddButtonTint", &Make<CSecurityStrAddButtonTint>},
        {"CFontCombo", &Make<CFontCombo>},
        {"CAngleTextStamp", &Make<CAngleTextStamp>},
        {"CAngleTextTint", &Make<CAngleTextTint>},
        {"CChgTopStrCheckBoxStamp", &Make<CChgTopStrCheckBoxStamp>},
        {"CChgTopStrCheckBoxTint", &Make<CChgTopStrCheckBoxTint>},
        {"CCamouflageIcon", &Make<CCamouflageIcon>},
        {"CTextRadio", &Make<CTextRadio>},
        {"CBitmapRadio", &Make<CBitmapRadio>},
        {"CFileNameStatic", &Make<CFileNameStatic>},
        {"COpenFileButton", &Make<COpenFileButton>},
        {"CColorCombo", &Make<CColorCombo>},
    };
    return creators;
}

// The classes made with construction values: the values of the id table
// ("id" the control id), in order.
using ValueCreator = CComCtrl* (*)(CPsDlgObj* owner, const std::vector<int>& values);
// Builds a T from a list of numbers whose length is known at run time, while the constructor is
// picked at compile time. The list has to match that constructor exactly. For a T that takes owner
// and three ints, {101, 5, 7} makes an object, whereas {101, 5} gives null and constructs nothing.
template <class T>
CComCtrl* MakeWith(CPsDlgObj* owner, const std::vector<int>& v) {
    // The longest form is tested first, so a T that accepts four ints needs four values even if it
    // also has a shorter constructor or default arguments. The branches not taken are discarded by
    // if constexpr, so T need not have the constructors they name. The last branch has no test: a
    // T without a two-int constructor fails to compile there.
    if constexpr (std::is_constructible_v<T, CPsDlgObj*, int, int, int, int>)
        return v.size() == 4 ? new T(owner, v[0], v[1], v[2], v[3]) : nullptr;
    else if constexpr (std::is_constructible_v<T, CPsDlgObj*, int, int, int>)
        return v.size() == 3 ? new T(owner, v[0], v[1], v[2]) : nullptr;
    else
        return v.size() == 2 ? new T(owner, v[0], v[1]) : nullptr;
}
// Separate from Creators() because these functions take a list of values instead of an id. The
// control id reaches the constructor as one of those values, where the table row says "id". A new
// class goes into this map when its constructor needs more than owner and id.
const std::map<std::string, ValueCreator>& ValueCreators() {
    static const std::map<std::string, ValueCreator> creators = {
        {"CShowDialogButton", &MakeWith<CShowDialogButton>},
        {"CBitmapIcon", &MakeWith<CBitmapIcon>},
        {"CCommonSpinText", &MakeWith<CCommonSpinText>},
        {"CPaperSizeSpinText", &MakeWith<CPaperSizeSpinText>},
        {"CPaperNameText", &MakeWith<CPaperNameText>},
        {"CAdsecCtrlTmpl<UIProc::CShowDialogButton>", &MakeWith<CAdsecCtrlTmpl<CShowDialogButton>>},
        {"CRegWriteCtrlTmpl<UIProc::CShowDialogButton>", &MakeWith<CRegWriteCtrlTmpl<CShowDialogButton>>},
        {"CDecorFormCtrlTmpl<UIProc::CShowDialogButton>", &MakeWith<CDecorFormCtrlTmpl<CShowDialogButton>>},
        {"CAdLockNotSetDefaultCtrlTmpl<UIProc::CCheckBox>", &MakeWith<CAdLockNotSetDefaultCtrlTmpl<CCheckBox>>},
        {"COffsetSlider", &MakeWith<COffsetSlider>},
        {"CPrtSetOffsetSlider", &MakeWith<CPrtSetOffsetSlider>},
        {"CStsSheet2007Button", &MakeWith<CStsSheet2007Button>},
        {"CReserveJobsButton", &MakeWith<CReserveJobsButton>},
        {"CConsumablesInfoButton", &MakeWith<CConsumablesInfoButton>},
        {"CExOptionSetButton", &MakeWith<CExOptionSetButton>},
        {"COutSettingsIcon", &MakeWith<COutSettingsIcon>},
        {"CPrinterImage", &MakeWith<CPrinterImage>},
        {"COrderOnlineButton", &MakeWith<COrderOnlineButton>},
        {"CUtilityOstrelCtrlTmpl<UIProc::COstrelExecButton>", &MakeWith<CUtilityOstrelCtrlTmpl<COstrelExecButton>>},
        {"CPrnQualityImage", &MakeWith<CPrnQualityImage>},
        {"CExtSetSliderText", &MakeWith<CExtSetSliderText>},
        {"CMaskBitmapIcon", &MakeWith<CMaskBitmapIcon>},
        {"CStampMarkCombo", &MakeWith<CStampMarkCombo>},
        {"CBlockCopyCombo", &MakeWith<CBlockCopyCombo>},
        {"C4PageMergeBMP", &MakeWith<C4PageMergeBMP>},
        {"CBindingMarginIcon", &MakeWith<CBindingMarginIcon>},
        {"CFileNameText", &MakeWith<CFileNameText>},
        {"CNameText", &MakeWith<CNameText>},
        {"CSetInfoTextUserEdit", &MakeWith<CSetInfoTextUserEdit>},
    };
    return creators;
}

// The construction values of an entry; empty when a value is not a number.
std::vector<int> ConstructionValues(const ControlClassEntry& e) {
    // Stays in the order of the text, since MakeWith passes the numbers on by position. For a row
    // with id 101 and values "id, 5,-2" the result is {101, 5, -2}.
    std::vector<int> out;
    // The text must not be null, because a std::string is built straight from it. A row without
    // construction values uses an empty string, which skips the loop and returns an empty list.
    std::string text = e.values;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        // The last item has no comma after it and runs to the end of the text.
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(at, end - at);
        // Trims blanks on both sides. For an item of blanks alone, find_first_not_of gives npos
        // and the first erase empties the string; find_last_not_of then also gives npos, and npos
        // + 1 wraps to 0, so the second erase is harmless on the empty string.
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        // The word stands for the row's own id, so rows for different controls of one class can
        // share the same values text.
        if (item == "id") {
            out.push_back(e.id);
        } else {
            char* stop = nullptr;
            const long v = std::strtol(item.c_str(), &stop, 10);
            // The number has to use up the whole item: "12x" stops at the x and rejects the row.
            // The check for an empty item is needed as well, because strtol on empty text stops at
            // the terminating zero and would pass for a 0. One bad item discards the values
            // already collected, so that no constructor sees a shortened list.
            if (item.empty() || *stop != 0) return {};
            out.push_back(int(v));
        }
        // Steps over the comma. After the last item this lands one past the end of the text and
        // ends the loop; a single comma at the very end adds no further item, so "1,2," still
        // gives two values.
        at = end + 1;
    }
    return out;
}

// Generic kinds 1-10.
const char* const kGenericNames[11] = {nullptr,      "CCombo",  "CSpinText", "CSlider",  "CCheckBox", "CText",
                                       "CRadio",     "CTextArea", "CLabel",  "CComIcon", "CComBitmap"};
// Holds a creator for the ten names in kGenericNames. It is kept apart from Creators() because
// some generic classes, such as CText and CSpinText, are listed here alone, and a kind must not
// reach the special classes of the id table.
const std::map<std::string, Creator>& GenericCreators() {
    static const std::map<std::string, Creator> creators = {
        {"CCombo", &Make<CCombo>},
        {"CSpinText", &Make<CSpinText>},
        {"CSlider", &Make<CSlider>},
        {"CCheckBox", &Make<CCheckBox>},
        {"CText", &MakeText},
        {"CRadio", &Make<CRadio>},
        {"CTextArea", &Make<CTextArea>},
        {"CLabel", &Make<CLabel>},
        {"CComIcon", &Make<CComIcon>},
        {"CComBitmap", &Make<CComBitmap>},
    };
    return creators;
}

// Returns a pointer into the static table, which stays valid as long as the table does, or null
// for an id that has no row.
const ControlClassEntry* FindEntry(WORD id) {
    const auto& table = ControlClassTable();
    // A binary search, which relies on the rows of the table being in ascending order of id. A row
    // put in the wrong place can make its own id, or others, impossible to find.
    auto it = std::lower_bound(table.begin(), table.end(), id,
                               [](const ControlClassEntry& e, WORD v) { return e.id < v; });
    // lower_bound gives the first row whose id is not below the wanted one, so the row found may
    // belong to a larger id. With rows 100 and 105, a search for 103 lands on 105 and must be
    // turned down.
    return it != table.end() && it->id == id ? &*it : nullptr;
}

// Uses find and not operator[], which could not be used on a const map and would otherwise add an
// empty entry for an unknown name.
Creator CreatorFor(const std::map<std::string, Creator>& map, const std::string& name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

// Binding is a separate step after construction, so that BindItem runs on the complete object. A
// null from MakeWith passes through unchanged, which spares the callers a test of their own.
IComCtrl* Bound(CComCtrl* control) {
    if (control != nullptr) control->BindItem();
    return control;
}

// A window control of a dialog that gets no control object: the trace log
// says so (the dialog shows the window without behaviour).
IComCtrl* NoControl(WORD id, const char* why) {
    // snprintf cuts a longer message at 95 characters plus the terminating zero, so the size of
    // the reason text cannot overrun the line.
    char line[96];
    std::snprintf(line, sizeof line, "CreateControl %u: %s", unsigned(id), why);
    WriteTraceLog(line, nullptr);
    return nullptr;
}

}  // namespace

const std::vector<ControlClassEntry>& ControlClassTable() {
    // The rows come from the included file as initializers in the field order id, className,
    // values. They must be sorted by id for the search in FindEntry.
    static const std::vector<ControlClassEntry> table = {
#include "ui/controls/controltable.inc"
    };
    return table;
}

// Follows the kind 0 route of CreateSettingsControl up to the point of construction, without
// making an object. It looks at the id table alone; for ids served by registered creators,
// HasEmbedFormCreator gives the answer.
bool HasControlCreator(WORD id) {
    const ControlClassEntry* e = FindEntry(id);
    if (e == nullptr) return false;
    if (CreatorFor(Creators(), e->className) != nullptr) return true;
    auto with = ValueCreators().find(e->className);
    // Having a creator is not enough for these classes: a row whose values are empty or cannot be
    // read gives an empty list, from which MakeWith makes nothing.
    return with != ValueCreators().end() && !ConstructionValues(*e).empty();
}

// The range check also keeps index 0 out, where the array holds a null pointer that a std::string
// must not be built from.
std::string GenericClassName(WORD kind) { return kind >= 1 && kind <= 10 ? kGenericNames[kind] : ""; }

// The range is tested first, so that the array is not read outside its bounds and its null entry
// is not turned into a map key.
bool HasGenericCreator(WORD kind) {
    return kind >= 1 && kind <= 10 && CreatorFor(GenericCreators(), kGenericNames[kind]) != nullptr;
}

// The code 0x00040065 splits into kind 4 and id 101 and makes a CCheckBox, whatever the id table
// says about 101. The code 0x00000065 has kind 0, so there the table row of 101 decides the class.
IComCtrl* CreateSettingsControl(DWORD code, CPsDlgObj* owner) {
    const WORD kind = WORD(code >> 16);
    const WORD id = WORD(code & 0xFFFF);
    if (kind == 0) {
        const ControlClassEntry* e = FindEntry(id);
        if (e == nullptr) {
            // An id without a row may still belong to a registered creator, so that route is tried
            // before the id is traced as unknown. Kind is 0 here, as CreateEmbedFormControl
            // requires.
            IComCtrl* form = CreateEmbedFormControl(code, owner);
            return form != nullptr ? form : NoControl(id, "unknown id");
        }
        // The plain creators come first, so a class name present in both maps would be made from
        // owner and id, and its values text would not be read.
        if (Creator make = CreatorFor(Creators(), e->className)) return Bound(make(owner, id));
        auto with = ValueCreators().find(e->className);
        // The values are read at this point, after a creator has been found. If their number does
        // not suit the class, the creator returns null and Bound hands that on without a trace
        // line.
        return with != ValueCreators().end() ? Bound(with->second(owner, ConstructionValues(*e)))
                                             : NoControl(id, "class not built");
    }
    // Must come before the array access below, as kGenericNames ends at index 10. Kind 0 has
    // already returned on both of its paths.
    if (kind > 10) return nullptr;
    Creator make = CreatorFor(GenericCreators(), kGenericNames[kind]);
    return make != nullptr ? Bound(make(owner, id)) : nullptr;
}

namespace {

// Held by value, so that a module unloaded frees what it registered.
std::map<WORD, EmbedFormCreator>& EmbedFormCreators() {
    // Being a static inside the function, the map exists from the first call on, so a registration
    // made while another file's static objects are being set up finds it ready.
    static std::map<WORD, EmbedFormCreator> creators;
    return creators;
}

}  // namespace

// The list must stay in ascending order, because CreateEmbedFormControl searches it with
// binary_search. An id has to be here and also have a registered creator before a control is made
// for it.
const std::vector<WORD>& EmbedFormControlIds() {
    static const std::vector<WORD> ids = {
        10413, 10414, 10611, 10612, 10613, 10614, 10615, 10617, 19001, 19002, 19003, 19005, 19006, 19008,
        19009, 19010, 19011, 19012, 19013, 19014, 19015, 19016, 19017, 19018, 19020, 19021, 19022, 19023,
        19025, 19026, 19027, 19028, 19101, 19103, 19104, 19105, 19151, 19153, 19154, 19157, 19159, 19160,
        19161, 19163, 19164, 19165, 19171, 19173, 19174, 19176, 19177, 19178, 19179, 19180, 19181, 19183,
        19184, 19201, 19301, 19303, 19323, 19324, 19325, 19400, 19401, 19402, 19404, 19405, 19406, 19407,
        19408, 19500, 19501, 19502, 19510, 19523, 19525, 19531, 19532, 19533, 19535, 19536};
    return ids;
}

// Registering an id a second time replaces the earlier creator, and removing an id that was not
// registered does nothing. The id is not compared with EmbedFormControlIds here; that happens when
// a control is asked for.
void RegisterEmbedFormCreator(WORD id, EmbedFormCreator creator) {
    if (creator)
        EmbedFormCreators()[id] = creator;
    else
        EmbedFormCreators().erase(id);
}

bool HasEmbedFormCreator(WORD id) { return EmbedFormCreators().count(id) != 0; }

// Several tests can end in null, and none of them writes a trace line. When the call comes from
// CreateSettingsControl, that function writes the line for them.
IComCtrl* CreateEmbedFormControl(DWORD code, CPsDlgObj* owner) {
    const WORD kind = WORD(code >> 16);
    const WORD id = WORD(code & 0xFFFF);
    if (kind != 0 || id == 0) return nullptr;
    const auto& ids = EmbedFormControlIds();
    // The fixed list is consulted before the registered creators, so a creator registered for an
    // id outside the list is not called.
    if (!std::binary_search(ids.begin(), ids.end(), id)) return nullptr;
    auto it = EmbedFormCreators().find(id);
    if (it == EmbedFormCreators().end()) return nullptr;
    // Memory that runs out while the control is made or bound: null, and
    // nothing of the control kept.
    try {
        // The unique_ptr owns the control until it is bound. If BindItem throws, the control is
        // deleted on the way out, which a plain pointer would not do.
        std::unique_ptr<CComCtrl> made(it->second(owner, id));
        if (made != nullptr) made->BindItem();
        // Gives up ownership just before returning, so the caller receives the control. For a
        // creator that returned null this is null too.
        return made.release();
    } catch (const std::bad_alloc&) {
        // Running out of memory is treated like an unknown control. Other exceptions are not
        // caught here and go on to the caller.
        return nullptr;
    }
}

// Besides the factory pointer, this runs the install functions of the other control modules, so a
// program needs this one call to set them up together.
void InstallControlFactory() {
    SetControlFactory(&CreateSettingsControl);
    InstallNextHideMessage();
    InstallFormRequestBuilder();
    InstallFreeSizeDialog();
    InstallPrinterSettingDialog();
    InstallStampDialogs();
}

}  // namespace UIProc
