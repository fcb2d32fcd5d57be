#include "ui/controls/factory.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <cstdio>

#include "ui/controls/button.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/combo.h"
#include "ui/controls/icon.h"
#include "ui/controls/jobtext.h"
#include "ui/controls/label.h"
#include "ui/controls/listview.h"
#include "ui/controls/radio.h"
#include "ui/controls/slider.h"
#include "ui/controls/spintext.h"
#include "ui/controls/text.h"
#include "ui/controls/textarea.h"
#include "ui/core/traceservices.h"

namespace UIProc {

namespace {

using Creator = CComCtrl* (*)(CPsDlgObj* owner, int id);

template <class T>
CComCtrl* Make(CPsDlgObj* owner, int id) {
    return new T(owner, id);
}

// The plain edit of the generic kind: no refresh of the dialog per edit.
CComCtrl* MakeText(CPsDlgObj* owner, int id) { return new CText(owner, id, 0); }

// The classes that can be made, by the names of the id table.
const std::map<std::string, Creator>& Creators() {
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
    };
    return creators;
}

// Generic kinds 1-10.
const char* const kGenericNames[11] = {nullptr,      "CCombo",  "CSpinText", "CSlider",  "CCheckBox", "CText",
                                       "CRadio",     "CTextArea", "CLabel",  "CComIcon", "CComBitmap"};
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

const ControlClassEntry* FindEntry(WORD id) {
    const auto& table = ControlClassTable();
    auto it = std::lower_bound(table.begin(), table.end(), id,
                               [](const ControlClassEntry& e, WORD v) { return e.id < v; });
    return it != table.end() && it->id == id ? &*it : nullptr;
}

Creator CreatorFor(const std::map<std::string, Creator>& map, const std::string& name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

IComCtrl* Bound(CComCtrl* control) {
    if (control != nullptr) control->BindItem();
    return control;
}

// A window control of a dialog that gets no control object: the trace log
// says so (the dialog shows the window without behaviour).
IComCtrl* NoControl(WORD id, const char* why) {
    char line[96];
    std::snprintf(line, sizeof line, "CreateControl %u: %s", unsigned(id), why);
    WriteTraceLog(line, nullptr);
    return nullptr;
}

}  // namespace

const std::vector<ControlClassEntry>& ControlClassTable() {
    static const std::vector<ControlClassEntry> table = {
#include "ui/controls/controltable.inc"
    };
    return table;
}

bool HasControlCreator(WORD id) {
    const ControlClassEntry* e = FindEntry(id);
    return e != nullptr && CreatorFor(Creators(), e->className) != nullptr;
}

std::string GenericClassName(WORD kind) { return kind >= 1 && kind <= 10 ? kGenericNames[kind] : ""; }

bool HasGenericCreator(WORD kind) {
    return kind >= 1 && kind <= 10 && CreatorFor(GenericCreators(), kGenericNames[kind]) != nullptr;
}

IComCtrl* CreateSettingsControl(DWORD code, CPsDlgObj* owner) {
    const WORD kind = WORD(code >> 16);
    const WORD id = WORD(code & 0xFFFF);
    if (kind == 0) {
        const ControlClassEntry* e = FindEntry(id);
        if (e == nullptr) {
            IComCtrl* form = CreateEmbedFormControl(code, owner);
            return form != nullptr ? form : NoControl(id, "unknown id");
        }
        Creator make = CreatorFor(Creators(), e->className);
        return make != nullptr ? Bound(make(owner, id)) : NoControl(id, "class not built");
    }
    if (kind > 10) return nullptr;
    Creator make = CreatorFor(GenericCreators(), kGenericNames[kind]);
    return make != nullptr ? Bound(make(owner, id)) : nullptr;
}

IComCtrl* CreateEmbedFormControl(DWORD code, CPsDlgObj* owner) {
    (void)owner;
    const WORD kind = WORD(code >> 16);
    const WORD id = WORD(code & 0xFFFF);
    if (kind != 0 || id == 0) return nullptr;
    // The resident-form classes join with the form dialogs; until then no id
    // is known here.
    return nullptr;
}

void InstallControlFactory() { SetControlFactory(&CreateSettingsControl); }

}  // namespace UIProc
