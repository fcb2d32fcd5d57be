/*
 * Turns the current printer settings into a plain-text report. The layout and rules are tables
 * built once; each run copies the layout, because the passes that follow rewrite the print flags.
 * The control data of the listed dialogs gives the functions, and the core gives their items.
 * ApplyRules then clears rows that lack an item or are ruled out, Headings turns headings back on
 * over rows still printed, and Row and Values make the text. This order matters: a heading can be
 * judged only once the flags of its rows are final.
 */
#include "ui/controls/settinginfo.h"

#include <algorithm>
#include <memory>
#include <new>

#include "ui/controls/textformat.h"
#include "ui/core/coreelements.h"
#include "ui/core/uicore.h"
#include "ui/ddi/iuiresource.h"
#include "ui/ddi/pagedata.h"
#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

// String ids for two-state values, the first of each pair standing for item id 1: the yes/no pair
// serves kind 3 rows, the locked pair row 10401 alone.
constexpr DWORD kYes = 60068, kNo = 60069, kLockedTrue = 60064, kLockedFalse = 60065;

// Shorthand for the tables below, filled by position: id, kind, label, unit, flags, print. This
// order differs from SettingInfoRow's, so entries cannot be moved between the two as they are.
struct RowSpec {
    DWORD id;
    BYTE kind;
    DWORD label = 0;
    DWORD unit = 0;
    DWORD flags = 0;
    BYTE print = 1;
};

// The layout as sections: a heading (kind 1, 0 for none) and its rows.
struct SectionSpec {
    RowSpec heading;
    std::vector<RowSpec> rows;
};

// Rows that share a kind and flags and need neither a label nor a unit of their own; label 0 makes
// Row use the function's name.
std::vector<RowSpec> Same(std::initializer_list<DWORD> ids, BYTE kind, DWORD flags = 0) {
    std::vector<RowSpec> out;
    for (DWORD id : ids) out.push_back({id, kind, 0, 0, flags});
    return out;
}

std::vector<RowSpec> Join(std::initializer_list<std::vector<RowSpec>> parts) {
    std::vector<RowSpec> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Section order here is the order of the text. Reading an entry: {15321, 5, 0, 0, 3} is kind 5
// with no own label or unit, and flags 3 = indented (1) + no label (2). Row 16715 has print 0, so
// it gives no line, yet it stays in the table because rules use it as their source. Id 10219
// stands in two sections, and each place prints on its own.
std::vector<SectionSpec> Sections() {
    const RowSpec none{0, 0};
    // A heading's label is the string with the dialog's own id unless another is given, so
    // head(1000) shows string 1000 and head(1250, 60168) shows string 60168.
    auto head = [](DWORD id, DWORD label = 0, DWORD flags = 0) { return RowSpec{id, 1, label ? label : id, 0, flags}; };
    return {
        {head(1000),
         Join({{{10127, 5, 10111}}, Same({10129, 10138, 10148, 10235, 10128, 10101, 10103, 10167, 10168}, 5),
               Same({10109, 10137}, 2), {{10169, 5}, {10216, 2}, {10219, 5}, {10122, 4}, {10123, 2, 60173}},
               {{10118, 5}, {10171, 2}}})},
        {head(1001),
         {{10211, 2}, {15101, 5, 0, 0, 1}, {10201, 2}, {10203, 5, 0, 0, 1}, {10204, 2, 0, 0, 1},
          {10206, 4, 0, 10207, 1}, {10209, 5, 0, 0, 1}, {10611, 2}, {10612, 5}, {10617, 5}, {15802, 5},
          {10608, 5}, {10602, 2}, {10215, 2}}},
        {head(1003, 0, 4),
         {{10401, 5, 0, 0, 4}, {10400, 1, 60067, 0, 4}, {15402, 4, 0, 60063, 5}, {15408, 5, 0, 0, 5},
          {15410, 5, 0, 0, 5}, {15419, 3, 0, 0, 5}, {15445, 3, 0, 0, 5}, {15433, 3, 0, 0, 5}}},
        {head(1205),
         {{15501, 5}, {15503, 5}, {15530, 5, 0, 0, 2}, {15506, 1, 15506}, {15510, 5, 0, 15305, 1},
          {15514, 5, 0, 15305, 1}, {15538, 5, 0, 15305, 1}, {15541, 5, 0, 15305, 1}, {15518, 5, 0, 0, 1},
          {15519, 2, 0, 0, 1}, {15520, 2, 0, 0, 1}, {15547, 5}, {15523, 2}, {15553, 2, 0, 0, 1}, {15524, 2},
          {15557, 2}, {15548, 2}, {15533, 2}, {15552, 2}}},
        {none,
         Join({Same({16608, 16905}, 2, 4), Same({17224, 17225, 17226, 17227, 17228, 17229}, 5, 5),
               Same({16617, 16615, 16616, 16611, 16612}, 2, 4)})},
        {head(1222), {{17400, 2, 60122}, {17405, 5, 60122}, {17413, 2}}},
        {head(1208),
         Join({Same({17137, 17145}, 5), Same({17148, 17139, 17175, 17187, 17192}, 2),
               Same({17112, 17171, 17122, 17130}, 5), Same({17191}, 2), Same({17177, 17180}, 5),
               Same({17183, 17101, 17107, 17141, 17117, 17125, 17151}, 4), Same({17165, 17167}, 5),
               Same({17163}, 2)})},
        {head(1201), {{15104, 5, 0, 0, 1}, {15107, 5, 0, 0, 1}, {15111, 2, 0, 0, 1}}},
        {head(1203),
         {{10219, 5}, {15304, 4, 60060, 15305}, {15309, 4, 60061, 15305}, {15312, 5}, {15314, 2},
          {15316, 5, 0, 0, 1}, {15321, 5, 0, 0, 3}}},
        {head(1246), {{20183, 5}}},
        {head(1250, 60168), Same({19001, 19003, 19005, 19008, 19020, 19022, 19025, 19027}, 5)},
        {head(1234, 0, 4), Same({17802, 17805}, 5, 4)},
        {head(1219, 60119), {{16782, 5, 16781}, {16787, 5}, {15821, 5}, {16791, 5}}},
        {head(1218, 60117),
         {{16705, 5, 16704}, {16715, 5, 0, 0, 0, 0}, {16760, 5}, {16710, 5}, {16711, 5}, {16758, 5}, {16720, 5}}},
        {head(1220), Same({17206, 17207, 17208, 17209, 17210, 17211}, 5)},
    };
}

// The UI core's item in the collection, or null.
UICore::CCoreBaseInfo* Collected(const SettingInfoItems& items, DWORD function) {
    auto it = items.find(function);
    return it != items.end() ? it->second : nullptr;
}

// The "a" attribute as the item's id. A missing id also comes back as 0, which is a real id in
// some rules, so a caller that must tell the two apart passes has.
LONG ItemId(const UICore::CCoreBaseInfo* item, bool* has = nullptr) {
    LONG id = 0;
    const bool found = item != nullptr && item->GetAttributeInt(nullptr, u"a", &id) != 0;
    if (has != nullptr) *has = found;
    return found ? id : 0;
}

// The number of a number item: its "x" element, else its "x" attribute.
LONG ItemNumber(const UICore::CCoreBaseInfo* item) {
    LONG x = 0;
    if (item == nullptr) return 0;
    if (item->GetXValue(&x)) return x;
    return item->GetAttributeInt(nullptr, u"x", &x) ? x : 0;
}

// Holds the state of one run: the core, the mode and the collected items, keyed by function id.
// The item pointers are only borrowed; nothing here frees them.
class Builder {
public:
    Builder(CUIProcMgr* manager, int mode) : m_(manager), mode_(mode), core_(manager->Core()) {}

    bool String(DWORD id, std::u16string* out) {
        out->clear();
        return m_->Resources().GetString(id, out) != 0;
    }
    DWORD FunctionOf(DWORD controlId) { return m_->PageData().GetControlData(controlId).functionId; }

    bool Values(const SettingInfoRow& row, DWORD function, UICore::CCoreBaseInfo* item,
                std::vector<std::u16string>* lines);
    bool Row(const SettingInfoRow& row, bool state, std::u16string* out);
    void ApplyRules(std::vector<SettingInfoRow>& rows);
    void Headings(std::vector<SettingInfoRow>& rows);

    CUIProcMgr* m_;
    int mode_;
    UICore::IUICore* core_;
    SettingInfoItems items_;
};

// Produces the value lines of one row, with the unit added to each line. False means there is no
// usable value and the row is to be left out. Most rows take the function's value text; the cases
// listed by control id build theirs from other attributes or from other functions' items.
bool Builder::Values(const SettingInfoRow& row, DWORD function, UICore::CCoreBaseInfo* item,
                     std::vector<std::u16string>* lines) {
    std::u16string unit;
    if (row.unit != 0 && !String(row.unit, &unit)) return false;
    std::u16string value;
    auto valueText = [&](std::u16string* out) {
        return m_->GetFunctionValueText(function, DWORD(ItemId(item)), *out) != 0;
    };
    switch (row.id) {
    case 10401:
        String(ItemId(item) == 1 ? kLockedTrue : kLockedFalse, &value);
        break;
    // The item's own text comes first, and the string named by its "aq" value only when that text
    // is empty. With neither, the row is dropped instead of printing a bare label.
    case 10617: case 19005: case 19020: case 19025: {
        item->GetYString(&value);
        LONG aq = 0;
        if (value.empty() && (!item->GetAqValue(&aq) || !String(DWORD(aq), &value))) return false;
        if (value.empty()) return false;
        break;
    }
    // The value text serves as a pattern for the number of function 303's item. A count of 0,
    // which is also what a missing item gives, leaves the value empty but keeps the row.
    case 15321: {
        std::u16string pattern;
        if (!valueText(&pattern)) return false;
        const LONG count = ItemNumber(Collected(items_, 303));
        value = count != 0 ? FormatOneNumber(pattern, count) : std::u16string();
        break;
    }
    case 15402: {
        WCHAR buffer[260] = {};
        if (!item->GetAttribute(nullptr, u"af", buffer, 260)) return false;
        value = buffer;
        break;
    }
    // One row that sums up several switches: each item of this function names another function in
    // "g", and the item's text is added when that function's current id is 1. With two switches
    // on, the value is two pieces joined by "\r\n", which the split below turns into two lines.
    case 15408: case 15410: {
        UICore::CUICore* xml = dynamic_cast<UICore::CUICore*>(core_);
        std::vector<UICore::CCoreItemInfo*> all;
        if (xml != nullptr) xml->GetItems(function, all);
        for (UICore::CCoreItemInfo* entry : all) {
            // An item without "g" is passed over, but a linked function whose current item can't
            // be had drops the whole row.
            LONG linked = 0;
            if (!entry->GetAttributeInt(nullptr, u"g", &linked)) continue;
            DWORD current = 0;
            if (!core_->GetCurrentItemId(DWORD(linked), &current)) return false;
            UICore::CCoreItemInfo* on = xml->GetCurrentItem(DWORD(linked));
            LONG j = 0;
            std::u16string text;
            if (current == 1 && on != nullptr && on->GetJValue(&j) && String(DWORD(j), &text)) {
                if (!value.empty()) value += u"\r\n";
                value += text;
            }
        }
        break;
    }
    case 16710: case 16711: case 16760: case 16787: case 19003:
        if (!item->GetYString(&value)) return false;
        break;
    // The value depends on function 408 as well. Its item may not have been collected, so the
    // core's current item is the fallback.
    case 17167: {
        UICore::CCoreBaseInfo* paper = Collected(items_, 408);
        UICore::CUICore* xml = dynamic_cast<UICore::CUICore*>(core_);
        if (paper == nullptr && xml != nullptr) paper = xml->GetCurrentItem(408);
        if (paper == nullptr || !valueText(&value)) return false;
        // The number of 408's item decides where the detail comes from: 1 takes its "J" string, 3
        // its "aq" string, and any other number adds nothing. The detail goes in parentheses
        // straight after the value, without a blank.
        const LONG x = ItemNumber(paper);
        LONG id = 0;
        std::u16string detail;
        if (x == 1 && paper->GetJValue(&id)) String(DWORD(id), &detail);
        if (x == 3 && paper->GetAqValue(&id)) String(DWORD(id), &detail);
        CUIMgr::RemoveMnemonic(detail);
        if (!detail.empty()) value += u"(" + detail + u")";
        break;
    }
    default:
        if (row.kind == 3)
            String(ItemId(item) == 1 ? kYes : kNo, &value);
        else if (!valueText(&value))
            return false;
    }
    // The split returns at least one piece, even for an empty value, so resizing to 1 can only
    // shorten the list: row 16710 keeps its first line.
    std::vector<std::u16string> pieces = SplitSettingInfoLines(value);
    if (row.id == 16710) pieces.resize(1);
    for (auto& p : pieces) lines->push_back(p + unit);
    return true;
}

// Makes the text of one layout row. True with an empty text means nothing to print; false means
// the row could not be made, and the caller then skips it without counting it as printed.
bool Builder::Row(const SettingInfoRow& row, bool state, std::u16string* out) {
    out->clear();
    // state is true while nothing has been printed since the last section end, so a section that
    // printed nothing adds no blank line.
    if (row.id == kSettingInfoSectionEnd) {
        if (!state) *out = u"\r\n";
        return true;
    }
    if (row.print != 1) return true;
    if (row.kind == 1) {
        std::u16string label;
        if (!String(row.label, &label)) return false;
        *out = label + u"\r\n";
        return true;
    }
    const DWORD function = FunctionOf(row.id);
    UICore::CCoreBaseInfo* item = function != 0 ? Collected(items_, function) : nullptr;
    // ApplyRules has already cleared the print flag of rows without an item, so this check matters
    // only if a row gets here without that pass.
    if (item == nullptr) return false;
    std::u16string label;
    if (!(row.flags & kRowNoLabel)) {
        if (row.label == 0) {
            m_->GetFunctionName(function, label);
        } else if (String(row.label, &label)) {
            CUIMgr::RemoveMnemonic(label);
        }
    }
    std::vector<std::u16string> lines;
    if (!Values(row, function, item, &lines)) return false;
    const bool indented = (row.flags & kRowIndented) != 0;
    std::u16string text = indented ? u"  " : u"";
    text += label;
    if (!(row.flags & kRowNoLabel)) text += u" : ";
    // A single value follows the label on the same line. Several values go below it, two blanks
    // deeper than the row: an indented row with the values A and B gives "  label : ", then "
    // A" and "    B".
    if (lines.size() == 1) {
        text += lines[0] + u"\r\n";
    } else {
        text += u"\r\n";
        for (const auto& line : lines) text += (indented ? u"    " : u"  ") + line + u"\r\n";
    }
    *out = std::move(text);
    return true;
}

// Decides which rows print, in one walk through the layout. A row without a collected item is
// cleared first, so a kind 1 rule of that row sees the result. Headings are cleared here too when
// no item belongs to their id; the Headings pass brings back those that are needed.
void Builder::ApplyRules(std::vector<SettingInfoRow>& rows) {
    // Finds the first row with the id only, so a rule aimed at an id listed twice, such as 10219,
    // would leave the second row as it is.
    auto target = [&](DWORD id) -> SettingInfoRow* {
        for (auto& r : rows)
            if (r.id == id) return &r;
        return nullptr;
    };
    for (auto& row : rows) {
        if (row.id == kSettingInfoSectionEnd || row.id == 0) continue;
        const DWORD function = FunctionOf(row.id);
        UICore::CCoreBaseInfo* item = function != 0 ? Collected(items_, function) : nullptr;
        if (item == nullptr) row.print = 0;
        for (const SettingInfoRule& rule : SettingInfoRules()) {
            if (rule.source != row.id) continue;
            SettingInfoRow* to = target(rule.target);
            if (to == nullptr) continue;
            if (rule.kind == 1) {
                if (row.print == 0) to->print = rule.print;
            } else if (rule.kind == 2) {
                bool has = false;
                const LONG id = ItemId(item, &has);
                // A source without an item or id hides the target whatever value the rule names.
                // With several rules for one pair, as 16720 has for 16711 (values 1 to 10), one
                // match is enough.
                if (item == nullptr || !has)
                    to->print = 0;
                else if (DWORD(id) == rule.value)
                    to->print = rule.print;
            }
        }
    }
}

// Sets heading flags from the rows below them, after the rules have run. It only switches flags
// on, and relies on ApplyRules for having switched them off.
void Builder::Headings(std::vector<SettingInfoRow>& rows) {
    size_t start = 0;
    while (start < rows.size() && rows[start].id != 0) {
        size_t end = start;
        while (end < rows.size() && rows[end].id != kSettingInfoSectionEnd && rows[end].id != 0) ++end;
        const bool headed = end > start && rows[start].kind == 1;
        // Sub-headings come first: each is printed when one of the indented rows directly after it
        // is, and the first row without the indent flag ends its group. The section heading is
        // settled afterwards from all rows of the section, sub-headings included.
        for (size_t i = start + (headed ? 1 : 0); i < end; ++i) {
            if (rows[i].kind != 1) continue;
            for (size_t k = i + 1; k < end && (rows[k].flags & kRowIndented); ++k)
                if (rows[k].print == 1) rows[i].print = 1;
        }
        if (headed)
            for (size_t i = start + 1; i < end; ++i)
                if (rows[i].print == 1) rows[start].print = 1;
        // Steps over the section-end row. After the last section, end is at the terminator, so
        // start moves past the table and the size check stops the loop.
        start = end + 1;
    }
}

}  // namespace

// Flattens the sections into one list, once, on first use. Callers share this list, so a run that
// changes print flags must work on a copy.
const std::vector<SettingInfoRow>& SettingInfoLayout() {
    static const std::vector<SettingInfoRow> rows = [] {
        std::vector<SettingInfoRow> out;
        const auto sections = Sections();
        for (size_t s = 0; s < sections.size(); ++s) {
            const RowSpec& h = sections[s].heading;
            if (h.id != 0) out.push_back({h.id, h.label, 1, 1, 0, h.flags});
            for (const RowSpec& r : sections[s].rows) out.push_back({r.id, r.label, r.print, r.kind, r.unit, r.flags});
            // Each section but the last closes with the section-end id; the last closes with id 0,
            // which the walks through the table treat as the end.
            out.push_back({s + 1 < sections.size() ? kSettingInfoSectionEnd : 0, 0, 0, 0, 0, 0});
        }
        return out;
    }();
    return rows;
}

// The rules, built once. The helper gives each rule print 0, so a match can only hide a row and
// never bring one back. Example: when 10211's item has id 2, rows 15101, 15104 and 15111 are
// hidden.
const std::vector<SettingInfoRule>& SettingInfoRules() {
    static const std::vector<SettingInfoRule> rules = [] {
        std::vector<SettingInfoRule> out;
        auto add = [&](DWORD source, DWORD kind, DWORD value, std::initializer_list<DWORD> targets) {
            for (DWORD t : targets) out.push_back({source, kind, value, t, 0});
        };
        add(10211, 2, 2, {15101, 15104, 15111});
        add(10216, 2, 2, {15304, 15309, 15312, 15314, 15316, 15321});
        // Source and target are the same row here: 10611 hides itself at id 1, as 17400 does
        // below.
        add(10611, 2, 1, {10611});
        add(10602, 2, 2, {17206, 17207, 17208, 17209, 17210, 17211});
        add(17400, 2, 1, {17400});
        add(10129, 1, 0, {17137, 17145, 17148, 17139, 17175, 17187, 17192, 17112, 17171, 17122, 17130, 17191,
                          17177, 17180, 17183, 17101, 17107, 17141, 17117, 17125, 17151, 17165, 17167, 17163});
        add(10608, 2, 0, {16705, 16760, 16710, 16711, 16758, 16720});
        add(16720, 2, 0, {16710});
        for (DWORD v = 1; v <= 10; ++v) add(16720, 2, v, {16711});
        add(16715, 2, 1, {16760});
        add(16715, 2, 2, {16710, 16711});
        add(15802, 2, 0, {16782, 16787, 15821, 16791});
        add(16905, 2, 2, {17224, 17225, 17226, 17227, 17228, 17229});
        add(10611, 2, 2, {19001, 19003, 19005, 19008, 19020, 19022, 19025, 19027});
        add(10612, 2, 2, {19001, 19003, 19005, 19008, 19020, 19022, 19025, 19027});
        return out;
    }();
    return rules;
}

std::vector<std::u16string> SplitSettingInfoLines(const std::u16string& text) {
    std::vector<std::u16string> out;
    size_t at = 0;
    // The test includes at == size, so a text ending in "\r\n" gets one last pass with an empty
    // piece, which is dropped. "A\r\n\r\nB" gives A and B; a lone "\r" or "\n" does not cut.
    while (at <= text.size()) {
        const size_t end = text.find(u"\r\n", at);
        const std::u16string piece = text.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
        if (!piece.empty()) out.push_back(piece);
        if (end == std::u16string::npos) break;
        at = end + 2;
    }
    if (out.empty()) out.emplace_back();
    return out;
}

// Only functions found through these dialogs are handed to the core for collecting. A new layout
// row whose control is in none of them also needs its dialog added here, or its item put in
// separately as is done for function 509.
std::vector<DWORD> GatherSettingInfoFunctions(CUIProcMgr* manager) {
    static const WORD kDialogs[] = {1000, 1001, 1101, 1204, 1004, 1201, 1203, 1228, 1220, 1236, 1237,
                                    1208, 1246, 1205, 1217, 1218, 1219, 1239, 1222, 1234, 1250};
    std::vector<DWORD> out;
    UICore::CUICore* xml = dynamic_cast<UICore::CUICore*>(manager->Core());
    for (WORD dialog : kDialogs) {
        const ControlTableEntry* e = FindDialogResource(dialog, manager);
        for (; e != nullptr && e->controlId != 0; ++e) {
            if (e->create == 0) continue;
            const DWORD function = manager->PageData().GetControlData(e->controlId).functionId;
            if (function == 0) continue;
            LONG bg = 0;
            UICore::CCoreFunction* fn = xml != nullptr ? xml->FindFunction(function) : nullptr;
            if (fn != nullptr && fn->GetAttributeInt(nullptr, u"bg", &bg) && (bg & 2)) continue;
            out.push_back(function);
        }
    }
    return out;
}

// Writes to text only on success; on a 0 return the caller's string keeps its old content. The
// core must be a CUICore, since collecting items is not done through the plain interface.
int BuildSettingInfoText(CUIProcMgr* manager, std::u16string* text, int mode) {
    if (manager == nullptr || text == nullptr || manager->Core() == nullptr) return 0;
    UICore::CUICore* xml = dynamic_cast<UICore::CUICore*>(manager->Core());
    if (xml == nullptr) return 0;
    try {
        std::vector<SettingInfoRow> rows = SettingInfoLayout();
        Builder b(manager, mode);
        const std::vector<DWORD> functions = GatherSettingInfoFunctions(manager);
        if (!functions.empty()) xml->CollectCurrentItems(functions, mode, b.items_);
        // A locked password is listed while its lock shows it on.
        DWORD lock = 0;
        // Function 509 must have been gathered, and its lock, 518, must be visible, enabled and at
        // id 1. emplace leaves an item that was already collected in place.
        if (std::find(functions.begin(), functions.end(), 509) != functions.end() &&
            xml->IsFunctionVisible(518, 0) && xml->IsFunctionEnabled(518, 0) && xml->GetCurrentItemId(518, &lock) &&
            lock == 1)
            if (UICore::CCoreItemInfo* current = xml->GetCurrentItem(509)) b.items_.emplace(509, current);
        // Removing the item is enough to hide function 551: ApplyRules then finds none for its row
        // and clears the print flag.
        if (b.items_.count(551) && !manager->IsPrinterNameShort()) b.items_.erase(551);
        b.ApplyRules(rows);
        b.Headings(rows);
        std::u16string out;
        bool state = true;
        for (const SettingInfoRow& row : rows) {
            if (row.id == 0) break;
            // Skipped before Row is called, so these rows leave state alone, and a section made up
            // wholly of them adds no blank line in mode 2.
            if (mode == 2 && (row.flags & kRowNotChanged)) continue;
            std::u16string piece;
            if (!b.Row(row, state, &piece)) continue;
            out += piece;
            if (row.id == kSettingInfoSectionEnd)
                state = true;
            else if (row.print == 1)
                state = false;
        }
        *text = std::move(out);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace UIProc
