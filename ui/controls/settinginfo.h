// The setting-information text: the printer settings of the dialogs as
// plain text, in a fixed layout of sections (headed by a dialog's caption),
// rows (a label and its values) and blank lines between printed sections.
// Mode 1 lists every setting shown to the user, mode 2 only the settings
// that differ from their defaults.  The layout and its visibility rules are
// built in; the values come from the UI core, the texts from the UI
// resource strings.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace UICore {
class CCoreBaseInfo;
}  // namespace UICore

namespace UIProc {

class CUIProcMgr;

// One row of the layout.  Kinds: 1 heading or sub-heading, 3 a two-state
// value (60068/60069), 2, 4 and 5 an ordinary value.  Flags: 1 indented (a
// sub-heading's member), 2 no label, 4 left out in mode 2.
struct SettingInfoRow {
    DWORD id;     // control id; a heading's dialog id; kSectionEnd; 0 ends
    DWORD label;  // string id; 0: the caption of the row's function
    BYTE print;
    BYTE kind;
    DWORD unit;   // string id after every value line; 0 none
    DWORD flags;
};
inline constexpr DWORD kSettingInfoSectionEnd = 65535;
inline constexpr DWORD kRowIndented = 1, kRowNoLabel = 2, kRowNotChanged = 4;

// Kind 1: when the source row is not printed, the target gets the flag.
// Kind 2: when the source's function has no collected item (or it has no
// id) the target is not printed; when its item id is the value, the target
// gets the flag.
struct SettingInfoRule {
    DWORD source;
    DWORD kind;
    DWORD value;
    DWORD target;
    BYTE print;
};

// The built-in tables (the layout ends with its terminator row).
const std::vector<SettingInfoRow>& SettingInfoLayout();
const std::vector<SettingInfoRule>& SettingInfoRules();

using SettingInfoItems = std::map<DWORD, UICore::CCoreBaseInfo*>;

// The text for the manager's UI core: lines ended by "\r\n".  1, or 0
// without a UI core (or when memory runs out).
int BuildSettingInfoText(CUIProcMgr* manager, std::u16string* text, int mode);

// The steps, for the callers that need one.
// The functions bound to the created controls of the listed dialogs, in
// dialog order (duplicates kept), leaving out those whose "bg" has bit 2.
std::vector<DWORD> GatherSettingInfoFunctions(CUIProcMgr* manager);
// A value text cut at every "\r\n", the empty pieces dropped; one empty
// piece when nothing remains.
std::vector<std::u16string> SplitSettingInfoLines(const std::u16string& text);

}  // namespace UIProc
