// The controls of the favourites page and of its save dialog: the list of
// favourites with their icons (choosing one applies its stored settings),
// the name and comment texts, the move buttons, the show-first check box,
// the save, delete, import and export buttons, the icon chooser and the
// list of user favourites.  The UI core's changed flag is the page's
// "modified" flag: while it is set the list shows and selects item 101
// (the current, unsaved settings).
#pragma once

#include <string>

#include "ui/controls/button.h"
#include "ui/controls/checkbox.h"
#include "ui/controls/text.h"
#include "ui/controls/textarea.h"

namespace UIProc {

inline constexpr WORD kChangedInfoControl = 10701, kShowFirstControl = 10702, kFavoriteListControl = 10707,
                      kFavoriteCommentControl = 10709, kSaveNameControl = 10802, kSaveCommentControl = 10804,
                      kIconChooserControl = 10801;
// The save and delete messages (caption 2002).
inline constexpr DWORD kSaveOverwriteQuestion = 5023, kDeleteQuestion = 5024, kSaveTooMany = 7019,
                       kSaveBadName = 7020;

// The UI core's changed flag (0 without an XML core) and its setter.
bool FavoritesModified(CPsDlgObj* owner);
void SetFavoritesModified(CPsDlgObj* owner, bool on);

// The name or comment of the current favourite of the bound function.
class CFavoriteText : public CText {
public:
    CFavoriteText(CPsDlgObj* owner, int controlId, bool comment = false, bool userOnly = false)
        : CText(owner, controlId, 0), comment_(comment), userOnly_(userOnly) {}
    DWORD GetCtrlValue() override { return CurrentItemId(); }
    int ShowValue() override;
    // The texts are read by the buttons that use them; nothing is stored.
    int StoreValue(int) override { return 1; }
    int IsChanged() override { return 0; }
    int GetMaxLength() override;
    int GetMaxLines() override { return 0; }

private:
    bool comment_;
    bool userOnly_;
};
class CFavoriteExplText : public CFavoriteText {
public:
    CFavoriteExplText(CPsDlgObj* owner, int controlId, bool userOnly = false)
        : CFavoriteText(owner, controlId, true, userOnly) {}
};
// The save dialog's texts: empty unless the current favourite is a user's.
class CFavoriteNameText : public CFavoriteText {
public:
    CFavoriteNameText(CPsDlgObj* owner, int controlId) : CFavoriteText(owner, controlId, false, true) {}
};
class CFavoriteUserExplText : public CFavoriteExplText {
public:
    CFavoriteUserExplText(CPsDlgObj* owner, int controlId) : CFavoriteExplText(owner, controlId, true) {}
};

class CFavoriteShowFirstCheck : public CCheckBox {
public:
    using CCheckBox::CCheckBox;
    // Checked when "SHOWFIRST" is set; the page writes it as it applies.
    int Initialize() override;
    int ShowValue() override { return 1; }
    int StoreValue(int) override { return 1; }
    int OnClicked() override;
};

// The favourites with their icons (owner-drawn, 36 pixels an entry).
class CFavoriteIconList : public CTextArea {
public:
    CFavoriteIconList(CPsDlgObj* owner, int controlId) : CTextArea(owner, controlId) { measureFlag_ = 1; }
    int MeasureItem(WPARAM, LPARAM lParam) override;
    int Initialize() override;
    int ShowValue() override;
    int FillList() override;
    int Draw(DRAWITEMSTRUCT* item) override;
    int OnSelChange() override;
    // Kind 0 top, 1 up, 2 down, 3 bottom.
    void Move(int kind);

protected:
    // Draws the entry's text at x = 40 and its icon at the corner; false
    // when a step fails.
    bool DrawEntry(DRAWITEMSTRUCT* item, bool withText);
    int EntryOf(DWORD id) const;
};

// The icon chooser of the save dialog (UI function 914): icons only, 32
// pixels a column.
class CFavoriteUserIconList : public CFavoriteIconList {
public:
    using CFavoriteIconList::CFavoriteIconList;
    int MeasureItem(WPARAM, LPARAM lParam) override;
    int Initialize() override;
    int ShowValue() override;
    int FillList() override;
    int Draw(DRAWITEMSTRUCT* item) override;
    int OnSelChange() override;
};

// The user favourites by name (save dialog).
class CFavoriteUserDefList : public CTextArea {
public:
    using CTextArea::CTextArea;
    int FillList() override;
};

class CMoveButton : public CButton {
public:
    CMoveButton(CPsDlgObj* owner, int controlId, int icon, int kind) : CButton(owner, controlId), icon_(icon), kind_(kind) {}
    int Initialize() override;
    int OnClicked() override;

private:
    int icon_;
    int kind_;
};
class CTopButton : public CMoveButton {
public:
    CTopButton(CPsDlgObj* owner, int controlId) : CMoveButton(owner, controlId, 2490, 0) {}
};
class CUpButton : public CMoveButton {
public:
    CUpButton(CPsDlgObj* owner, int controlId) : CMoveButton(owner, controlId, 2491, 1) {}
};
class CDownButton : public CMoveButton {
public:
    CDownButton(CPsDlgObj* owner, int controlId) : CMoveButton(owner, controlId, 2492, 2) {}
};
class CBottomButton : public CMoveButton {
public:
    CBottomButton(CPsDlgObj* owner, int controlId) : CMoveButton(owner, controlId, 2493, 3) {}
};

// Opens the save dialog; enabled while modified or on a user favourite.
class CSaveDlgButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};
// Disabled while modified or on a built-in favourite.
class CFavoriteDeleteButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};
class CExportButton : public CButton {
public:
    using CButton::CButton;
    int MapState(int state) override;
    int OnClicked() override;
};
class CImportButton : public CButton {
public:
    using CButton::CButton;
    int OnClicked() override;
};
// Saves the current settings under the typed name.
class CFavoriteSaveButton : public CButton {
public:
    using CButton::CButton;
    int OnClicked() override;
};

}  // namespace UIProc
