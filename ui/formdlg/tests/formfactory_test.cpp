// The resident-form control factory over its whole id table: the class each
// id makes (by its exact type), the window id it answers to, the folder
// defaults of the two folder texts, and the codes it refuses; the controls
// of the edit dialog that wait for a chosen form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <typeinfo>

#include "ui/controls/checkbox.h"
#include "ui/controls/combo.h"
#include "ui/controls/radio.h"
#include "ui/formdlg/formdelete.h"
#include "ui/formdlg/formpreset.h"
#include "ui/formdlg/formregister.h"
#include "ui/formdlg/formselect.h"
#include "ui/formdlg/tests/formdialogs_fixture.h"

using namespace formdlg_test;

namespace {

// The allocation that fails: the n-th from now (0 the next), -1 none.
thread_local long failingAllocation = -1;

}  // namespace

// The program's allocator, which can be told to fail one allocation.  The
// libraries' own allocations may be freed here and the other way round, so
// the sanitizer build does not pair the two (it still finds leaks).
extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }
void* operator new(std::size_t size) {
    if (failingAllocation >= 0 && failingAllocation-- == 0) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace UIProc;

struct Row {
    WORD id;
    const std::type_info& type;
    WORD windowId;
    WORD dialog;  // the template of the dialog the control belongs to
};

template <class T>
const std::type_info& Of() {
    return typeid(T);
}

// Written out by hand, one row per id.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {10413, Of<CEmbedFormRegisterButton>(), 10413, 1001},
        {10414, Of<CEmbedFormDeleteButton>(), 10414, 1001},
        {10611, Of<CCheckBox>(), 10611, 1001},
        {10612, Of<CRadio>(), 10612, 1001},
        {10613, Of<CRadio>(), 10613, 1001},
        {10614, Of<CEmbedFormSettingButton>(), 10614, 1001},
        {10615, Of<CEmbedFormEditButton>(), 10615, 1001},
        {10617, Of<CEmbedFormPresetCombo>(), 10617, 1001},
        {19001, Of<CEmbedFormSelCurSourceCombo>(), 19001, 1250},
        {19002, Of<CEmbedFormSelBrowseButton>(), 19002, 1250},
        {19003, Of<CEmbedFormSelSourceInfoText>(), 19003, 1250},
        {19005, Of<CEmbedFormPresetCombo>(), 19005, 1250},
        {19006, Of<CEmbedFormSelSaveDelButton>(), 19006, 1250},
        {19008, Of<CEmbedFormSelAllPagesRadio>(), 19008, 1250},
        {19009, Of<CEmbedFormSelFirstPageRadio>(), 19009, 1250},
        {19010, Of<CEmbedFormSelOddEvenRadio>(), 19010, 1250},
        {19011, Of<CEmbedFormSelLastPageRadio>(), 19011, 1250},
        {19012, Of<CAllPagesIcon>(), 19012, 1250},
        {19013, Of<CFirstPageIcon>(), 19013, 1250},
        {19014, Of<COtherPages1Icon>(), 19014, 1250},
        {19015, Of<COddPagesIcon>(), 19015, 1250},
        {19016, Of<CEvenPagesIcon>(), 19016, 1250},
        {19017, Of<CLastPageIcon>(), 19017, 1250},
        {19018, Of<COtherPages2Icon>(), 19018, 1250},
        {19020, Of<CEmbedFormListBase>(), 19020, 1250},
        {19021, Of<CEmbedFormSelFormImageTextArea>(), 19021, 1250},
        {19022, Of<CCustomSettingsRadio>(), 19022, 1250},
        {19023, Of<CCustomSettingsRadio>(), 19023, 1250},
        {19025, Of<CEmbedFormListBase>(), 19025, 1250},
        {19026, Of<CEmbedFormSelFormImageTextArea>(), 19026, 1250},
        {19027, Of<CCustomSettingsRadio>(), 19027, 1250},
        {19028, Of<CCustomSettingsRadio>(), 19028, 1250},
        {19101, Of<CEmbedFormSdpPresetTextArea>(), 19101, 1251},
        {19103, Of<CText>(), 19103, 1251},
        {19104, Of<CEmbedFormSdpSaveButton>(), 19104, 1251},
        {19105, Of<CEmbedFormSdpDeleteButton>(), 19105, 1251},
        {19151, Of<CEmbedFormCreFolderText>(), 19151, 1252},
        {19153, Of<CEmbedFormCreNameText>(), 19153, 1252},
        {19154, Of<CEmbedFormCreBrowseButton>(), 19154, 1252},
        {19157, Of<CEmbedFormCreDescriptText>(), 19157, 1252},
        {19159, Of<CRadio>(), 19159, 1252},
        {19160, Of<CRadio>(), 19160, 1252},
        {19161, Of<CCheckBox>(), 19161, 1252},
        {19163, Of<CCombo>(), 19163, 1252},
        {19164, Of<CEmbedFormCreOKButton>(), 1, 1252},
        {19165, Of<CEmbedFormSelOKButton>(), 1, 1250},
        {19171, Of<CEmbedFormEdtFolderText>(), 19171, 1253},
        {19173, Of<CEmbedFormEdtNameCombo>(), 19173, 1253},
        {19174, Of<CEmbedFormEdtBrowseButton>(), 19174, 1253},
        {19176, Of<CEmbedFormEditCtrlTmpl<CEmbedFormDescriptStatic>>(), 19176, 1253},
        {19177, Of<CEmbedFormEditCtrlTmpl<CEmbedFormEdtDescriptText>>(), 19177, 1253},
        {19178, Of<CEmbedFormEditCtrlTmpl<CEmbedFormPositionStatic>>(), 19178, 1253},
        {19179, Of<CEmbedFormEditCtrlTmpl<CRadio>>(), 19179, 1253},
        {19180, Of<CEmbedFormEditCtrlTmpl<CRadio>>(), 19180, 1253},
        {19181, Of<CEmbedFormEditCtrlTmpl<CCheckBox>>(), 19181, 1253},
        {19183, Of<CEmbedFormEditCtrlTmpl<CCombo>>(), 19183, 1253},
        {19184, Of<CEmbedFormEditCtrlTmpl<CEmbedFormEdtOKButton>>(), 1, 1253},
        {19201, Of<CEmbedFormCnfListView>(), 19201, 1254},
        {19301, Of<CEmbedFormRegFormTextArea>(), 19301, 1255},
        {19303, Of<CEmbedFormRegPrintListButton>(), 19303, 1255},
        {19323, Of<CEmbedFormRegBrowseButton>(), 19323, 1255},
        {19324, Of<CEmbedFormRegSelectAllButton>(), 19324, 1255},
        {19325, Of<CEmbedFormRegRegisterButton>(), 19325, 1255},
        {19400, Of<CEmbedFormRmvAllRadio>(), 19400, 1256},
        {19401, Of<CEmbedFormRmvSelectRadio>(), 19401, 1256},
        {19402, Of<CEmbedFormRmvBrowseButton>(), 19402, 1256},
        {19404, Of<CEmbedFormRmvNameText>(), 19404, 1256},
        {19405, Of<CEmbedFormRmvDeleteButton>(), 19405, 1256},
        {19406, Of<CEmbedFormRmvPrintSampleButton>(), 19406, 1256},
        {19407, Of<CEmbedFormRmvPrintListButton>(), 19407, 1256},
        {19408, Of<CEmbedFormRmvThumbnailButton>(), 19408, 1256},
        {19500, Of<CEmbedFormBrwSingleTextArea>(), 19500, 1257},
        {19501, Of<CEmbedFormBrwMultipleTextArea>(), 19501, 1257},
        {19502, Of<CEmbedFormBrwOKButton>(), 1, 1257},
        {19510, Of<CEmbedFormVimImageTextArea>(), 19510, 1258},
        {19523, Of<CEmbedFormAutPasswordText>(), 19523, 1259},
        {19525, Of<CAuthenticationOKButton>(), 1, 1259},
        {19531, Of<CEmbedFormFldDriveCombo>(), 19531, 1260},
        {19532, Of<CText>(), 19532, 1260},
        {19533, Of<CEmbedFormFldDriveTextArea>(), 19533, 1260},
        {19535, Of<CEmbedFormFldOKButton>(), 1, 1260},
        {19536, Of<CEmbedFormFldCancelButton>(), 2, 1260},
    };
    return rows;
}

class FormFactory : public FormControlDialogs {
protected:
    std::unique_ptr<CPsDlgObj> Dialog(WORD templateId) {
        return std::unique_ptr<CPsDlgObj>(CreateModalDialog(manager_.get(), templateId, 0, 0));
    }
};

}  // namespace

TEST_F(FormFactory, EveryIdMakesItsClass) {
    ASSERT_EQ(Rows().size(), 82u);
    std::vector<WORD> ids;
    for (const Row& r : Rows()) ids.push_back(r.id);
    EXPECT_EQ(ids, EmbedFormControlIds()) << "the table and the factory's ids";
    for (const Row& r : Rows()) {
        SCOPED_TRACE(r.id);
        auto dialog = Dialog(r.dialog);
        ASSERT_NE(dialog, nullptr);
        std::unique_ptr<IComCtrl> made(CreateEmbedFormControl(r.id, dialog.get()));
        ASSERT_NE(made, nullptr);
        IComCtrl& madeControl = *made;
        EXPECT_EQ(typeid(madeControl), r.type) << typeid(madeControl).name();
        EXPECT_EQ(made->GetCtrlId(), r.windowId);
        // Through the main factory: the same class, bound once (a second
        // BindItem would make a second binding object).
        std::unique_ptr<IComCtrl> main(CreateSettingsControl(r.id, dialog.get()));
        ASSERT_NE(main, nullptr);
        IComCtrl& mainControl = *main;
        EXPECT_EQ(typeid(mainControl), r.type);
        auto* base = dynamic_cast<CComCtrl*>(main.get());
        ASSERT_NE(base, nullptr);
        EXPECT_NE(base->Binding(), nullptr);
    }
    // The OK of table id 19165 answers to 1, never to 19165.
    auto select = Dialog(1250);
    std::unique_ptr<IComCtrl> ok(CreateEmbedFormControl(19165, select.get()));
    EXPECT_EQ(ok->IsCtrlId(19165), 0);
    EXPECT_EQ(ok->IsCtrlId(1), 1);
    // Refused: a generic kind (the main factory makes its generic combo), an
    // id outside the table, id 0; 10616 is not the factory's.
    EXPECT_EQ(CreateEmbedFormControl(0x10000 | 19001, select.get()), nullptr);
    EXPECT_EQ(CreateEmbedFormControl(19534, select.get()), nullptr);
    EXPECT_EQ(CreateEmbedFormControl(0, select.get()), nullptr);
    EXPECT_EQ(CreateEmbedFormControl(10616, select.get()), nullptr);
}

TEST_F(FormFactory, FolderTextsDefaultTheFolderFunctions) {
    for (WORD id : {WORD(19003), WORD(19151)}) {
        SCOPED_TRACE(id);
        SetText(622, u"");
        SetText(628, u"");
        auto dialog = Dialog(id == 19003 ? 1250 : 1252);
        std::unique_ptr<IComCtrl> made(CreateEmbedFormControl(id, dialog.get()));
        ASSERT_NE(made, nullptr);
        std::u16string folder, chosen;
        Core()->GetCurrentItemYString(622, &folder, 0);
        Core()->GetCurrentItemYString(628, &chosen, 0);
        EXPECT_EQ(folder, folder_);
        EXPECT_EQ(chosen, folder_);
    }
}

TEST_F(FormFactory, EditControlsWaitForAChosenForm) {
    auto dialog = Dialog(1253);
    SetText(622, u"");
    std::unique_ptr<IComCtrl> ok(CreateEmbedFormControl(19184, dialog.get()));
    auto* button = dynamic_cast<CEmbedFormEdtOKButton*>(ok.get());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Folder(), folder_) << "an empty 622: the forms data folder";
    SetText(622, u"C:\\Mine\\");
    std::unique_ptr<IComCtrl> other(CreateEmbedFormControl(19184, dialog.get()));
    EXPECT_EQ(dynamic_cast<CEmbedFormEdtOKButton*>(other.get())->Folder(), u"C:\\Mine\\");
    SetText(635, u"");
    for (WORD id : {19176, 19177, 19178, 19179, 19180, 19181, 19183, 19184}) {
        SCOPED_TRACE(id);
        std::unique_ptr<IComCtrl> c(CreateEmbedFormControl(id, dialog.get()));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->MapState(0), 2) << "no form chosen";
        EXPECT_EQ(c->MapState(1), 1) << "hidden by the rules stays hidden";
    }
    SetText(635, u"FORMA");
    for (WORD id : {19176, 19177, 19178, 19179, 19180, 19181, 19183, 19184}) {
        std::unique_ptr<IComCtrl> c(CreateEmbedFormControl(id, dialog.get()));
        EXPECT_EQ(c->MapState(0), 0) << id;
    }
}

TEST_F(FormFactory, RunningOutOfMemoryGivesNoControl) {
    // Each allocation of making and binding each control fails in turn: no
    // crash, the first (the object) gives null, and the sanitizer build
    // finds anything left behind; then the control is made whole.
    for (const Row& r : Rows()) {
        SCOPED_TRACE(r.id);
        auto dialog = Dialog(r.dialog);
        ASSERT_NE(dialog, nullptr);
        for (long n = 0;; ++n) {
            ASSERT_LT(n, 200) << "no end of allocations";
            failingAllocation = n;
            IComCtrl* made = CreateEmbedFormControl(r.id, dialog.get());
            const bool failed = failingAllocation < 0;
            failingAllocation = -1;
            if (failed) {
                // The object itself: nothing made.  Later ones may be taken
                // in by the control's own steps.
                if (n == 0) {
                    EXPECT_EQ(made, nullptr);
                }
                delete made;
                continue;
            }
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(typeid(*made), r.type);
            delete made;
            break;
        }
    }
}
