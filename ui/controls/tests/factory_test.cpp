// The control factory over its id table: generic kinds, the resident-form
// hand-over, the classes made so far and the ids whose class is still to
// come.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>

#include "ui/controls/checkbox.h"
#include "ui/controls/combo.h"
#include "ui/controls/factory.h"
#include "ui/controls/icon.h"
#include "ui/controls/jobtext.h"
#include "ui/controls/label.h"
#include "ui/controls/radio.h"
#include "ui/controls/slider.h"
#include "ui/controls/spintext.h"
#include "ui/controls/textarea.h"

namespace {

using UIProc::CreateSettingsControl;

TEST(ControlFactory, TableHoldsEveryIdOnceInOrder) {
    const auto& table = UIProc::ControlClassTable();
    EXPECT_EQ(table.size(), 490u);
    for (size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].id, table[i].id);
    // Spot rows worked out by hand: ranges are closed, values are kept.
    std::set<WORD> ids;
    for (const auto& e : table) ids.insert(e.id);
    for (WORD id : {1, 2, 9, 15115, 15118, 16703, 20193}) EXPECT_TRUE(ids.count(id)) << id;
    for (WORD id : {0, 14000, 19001, 15119}) EXPECT_FALSE(ids.count(id)) << id;
    for (const auto& e : table) {
        if (e.id == 15719) {
            EXPECT_STREQ(e.values, "id, end mode 0");
        }
        if (e.id == 15720) {
            EXPECT_STREQ(e.values, "id, end mode 2");
        }
        if (e.id == 15116) {
            EXPECT_STREQ(e.values, "id, 2213, 2217");
        }
        if (e.id == 16703) {
            EXPECT_STREQ(e.className, "CPreviewStamp");
        }
        if (e.id == 10037) {
            EXPECT_STREQ(e.className, "CBlackLabel");
        }
    }
}

struct Case {
    DWORD code;
    const char* type;  // null: no control
};

TEST(ControlFactory, CodesGiveTheirClassOrNothing) {
    const Case cases[] = {
        {(8u << 16) | 10106, typeid(UIProc::CLabel).name()},      // a nonzero kind wins over the id
        {(9u << 16) | 12345, typeid(UIProc::CComIcon).name()},
        {(10u << 16) | 12346, typeid(UIProc::CComBitmap).name()},
        {(1u << 16) | 10101, typeid(UIProc::CCombo).name()},
        {(2u << 16) | 12345, typeid(UIProc::CSpinText).name()},
        {(3u << 16) | 12345, typeid(UIProc::CSlider).name()},
        {(4u << 16) | 12345, typeid(UIProc::CCheckBox).name()},
        {(5u << 16) | 17407, typeid(UIProc::CText).name()},
        {(6u << 16) | 12345, typeid(UIProc::CRadio).name()},
        {(7u << 16) | 12345, typeid(UIProc::CTextArea).name()},
        {10106, typeid(UIProc::CCombo).name()},
        {10109, typeid(UIProc::CCheckBox).name()},
        {10104, typeid(UIProc::CRadio).name()},
        {10112, typeid(UIProc::CSlider).name()},
        {16809, typeid(UIProc::CTextArea).name()},
        {17002, typeid(UIProc::CPasswordTextTmpl<UIProc::CPasswordText>).name()},
        {17005, typeid(UIProc::CPasswordTextTmpl<UIProc::CUserJobText>).name()},
        {17008, typeid(UIProc::CPasswordTextTmpl<UIProc::CUserJobText>).name()},
        {17407, typeid(UIProc::CPasswordText).name()},
        {17410, typeid(UIProc::CUserJobText).name()},
        {17412, typeid(UIProc::CUserJobText).name()},
        {10400, typeid(UIProc::CLabel).name()},                   // a label by id
        {17173, typeid(UIProc::CLabel).name()},
        {(11u << 16) | 16703, nullptr},                           // kinds above 10 make nothing
        {0xFFFFu << 16 | 10400, nullptr},
        {19001, nullptr},                                         // resident-form id, none linked yet
        {14000, nullptr},                                         // known to neither factory
        {0, nullptr},
    };
    for (const Case& c : cases) {
        UIProc::IComCtrl* control = CreateSettingsControl(c.code, nullptr);
        if (c.type == nullptr) {
            EXPECT_EQ(control, nullptr) << std::hex << c.code;
            continue;
        }
        ASSERT_NE(control, nullptr) << std::hex << c.code;
        EXPECT_STREQ(typeid(*control).name(), c.type) << std::hex << c.code;
        EXPECT_EQ(control->GetCtrlId(), WORD(c.code));
        auto* base = dynamic_cast<UIProc::CComCtrl*>(control);
        ASSERT_NE(base, nullptr);
        EXPECT_NE(base->Binding(), nullptr) << "bound once by the factory";
        delete control;
    }
}

TEST(ControlFactory, EmbedFormFactoryRefusesGenericAndZeroCodes) {
    EXPECT_EQ(UIProc::CreateEmbedFormControl((1u << 16) | 19001, nullptr), nullptr);
    EXPECT_EQ(UIProc::CreateEmbedFormControl(0, nullptr), nullptr);
    EXPECT_EQ(UIProc::CreateEmbedFormControl(10616, nullptr), nullptr);
}

// The classes still to come, by name: this list only shrinks as the control
// classes join the factory.
TEST(ControlFactory, ClassesStillMissing) {
    std::set<std::string> missing;
    size_t made = 0;
    for (const auto& e : UIProc::ControlClassTable()) {
        if (UIProc::HasControlCreator(e.id))
            ++made;
        else
            missing.insert(e.className);
    }
    // The plain labels; the check boxes, radio buttons, combo and list
    // boxes and track bars; the job texts; the dialog buttons, show-dialog
    // buttons, pictures, common spin edits, templates and the notice's
    // controls; the overlay-form combo, its three buttons and OK; the
    // output-paper label, combos, OK and Cancel; the controls of the user
    // paper-size dialog; the favourites page and its save dialog; the
    // printer-setting controls and the trace buttons; the utility page's
    // program and sub-dialog buttons; the optional paper-source lists; the
    // equipment controls; the status images and buttons; the main pages'
    // feature controls, the settings preview, the about, password and zoom
    // controls and the orientation pictures (the about page's version button
    // is among the status buttons); the stamp, tint and security-string
    // dialogs with the layout page's stamp buttons (its two mark combos are
    // among the feature controls); the user settings' list, name, buttons
    // and text.
    EXPECT_EQ(made, 16u + 40u + 66u + 29u + 2u + 9u + 6u + 85u + 5u + 5u + 10u + 20u + 29u + 8u + 2u + 10u + 34u + 45u +
                        57u + 5u);
    for (const auto& e : UIProc::ControlClassTable()) {
        const bool stampDialogs = e.id >= 16703 && e.id <= 16847 && e.id != 16720;
        const bool stampButtons = e.id == 10601 || e.id == 10608 || e.id == 15802 || e.id == 15822 ||
                                  e.id == 15824 || e.id == 15825 || e.id == 16902 || e.id == 16904;
        if (stampDialogs || stampButtons) {
            EXPECT_TRUE(UIProc::HasControlCreator(e.id)) << e.id << " " << e.className;
        }
    }
    for (const char* name : {"CLabel", "CCheckBox", "CRadio", "CCombo", "CTextArea", "CSlider", "CPasswordText",
                             "CUserJobText", "CPasswordTextTmpl<UIProc::CPasswordText>",
                             "CPasswordTextTmpl<UIProc::CUserJobText>"})
        EXPECT_FALSE(missing.count(name)) << name;
    EXPECT_EQ(missing.size(), 2u);
    for (WORD kind = 1; kind <= 10; ++kind) EXPECT_TRUE(UIProc::HasGenericCreator(kind)) << kind;
}

}  // namespace
