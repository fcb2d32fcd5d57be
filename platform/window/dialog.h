// Dialogs made from in-memory templates: the plain layout (DLGTEMPLATE and
// DLGITEMTEMPLATE) and the extended one (dialog version 1, signature
// 0xFFFF). Dialog units become pixels by the base units of the dialog's
// font as the text measurer gives them (docs/design/window.md). The dialog
// gets WM_INITDIALOG after all its children exist. A modal dialog takes its
// input from the input source (platform/window/input.h); without one
// DialogBoxIndirectParamW returns -1 at once.
#pragma once

#include <functional>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/dialog_results.h"
#include "platform/window/window.h"

#pragma pack(push, 2)
struct DLGTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x, y, cx, cy;
};
struct DLGITEMTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  short x, y, cx, cy;
  WORD id;
};
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18 && sizeof(DLGITEMTEMPLATE) == 18);
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;

constexpr DWORD DS_SETFONT = 0x40, DS_MODALFRAME = 0x80, DS_3DLOOK = 0x4, DS_FIXEDSYS = 0x8, DS_CONTROL = 0x400,
                DS_CENTER = 0x800, DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc, LPARAM init);
// Runs the dialog modally: the result EndDialog gave, or -1 when there is
// no input source for it or no window could be made.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc, LPARAM init);
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Handles the dialog keys of a message meant for the dialog or one of its
// children (Enter, Escape, F1); TRUE when it did.
BOOL IsDialogMessageW(HWND dialog, MSG* msg);
BOOL MapDialogRect(HWND dialog, RECT* rect);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buf, int max);
// The control's text as a number: blanks before and after are skipped, a
// '-' is taken when signed, at least one digit and nothing else must be
// there, and the value must fit 32 bits (signed or not); otherwise 0 with
// *translated FALSE.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
// Sets the control's text to the decimal form ("%d" or "%u").
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

namespace zv {

// The number rule of GetDlgItemInt over a text: false when it is no number
// or does not fit.
bool ParseDialogInt(std::u16string_view text, bool isSigned, UINT* out);

// A template decoded: either layout.
struct DialogTemplate {
  bool extended = false;
  DWORD helpId = 0, style = 0, exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::u16string menu, className, caption;  // an ordinal as "#n"
  WORD pointSize = 0, weight = 0;
  BYTE italic = 0, charSet = 0;
  std::u16string face;
  struct Item {
    DWORD helpId = 0, style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    WORD classAtom = 0;  // 0 when named
    std::u16string className;
    std::u16string text;  // an ordinal (a resource id) as "#n"
    std::vector<BYTE> data;  // creation data
  };
  std::vector<Item> items;
  size_t size = 0;  // the bytes the template takes
};

// Decodes a template of `size` bytes; false with a reason when a part of it
// lies past the end or its header is not a template.
bool ParseDialogTemplate(const void* bytes, size_t size, DialogTemplate* out, std::string* error);
// The length a template implies, read as the desktop reads it (the caller
// vouches for the bytes); 0 when it holds no template.
size_t ImpliedTemplateSize(const void* bytes);

// The sized entries: a template given with its length; a template whose
// items run past the length is refused (NULL / -1, ERROR_INVALID_DATA).
HWND CreateDialogFromBytes(HINSTANCE instance, const void* bytes, size_t size, HWND parent, DLGPROC proc,
                           LPARAM init);
INT_PTR DialogBoxFromBytes(HINSTANCE instance, const void* bytes, size_t size, HWND parent, DLGPROC proc,
                           LPARAM init);

// The template id the next dialog of this thread is made from (templates in
// memory carry none); the input source finds scripts by it.
void SetNextDialogId(UINT id);
UINT DialogTemplateId(HWND dialog);
// The dialog's base units in pixels (cx: width, cy: height).
SIZE DialogBaseUnits(HWND dialog);
// Called with every modal dialog of this process once it is shown, before
// its input runs (null: none); for pictures of the dialogs a sheet opens.
void SetModalDialogObserver(std::function<void(HWND dialog, UINT templateId)> observer);
// Whether the dialog has ended (EndDialog) and with what.
bool DialogEnded(HWND dialog, INT_PTR* result);

}  // namespace zv
