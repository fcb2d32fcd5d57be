// The stamp dialog (template 1218), the tint-block dialog (1219) and the
// dialog that puts a security-string field into a stamp or tint text
// (1242).  The stamp and tint dialogs share one class: a mode flag (add a
// new mark, or edit the current one) chooses the title, and the dialog
// remembers whether the text control that receives security strings has
// just lost the focus, so that the add button inserts at its caret.  The
// security-string dialog holds the target function and the insertion point
// its caller hands it, and puts the field on a line of its own.
#pragma once

#include <string>

#include "ui/framework/modaldlg.h"

namespace UIProc {

inline constexpr WORD kStampDialog = 1218;
inline constexpr WORD kTintDialog = 1219;
inline constexpr WORD kSecurityStringDialog = 1242;

// The flag of a security-string add button: its text control lost the focus
// (the field goes to the caret, not to the end).
class ITextFocusFlag {
public:
    virtual ~ITextFocusFlag() = default;
    virtual void SetTextFocusFlag(int flag) = 0;
    virtual int TextFocusFlag() const = 0;
};

// Cuts a text at its third "\r\n" (it keeps three lines).
void KeepThreeLines(std::u16string* text);

class CStampTintDlg : public CNormalDlg {
public:
    // mode nonzero: add mode (a new mark is made).
    CStampTintDlg(CUIProcMgr* manager, WORD templateId, LONG snapshotSlot, DWORD mode);
    int InitDialog() override;
    int OnCommand(WPARAM wParam) override;

    DWORD Mode() const { return mode_; }
    virtual DWORD TitleStringId() = 0;        // the mode's title
    virtual DWORD SecurityAddButtonId() = 0;  // the security-string add button
    virtual DWORD SecurityTextId() = 0;       // the text control receiving fields

private:
    DWORD mode_;
};

class CStampDlg : public CStampTintDlg {
public:
    CStampDlg(CUIProcMgr* manager, LONG snapshotSlot, DWORD mode)
        : CStampTintDlg(manager, kStampDialog, snapshotSlot, mode) {}
    DWORD TitleStringId() override { return Mode() != 0 ? 60118 : 60117; }
    DWORD SecurityAddButtonId() override { return 16713; }
    DWORD SecurityTextId() override { return 16711; }
};

class CTintDlg : public CStampTintDlg {
public:
    CTintDlg(CUIProcMgr* manager, LONG snapshotSlot, DWORD mode)
        : CStampTintDlg(manager, kTintDialog, snapshotSlot, mode) {}
    DWORD TitleStringId() override { return Mode() != 0 ? 60120 : 60119; }
    DWORD SecurityAddButtonId() override { return 16788; }
    DWORD SecurityTextId() override { return 16787; }
};

// The parameter of the security-string dialog.
struct SecurityStringRequest {
    DWORD functionId = 0;
    LONG insertionPoint = -1;  // negative: append
};

// The text with the field on a line of its own: "\r\n" pairs cut from the
// end first; at 0 in front, behind the line break before the point or at the
// first line break from the point on, else (a negative point, or one beyond
// the text) at the end.  *point becomes the index just behind the field.
std::u16string InsertFieldLine(std::u16string text, const std::u16string& field, LONG* point);
// The length a text counts: characters above U+00FF twice when wide is set.
size_t CountedLength(const std::u16string& text, bool wide);

class CAddSecurityStringDlg : public CNormalDlg {
public:
    CAddSecurityStringDlg(CUIProcMgr* manager, LONG snapshotSlot, const SecurityStringRequest& request);
    // Puts the field into the target function's text and ends the dialog
    // (1 OK; 2 when the text would break the function's length or line
    // limit, unchanged).  0, the dialog staying open, when the function has
    // no current item.
    int InsertField(const std::u16string& field);

    DWORD TargetFunction() const { return function_; }
    LONG InsertionPoint() const { return point_; }

private:
    DWORD function_;
    LONG point_;
};

// Registers the classes of 1218, 1219 and 1242 with the dialog factory.
void InstallStampDialogs();

}  // namespace UIProc
