// UI core 2: reading the model configuration XML into the information
// tables, the cache files, and the IUICore questions over the tables.
#include "ui/core/uicore2.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/base/strings.h"
#include "platform/com/com.h"
#include "platform/spool/spool.h"
#include "ui/core/lineends.h"
#include "ui/core/tableimage.h"

namespace UICore {

namespace {

// The file or store value a cache table is read from.
std::u16string TableSource(DWORD storeMode, const WCHAR* model, const WCHAR* subFolder, const std::u16string& file) {
    // The prefix keeps a store value and a file of the same path apart as keys, e.g.
    // "file:M\Sub\x.bin" against "store:M\Sub\x.bin". LoadCache uses the result to find and keep
    // decoded tables.
    std::u16string source = storeMode != 0 ? u"store:" : u"file:";
    source += model;
    source += u'\\';
    if (subFolder != nullptr && *subFolder) {
        source += subFolder;
        source += u'\\';
    }
    return source + file;
}

using zv::xml::NamedNodeMap;
using zv::xml::Node;
using zv::xml::NodeList;

// False when the attribute is absent, and *out is then left as it was. An attribute that is
// present but empty still gives true.
bool Attr(const Node& n, const char16_t* name, std::u16string* out) {
    NamedNodeMap attrs;
    if (n.get_attributes(&attrs) != S_OK || !attrs) return false;
    Node a;
    if (attrs.getNamedItem(name, &a) != S_OK || !a) return false;
    a.get_nodeValue(out);
    return true;
}

DWORD Number(const std::u16string& text) { return zv::WcsToULong(text.c_str(), nullptr, 0); }

// On false *out keeps its value, so callers preset a default before the call, as ReadModelRecord
// does with 1 for the dot corrections.
bool AttrNumber(const Node& n, const char16_t* name, DWORD* out) {
    std::u16string v;
    if (!Attr(n, name, &v)) return false;
    *out = Number(v);
    return true;
}

// First element child of n with that name (none: an empty node).
Node Child(const Node& n, const char16_t* name) {
    Node c;
    n.get_firstChild(&c);
    while (c) {
        if (c.nodeType() == zv::xml::NODE_ELEMENT && c.nodeName() == name) return c;
        Node next;
        c.get_nextSibling(&next);
        c = next;
    }
    return {};
}

// A null name takes every element child. Text and comment nodes are passed over, and the result
// keeps document order.
std::vector<Node> Children(const Node& n, const char16_t* name) {
    std::vector<Node> out;
    Node c;
    n.get_firstChild(&c);
    while (c) {
        if (c.nodeType() == zv::xml::NODE_ELEMENT && (!name || c.nodeName() == name)) out.push_back(c);
        Node next;
        c.get_nextSibling(&next);
        c = next;
    }
    return out;
}

// A query that fails gives an empty list, so the loops over the result simply do nothing.
std::vector<Node> Select(const Node& root, const std::u16string& query) {
    std::vector<Node> out;
    NodeList list;
    if (FAILED(root.selectNodes(query, &list)) || !list) return out;
    for (LONG i = 0; i < list.length(); ++i) out.push_back(list.item(i));
    return out;
}

bool In(DWORD fid, std::initializer_list<DWORD> ids) { return std::find(ids.begin(), ids.end(), fid) != ids.end(); }

// Condition texts: at most 255 characters; a line feed that does not follow a
// carriage return gets one.
std::u16string ConditionTextOf(std::u16string text) {
    // The text is cut twice because the added carriage returns can push it over the limit again:
    // 255 characters with one lone line feed grow to 256, and the last one is dropped below.
    if (text.size() > 255) text.resize(255);
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out.push_back(u'\r');
        out.push_back(text[i]);
    }
    if (out.size() > 255) out.resize(255);
    return out;
}

}  // namespace

// The full tables are the current ones until LoadCache chooses by configuration type, so a LoadXml
// without a LoadCache before it fills the full set.
CUICore2::CUICore2() : curFunctions_(&functions), curAttributes_(&attributes) {}

CUICore2::~CUICore2() { CloseDocument(); }

// ---- Documents --------------------------------------------------------

bool CUICore2::OpenDocument(const WCHAR* source) {
    // Loads source into document_ and root_. It may return false with COM initialised and a
    // document created, so callers run CloseDocument whatever the result.
    if (!source) return false;
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Each successful CoInitializeEx, S_FALSE included, needs one CoUninitialize, which
    // comInitialised_ records. RPC_E_CHANGED_MODE means the thread already runs in another
    // apartment model: COM is usable, but there is nothing to undo.
    if (SUCCEEDED(hr))
        comInitialised_ = 1;
    else if (hr != RPC_E_CHANGED_MODE)
        return false;
    document_ = zv::xml::Document::Create();
    // Loading is synchronous, so the document is complete when load returns. Without validation
    // and external resolution, nothing beyond the source itself is fetched.
    document_.put_async(VARIANT_FALSE);
    document_.put_validateOnParse(VARIANT_FALSE);
    document_.put_resolveExternals(VARIANT_FALSE);
    VARIANT_BOOL ok = VARIANT_FALSE;
    // An overlay passes the XML text itself as source; a base read passes the location of a
    // document.
    HRESULT loaded = overlay_ ? document_.loadXML(source, &ok) : document_.load(source, &ok);
    if (loaded != S_OK || ok != VARIANT_TRUE) {
        if (overlay_)
            Core2DebugMessage(source, u"Load Failed");
        else
            Core2DebugMessage(u"Load Failed", u"UICORE2 Function");
        return false;
    }
    return document_.get_documentElement(&root_) == S_OK && root_;
}

void CUICore2::CloseDocument() {
    // The nodes and the document are released before CoUninitialize, so that none outlives the COM
    // initialisation. The callers' own node lists end with their inner block before this runs.
    root_ = {};
    document_ = {};
    if (comInitialised_) {
        CoUninitialize();
        comInitialised_ = 0;
    }
}

// ---- Reading the model configuration -----------------------------------

bool CUICore2::ReadConditionElement(const Node& e, StringList& list, bool allowNegation, Condition* out) {
    // Packs one condition into 64 bits: the item or string id in the low 32, the function id in
    // the next 30, and flags above. b=200 with a=3 gives 0xC800000003. False when b or a is
    // missing; the element is then left out of its group.
    DWORD fid = 0, iid = 0;
    if (!AttrNumber(e, u"b", &fid) || !AttrNumber(e, u"a", &iid)) return false;
    Condition c = 0;
    // An x child replaces the item id with its number. A y child marks a text condition and puts a
    // string id there instead; a y with neither j nor text keeps the id from attribute a.
    if (Node x = Child(e, u"x")) {
        iid = Number(x.text());
    } else if (Node y = Child(e, u"y")) {
        c |= kConditionText;
        DWORD j = 0;
        std::u16string text = y.text();
        if (AttrNumber(y, u"j", &j) && j != 0) {
            iid = j;
            // LoadStrings later keeps just the collected ids. An overlay adds none, as it is
            // applied over tables that are already loaded.
            if (!overlay_) neededStrings.push_back(j);
        } else if (!text.empty()) {
            // Texts of the configuration itself get ids from 0x10000 up, apart from the j ids
            // below that. ApplyRecommendations relies on this split to know where to look a text
            // up. With two entries in the list, the search starts at 0x10002.
            DWORD id = NewStringId(list, 0x10000u + static_cast<DWORD>(list.size()));
            list[id] = ConditionTextOf(text);
            iid = id;
        }
    }
    c |= (static_cast<uint64_t>(fid & 0x3FFFFFFFu) << 32) | iid;
    std::u16string neg;
    // The presence of C negates the condition; its value is not looked at. The settings of a
    // recommendation are read with allowNegation false, since they are values to set and not
    // tests.
    if (allowNegation && Attr(e, u"C", &neg)) c |= kConditionNegated;
    *out = c;
    return true;
}

// Each C child becomes one group under key. The groups of a key are alternatives: the visibility
// and enable questions answer no at the first group that holds. Texts go into the string list of
// the same table, where their ids belong.
void CUICore2::ReadRule(const Node& rule, HideInfo& table, RuleKey key) {
    for (const Node& clause : Children(rule, u"C")) {
        ConditionGroup group;
        for (const Node& e : Children(clause, u"E")) {
            Condition c;
            if (ReadConditionElement(e, table.strings, true, &c)) group.push_back(c);
        }
        table.AddGroup(key, group);
    }
}

// Reads one R element into a pair: its direct E children are the settings to make, and the E
// children of its C clauses are the conditions for making them.
void CUICore2::ReadRecommendation(const Node& rule, RuleKey key, bool* first) {
    if (overlay_) {
        // An overlay replaces an item's recommendations instead of adding to them. The item's
        // first R removes the old pairs and clears *first, so that the following R elements of the
        // same item add to the new ones.
        if (!FullSet()) return;
        if (*first) recommendations.RemoveItem(key);
        *first = false;
    }
    std::vector<Condition> settings, conditions;
    for (const Node& e : Children(rule, u"E")) {
        Condition c;
        if (ReadConditionElement(e, recommendations.strings, false, &c)) settings.push_back(c);
    }
    for (const Node& clause : Children(rule, u"C"))
        for (const Node& e : Children(clause, u"E")) {
            Condition c;
            if (ReadConditionElement(e, recommendations.strings, true, &c)) conditions.push_back(c);
        }
    // A pair with settings and no conditions is kept and applies unconditionally. One that is
    // empty on both sides is dropped.
    if (!settings.empty() || !conditions.empty()) recommendations.AddPair(key, settings, conditions);
}

// Reads the E elements of one function into the given tables. The pass with primary true also
// reads rules, recommendations and item texts and collects string ids; the pass with primary false
// repeats just ids, defaults and attributes for the subset tables.
void CUICore2::ReadItems(DWORD fid, FunctionInfo& fi, AttributeInfo& ai, bool primary) {
    // For function 200 the query is g/F[@a='200']/E.
    std::u16string query = zv::FormatW(u"%s/%s[@%s='%d']/%s", u"g", u"F", u"a", static_cast<int>(fid), u"E");
    for (const Node& e : Select(root_, query)) {
        NamedNodeMap attrs;
        DWORD iid = 0;
        if (e.get_attributes(&attrs) != S_OK || !attrs || !AttrNumber(e, u"a", &iid)) continue;
        DWORD type = 0;
        Node x = Child(e, u"x");
        std::u16string s, ak;
        // An x child with both s and ak describes a number instead of a list entry. The two bounds
        // are stored as the function's items, s first, and the text of x is the default, 0 when
        // empty. The function gets kind 2.
        if (x && Attr(x, u"s", &s) && Attr(x, u"ak", &ak)) {
            std::u16string text = x.text();
            DWORD value = text.empty() ? 0 : Number(text);
            // emplace keeps a default that is already there, so the first element that supplies
            // one decides.
            fi.defaults.emplace(fid, value);
            fi.AddItemId(fid, Number(s));
            fi.AddItemId(fid, Number(ak));
            type = 2;
        } else if (Node y = Child(e, u"y")) {
            std::u16string j, text = y.text();
            // A text value of the configuration is stored under a new id, which becomes the
            // default and an item of the function. With a j attribute or no text the value is 0,
            // which GetCurrentItemYString answers with an empty text.
            if (!Attr(y, u"j", &j) && !text.empty()) {
                DWORD id = NewStringId(fi.valueTexts, 0x10000u + static_cast<DWORD>(fi.valueTexts.size()));
                fi.SetValueText(id, text);
                fi.defaults.emplace(fid, id);
                fi.AddItemId(fid, id);
            } else {
                fi.defaults.emplace(fid, 0);
                fi.AddItemId(fid, 0);
            }
            type = 4;
        } else {
            std::u16string mark;
            // A plain list entry. The one marked A="l" supplies the default.
            if (Attr(e, u"A", &mark) && mark == u"l") fi.defaults.emplace(fid, iid);
            // An overlay may name an item the base already has, so its id is added only when
            // missing.
            if (!overlay_ || !fi.HasItem(fid, iid)) fi.AddItemId(fid, iid);
        }
        // GetFunctionKind and SelectValue read the kind back from the low four bits of the flags:
        // 0 for a list, 2 for a number, 4 for a text.
        fi.AddFlags(fid, type);

        RuleKey key = MakeRuleKey(fid, iid);
        // The attributes of an overlay element replace the item's earlier ones as a whole, so one
        // the overlay leaves out does not linger from the base.
        if (overlay_) ai.RemoveItem(key);
        LONG nattrs = 0;
        attrs.get_length(&nattrs);
        for (LONG i = 0; i < nattrs; ++i) {
            Node a;
            attrs.get_item(i, &a);
            std::u16string name = a.nodeName(), text;
            a.get_nodeValue(&text);
            // The id is already part of the key and is not stored as an attribute.
            if (name == u"a") continue;
            if (name == u"j") {
                // j is kept for these functions alone; for others it is dropped. Functions 238 and
                // 239 keep the number, but their strings are not requested from LoadStrings.
                if (!In(fid, {200, 201, 203, 238, 239, 419, 502, 800, 801, 911, 990})) continue;
                if (primary && !overlay_ && In(fid, {200, 201, 203, 419, 502, 800, 801, 911, 990}))
                    neededStrings.push_back(Number(text));
            }
            LONG value;
            if (name == u"A") {
                // A is stored as a number: 0 for "l", 1 for any other text.
                value = text == u"l" ? 0 : 1;
            } else if (AttributeInfo::IsStringValued(name)) {
                // Attribute values are plain LONGs. For a string-valued name the text goes into
                // the string list of the attribute table, and the value is its id there.
                DWORD id = NewStringId(ai.strings, static_cast<DWORD>(ai.strings.size()));
                ai.strings[id] = text;
                value = static_cast<LONG>(id);
            } else {
                value = static_cast<LONG>(Number(text));
            }
            ai.SetAttribute(key, name, value);
        }
        // Each rule table exists once and serves both sets. The first pass has filled it, so
        // reading the rules again here would add every group a second time.
        if (!primary) continue;
        // Reset for each item, so that in an overlay each item's first R clears that item's old
        // pairs and no later one does.
        bool firstR = true;
        for (const Node& child : Children(e, nullptr)) {
            std::u16string n = child.nodeName();
            if (n == u"R") {
                ReadRecommendation(child, key, &firstR);
            } else if (n == u"H") {
                ReadRule(child, hideRules, key);
            } else if (n == u"D") {
                ReadRule(child, disableRules, key);
            } else if (n == u"z") {
                Node first;
                child.get_firstChild(&first);
                if (first) fi.itemTexts[key] = first.text();
            }
        }
    }
}

// Works in two passes: first the flags, string ids and rules of all functions, then their items.
// Functions listed in subset are also written to the subset tables.
void CUICore2::ReadFunctions(const std::vector<DWORD>* subset) {
    std::vector<DWORD> read;
    for (const Node& f : Select(root_, u"g/F")) {
        DWORD fid = 0;
        if (!AttrNumber(f, u"a", &fid)) continue;
        read.push_back(fid);
        // When the subset tables are themselves the current ones, the extra write is skipped; it
        // would enter the same data twice.
        bool inSubset = subset && std::find(subset->begin(), subset->end(), fid) != subset->end() &&
                        curFunctions_ != &subsetFunctions;
        auto apply = [&](FunctionInfo& fi) {
            DWORD n = 0, j = 0;
            std::u16string v;
            if (AttrNumber(f, u"n", &n)) fi.AddFlags(fid, n);
            if (AttrNumber(f, u"j", &j)) fi.stringIds[fid] = j;
            // The value m in h or i hides or disables the whole function regardless of rules.
            // IsFunctionVisible tests bit 0x8000, IsFunctionEnabled bit 0x4000.
            if (Attr(f, u"h", &v) && v == u"m") fi.AddFlags(fid, 0x8000);
            if (Attr(f, u"i", &v) && v == u"m") fi.AddFlags(fid, 0x4000);
        };
        apply(*curFunctions_);
        if (inSubset) apply(subsetFunctions);
        DWORD j = 0;
        if (!overlay_ && AttrNumber(f, u"j", &j) && In(fid, {200, 201, 300, 419, 502, 800, 801, 911}))
            neededStrings.push_back(j);
        // Rules of the function itself share the tables with item rules, under the reserved item
        // id kFunctionItem.
        RuleKey key = MakeRuleKey(fid, kFunctionItem);
        for (const Node& child : Children(f, nullptr)) {
            if (child.nodeName() == u"D") ReadRule(child, disableRules, key);
            if (child.nodeName() == u"H") ReadRule(child, hideRules, key);
        }
    }
    for (DWORD fid : read) {
        ReadItems(fid, *curFunctions_, *curAttributes_, true);
        if (subset && curFunctions_ != &subsetFunctions &&
            std::find(subset->begin(), subset->end(), fid) != subset->end())
            ReadItems(fid, subsetFunctions, subsetAttributes, false);
    }
}

void CUICore2::ReadPriorities() {
    for (const Node& f : Select(root_, u"j/F")) {
        DWORD fid = 0;
        if (AttrNumber(f, u"a", &fid)) priorities.Add(fid);
    }
}

void CUICore2::ReadProhibitions() {
    // The priority order is handed to AddPair with each prohibition, so ReadPriorities has to run
    // before this.
    std::vector<DWORD> order;
    GetPriorityFunctionIds(order);
    for (const Node& l : Select(root_, u"k/l")) {
        ConditionGroup pair;
        for (const Node& e : Children(l, u"E")) {
            Condition c;
            if (ReadConditionElement(e, prohibitions.strings, true, &c)) pair.push_back(c);
        }
        // A prohibition relates at least two conditions. One that has fewer left after unreadable
        // elements are dropped forbids nothing and is not stored.
        if (pair.size() >= 2) prohibitions.AddPair(pair, order);
    }
}

void CUICore2::ReadModelRecord() {
    ModelInfoRecord& m = model.record;
    // The helpers below leave a record field as it was when its node or attribute is missing. w16
    // keeps the low 16 bits of the number.
    auto node = [this](const char16_t* path) {
        Node n;
        if (root_.selectSingleNode(path, &n) != S_OK) return Node();
        return n;
    };
    auto w16 = [&](const char16_t* path, const char16_t* attr, WORD* field) {
        DWORD v;
        if (Node n = node(path); n && AttrNumber(n, attr, &v)) *field = static_cast<WORD>(v);
    };
    auto w32 = [&](const char16_t* path, const char16_t* attr, DWORD* field) {
        DWORD v;
        if (Node n = node(path); n && AttrNumber(n, attr, &v)) *field = v;
    };
    if (Node v = node(u"i/a/v")) {
        std::vector<Node> kids = Children(v, nullptr);
        if (!kids.empty()) {
            std::vector<Node> grand = Children(kids[0], nullptr);
            DWORD ag = 0, ai = 0;
            AttrNumber(kids[0], u"ag", &ag);
            if (!grand.empty()) AttrNumber(grand[0], u"ai", &ai);
            // A LANGID has the primary language in its low ten bits and the sublanguage above:
            // ag=9 and ai=1 give 0x0409. A missing attribute counts as 0.
            m.wLangID = static_cast<WORD>((ai << 10) | ag);
        }
    }
    w16(u"i/a/e", u"w", &m.wCacheCalcType);
    w16(u"i/a/G", u"aa", &m.wCapabilities1);
    w16(u"i/a/u", u"aa", &m.wCapabilities2);
    w16(u"i/a/O", u"aa", &m.wPanel);
    w16(u"i/a/ah", u"w", &m.wFormSupport);
    w16(u"i/a/N", u"w", &m.wSlotStatus);
    w16(u"i/a/Q", u"w", &m.wPrintRatePPM);
    w16(u"i/a/t", u"w", &m.wBPP);
    w32(u"i/a/I", u"aa", &m.dwCapabilities3);
    w32(u"i/a/J", u"aa", &m.dwCapabilities4);
    w32(u"i/a/K", u"aa", &m.dwCapabilities5);
    w32(u"i/a/P", u"w", &m.dwMinCollatableMem);
    const char16_t* margins[4] = {u"cx", u"cy", u"cz", u"da"};
    for (int i = 0; i < 4; ++i) {
        w16(u"i/a/aj/al", margins[i], &m.wMargin4mm[i]);
        w16(u"i/a/aj/ak", margins[i], &m.wMargin5mm[i]);
    }
    const char16_t* dots[3] = {u"i/a/an/ao", u"i/a/an/ap", u"i/a/an/aq"};
    for (int i = 0; i < 3; ++i) {
        if (Node n = node(dots[i])) {
            // A missing attribute counts as 1, so dh=2 without di gives 0x00020001. When the whole
            // node is missing, the entry stays unchanged.
            DWORD dh = 1, di = 1;
            AttrNumber(n, u"dh", &dh);
            AttrNumber(n, u"di", &di);
            m.dwDotCorrectInfo[i] = (dh << 16) | (di & 0xFFFF);
        }
    }
    w16(u"i/d/U", u"a", &m.wPrtDlgTimeOutType);
    w32(u"i/d/S", u"aa", &m.dwUICapabilities1);
}

// Reads a configuration into the current tables: a base document with everything in it, or, with
// overlay set, XML text laid over tables already loaded. Priorities, prohibitions and the model
// record are taken from a base document alone.
int CUICore2::LoadXml(const WCHAR* source, const std::vector<DWORD>* subset, int overlay) {
    overlay_ = overlay ? 1 : 0;
    // A base read starts a new set of items, so the record of items added at run time starts empty
    // too. An overlay keeps it.
    if (!overlay_) added_.clear();
    int result = 0;
    if (OpenDocument(source)) {
        NodeList probe;
        // The result tells whether the document opened and the function query ran, not how many
        // functions were found.
        bool queryOk = SUCCEEDED(root_.selectNodes(u"g/F", &probe)) && probe;
        if (!overlay_) {
            // Seeding comes before any attribute is read, and for the base only. The subset table
            // is seeded separately when it is not the current one.
            curAttributes_->Seed();
            if (subset && curAttributes_ != &subsetAttributes) subsetAttributes.Seed();
        }
        ReadFunctions(subset);
        if (!overlay_) {
            // The order matters: ReadProhibitions asks for the priorities read here.
            ReadPriorities();
            ReadProhibitions();
            ReadModelRecord();
        }
        result = queryOk ? 1 : 0;
    }
    CloseDocument();
    // Cleared on every path, since ReadConditionElement and OpenDocument behave differently while
    // it is set.
    overlay_ = 0;
    return result;
}

// Run after the base LoadXml, which collects the ids wanted here. A string whose id is not among
// neededStrings is skipped, so the table holds a small part of the file.
int CUICore2::LoadStrings(const WCHAR* path) {
    overlay_ = 0;
    int result = 0;
    if (OpenDocument(path)) {
        NodeList probe;
        result = SUCCEEDED(root_.selectNodes(u"F", &probe)) && probe ? 1 : 0;
        std::vector<DWORD> needed = neededStrings;
        // A sorted copy for the binary search below. An id collected several times does no harm.
        std::sort(needed.begin(), needed.end());
        for (const Node& lang : Children(root_, u"F")) {
            DWORD langId = 0;
            if (!AttrNumber(lang, u"a", &langId)) continue;
            for (const Node& e : Children(lang, u"E")) {
                DWORD id = 0;
                std::u16string text;
                if (!AttrNumber(e, u"a", &id) || !Attr(e, u"w", &text)) continue;
                if (!std::binary_search(needed.begin(), needed.end(), id)) continue;
                strings.AddString(static_cast<LANGID>(langId), id, UnescapeLineEnds(text));
            }
        }
    }
    CloseDocument();
    return result;
}

// ---- Cache -----------------------------------------------------------

std::vector<ICFXClassInfo*> CUICore2::ActiveSet() {
    // The tables the current configuration type works with. The reduced set has no
    // recommendations, prohibitions, priorities or disable rules, which is why the methods that
    // need those ask FullSet() first.
    if (FullSet())
        return {&functions, &attributes, &recommendations, &prohibitions, &priorities,
                &disableRules, &hideRules, &strings, &model};
    return {&subsetFunctions, &subsetAttributes, &hideRules, &strings, &model};
}

int CUICore2::DumpTables(const WCHAR* modelName, int showInMessageBox) {
    for (ICFXClassInfo* t : ActiveSet()) t->Dump(modelName, showInMessageBox);
    return 1;
}

int CUICore2::SaveCache(const WCHAR* modelName, const WCHAR* subFolder) {
    if (!modelName || !*modelName) return 0;
    // Both sets are written whatever the current type is, so a later LoadCache finds its tables
    // for either type. Each table has its own file, named by its tag.
    ICFXClassInfo* order[] = {&subsetFunctions, &subsetAttributes, &functions,     &attributes,
                              &hideRules,       &disableRules,     &recommendations, &prohibitions,
                              &priorities,      &strings,          &model};
    for (ICFXClassInfo* t : order) {
        std::u16string file = std::u16string(t->GetTagName()) + u".bin";
        std::vector<BYTE> image = t->SaveBinary();
        if (image.empty())
            cache_.RemoveData(modelName, file.c_str(), subFolder);  // no stale cache of an earlier model
        else
            cache_.OutputData(image.data(), modelName, file.c_str(), static_cast<DWORD>(image.size()), subFolder);
    }
    return 1;
}

// Fills the current tables from the cache and then lays the printer's own XML value over them. 0
// when a required table is missing or a present one cannot be decoded; tables read up to then stay
// filled.
int CUICore2::LoadCache(HANDLE printer, const WCHAR* modelName, const WCHAR* valueName, DWORD configType,
                        const WCHAR* subFolder) {
    added_.clear();
    configType_ = configType;
    // Chosen before the check of the model name, so even a call that returns 0 there has switched
    // the tables that all questions go to.
    curFunctions_ = FullSet() ? static_cast<FunctionInfo*>(&functions) : &subsetFunctions;
    curAttributes_ = FullSet() ? static_cast<AttributeInfo*>(&attributes) : &subsetAttributes;
    if (!modelName || !*modelName) return 0;
    for (ICFXClassInfo* t : ActiveSet()) {
        std::u16string file = std::u16string(t->GetTagName()) + u".bin";
        std::vector<BYTE> image;
        if (cache_.GetData(modelName, file.c_str(), subFolder, &image)) {
            // A table loaded before from the same bytes is copied, not
            // decoded again.
            const std::u16string source = TableSource(cache_.storeMode(), modelName, subFolder, file);
            // The store mode is part of the key, so a registry or store copy and a file copy of
            // one table are kept apart.
            std::shared_ptr<const ICFXClassInfo> kept = FindTableImage(source, *t, image);
            // The kept table is matched against the bytes just read, so a changed cache is decoded
            // afresh. When the copy is refused, decoding follows as well.
            if (kept && CopyTable(*kept, t)) continue;
            if (!t->LoadBinary(image.data(), image.size())) {
                Core2DebugMessage(u"Initialize Failed", u"UICORE2 Function");
                return 0;
            }
            // Kept only after a successful decode, so a damaged image is not handed out later.
            StoreTableImage(source, *t, image);
        } else if (t->IsRequired()) {
            return 0;
        }
    }
    if (printer && valueName && *valueName) {
        DWORD type = 0, needed = 0;
        std::u16string name(valueName);
        // The first call passes no buffer and just asks for the size.
        GetPrinterDataW(printer, name.data(), &type, nullptr, 0, &needed);
        // An absent or empty value, or one of 16 MB (16777216 bytes) or more, is ignored, and the
        // cached tables stand alone.
        if (needed > 0 && needed < (16u << 20)) {
            // The extra zero byte ends the text even when the stored value has no terminator of
            // its own.
            std::vector<BYTE> data(needed + 1, 0);
            if (GetPrinterDataW(printer, name.data(), &type, data.data(), needed, &needed) == ERROR_SUCCESS) {
                std::u16string text = zv::ToU16(reinterpret_cast<const char*>(data.data()));
                // A failing overlay is reported but does not fail the load: text that does not
                // parse is turned down in OpenDocument, before any table is touched.
                if (!text.empty() && !LoadXml(text.c_str(), nullptr, 1))
                    Core2DebugMessage(u"LoadXML(AUDF) Failed", u"UICORE2 Function");
            }
        }
    }
    return 1;
}

// ---- Selection and rules ----------------------------------------------

int CUICore2::IsSelectionAllowed(DWORD fid, DWORD value) {
    // Without the full set there are no prohibitions to ask, so every value is allowed.
    if (!FullSet()) return 1;
    const std::vector<Condition>* partners = prohibitions.FindPartners(fid, value);
    if (!partners) return 1;
    for (Condition p : *partners) {
        bool equal = curFunctions_->IsCurrentValue(CondFunction(p), CondItem(p)) != 0;
        // A partner condition that is met refuses the value. With the partner "300 is 2", a
        // current 2 refuses; with the negated partner "300 is not 2", a current 1 does, because
        // equal is false and negated is true.
        if (equal != CondNegated(p)) return 0;
    }
    return 1;
}

// Carries a selection over to other functions. The pairs are tested one after another against the
// values current at that moment, so the settings of one pair can decide whether the next applies.
void CUICore2::ApplyRecommendations(DWORD fid, DWORD value) {
    if (!FullSet()) return;
    auto it = recommendations.pairs.find(MakeRuleKey(fid, value));
    if (it == recommendations.pairs.end()) return;
    const std::vector<RecommendInfo::Pair> pairs = it->second;  // a copy: selections below may not touch it
    for (const RecommendInfo::Pair& pair : pairs) {
        bool holds = true;
        for (Condition c : pair.conditions) {
            bool equal = curFunctions_->IsCurrentValue(CondFunction(c), CondItem(c)) != 0;
            // All conditions of a pair must hold. One fails when equality and negation agree:
            // equal but negated, or different and not negated.
            if (equal == CondNegated(c)) {
                holds = false;
                break;
            }
        }
        if (!holds) continue;
        for (Condition s : pair.settings) {
            // Drops the flag bit above the 30-bit function id: a high word of 0x400000C8 becomes
            // function 200.
            DWORD f = static_cast<DWORD>(s >> 32) & ~0x40000000u;
            DWORD item = CondItem(s);
            int kind = GetFunctionKind(f);
            if (kind == 0 || kind == 2) {
                // Set without propagation and without the prohibit check, so one selection does
                // not set off a chain of further recommendations, nor a loop between two functions
                // that recommend each other.
                SelectValue(f, item, 0, 0, 0);
            } else if (kind == 4) {
                std::u16string text;
                // Ids below 0x10000 belong to the string source, the others to the texts read with
                // the recommendations. A text that cannot be found becomes empty, which
                // SetCurrentItemText turns into the value 0.
                if (item < 0x10000) {
                    if (!stringSource_ || !stringSource_->GetString(item, &text)) text.clear();
                } else {
                    auto t = recommendations.strings.find(item);
                    if (t != recommendations.strings.end()) text = t->second;
                }
                SetCurrentItemText(f, text.c_str());
            }
        }
    }
}

// The one place where a selection changes a current value; the public setters end here. It returns
// 1 also when the value was current already, and 0 for an unknown function, a list item that does
// not exist or a prohibited value.
int CUICore2::SelectValue(DWORD fid, DWORD value, int propagate, int noShortcut, int checkProhibit) {
    auto fl = curFunctions_->flags.find(fid);
    if (fl == curFunctions_->flags.end()) return 0;
    DWORD kind = fl->second & 0xF;
    if (kind == 0) {
        if (!curFunctions_->HasItem(fid, value)) return 0;
    } else if (kind != 4) {
        auto items = curFunctions_->items.find(fid);
        if (items == curFunctions_->items.end()) return 0;
        if (kind == 2) {
            DWORD mn, mx;
            // Numbers are brought into range instead of refused, and compared as signed: with
            // bounds 1 and 999, 1200 becomes 999 and 0xFFFFFFFF, read as -1, becomes 1. The checks
            // below see the corrected value.
            if (curFunctions_->GetMinimum(fid, &mn) && static_cast<LONG>(value) < static_cast<LONG>(mn)) value = mn;
            if (curFunctions_->GetMaximum(fid, &mx) && static_cast<LONG>(value) > static_cast<LONG>(mx)) value = mx;
        }
    }
    // Selecting the current value again skips both the prohibit check and the recommendations.
    // noShortcut forces them to run.
    if (!noShortcut && curFunctions_->IsCurrentValue(fid, value)) return 1;
    if (checkProhibit && !IsSelectionAllowed(fid, value)) return 0;
    // Stored before the recommendations run, as their conditions may ask for this function and
    // must see the new value. The default stays untouched.
    curFunctions_->currents[fid] = value;
    if (propagate) ApplyRecommendations(fid, value);
    return 1;
}

const std::vector<ConditionGroup>* CUICore2::Groups(const HideInfo& table, DWORD fid, DWORD iid) const {
    return table.FindGroups(fid, iid);
}

// checkKind 1 asks the fixed attribute alone, 2 the rules alone, and any other value both. An item
// without rules or attribute is visible.
int CUICore2::IsItemVisible(DWORD fid, DWORD iid, int missingValue, int checkKind) {
    const std::vector<ConditionGroup>* groups = Groups(hideRules, fid, iid);
    if (checkKind != 2) {
        WCHAR text[32];
        if (GetItemAttribute(fid, iid, u"h", text, 32) && std::u16string_view(text) == u"m") return 0;
    }
    if (checkKind != 1 && groups)
        for (const ConditionGroup& g : *groups)
            if (curFunctions_->GroupHolds(g, missingValue)) return 0;
    return 1;
}

// The counterpart of IsItemVisible, with the same checkKind values, over the disable rules and
// attribute i.
int CUICore2::IsItemEnabled(DWORD fid, DWORD iid, int missingValue, int checkKind) {
    const std::vector<ConditionGroup>* groups = Groups(disableRules, fid, iid);
    if (checkKind != 2) {
        WCHAR text[32];
        if (GetItemAttribute(fid, iid, u"i", text, 32) && std::u16string_view(text) == u"m") return 0;
    }
    if (checkKind != 1 && groups)
        for (const ConditionGroup& g : *groups)
            if (curFunctions_->GroupHolds(g, missingValue)) return 0;
    return 1;
}

// A function that is not in the table counts as hidden, except with checkKind 2, where the rules
// alone decide.
int CUICore2::IsFunctionVisible(DWORD fid, int checkKind) {
    const std::vector<ConditionGroup>* groups = Groups(hideRules, fid, kFunctionItem);
    if (checkKind != 2) {
        auto fl = curFunctions_->flags.find(fid);
        if (fl == curFunctions_->flags.end() || (fl->second & 0x8000)) return 0;
    }
    if (checkKind != 1 && groups)
        for (const ConditionGroup& g : *groups)
            if (curFunctions_->GroupHolds(g, 1)) return 0;
    return 1;
}

int CUICore2::IsFunctionEnabled(DWORD fid, int checkKind) {
    // The reduced set carries no disable rules, so each function counts as enabled there, even an
    // unknown one.
    if (!FullSet()) return 1;
    const std::vector<ConditionGroup>* groups = Groups(disableRules, fid, kFunctionItem);
    if (checkKind != 2) {
        auto fl = curFunctions_->flags.find(fid);
        if (fl == curFunctions_->flags.end() || (fl->second & 0x4000)) return 0;
    }
    if (checkKind != 1 && groups)
        for (const ConditionGroup& g : *groups)
            if (curFunctions_->GroupHolds(g, 0)) return 0;
    return 1;
}

int CUICore2::IsFunctionEnabledByRules(DWORD fid) { return IsFunctionEnabled(fid, 2); }

// ---- IUICore questions ------------------------------------------------

int CUICore2::VisitRootInfo(IGetModelInfo* visitor) { return visitor ? visitor->FromRecord(&model.record) : 0; }

// Lists the functions that have a default value, so one without items is not reported. Like the
// other list questions here, it appends to out and does not clear it.
int CUICore2::GetFunctionIds(std::vector<DWORD>& out) {
    for (const auto& [fid, value] : curFunctions_->defaults) {
        (void)value;
        out.push_back(fid);
    }
    return 1;
}

int CUICore2::GetPriorityFunctionIds(std::vector<DWORD>& out) {
    if (FullSet()) out.insert(out.end(), priorities.ids.begin(), priorities.ids.end());
    return 1;
}

// An unknown function gives 0, the same answer as a list function; callers that must tell them
// apart need another question.
int CUICore2::GetFunctionKind(DWORD fid) {
    auto fl = curFunctions_->flags.find(fid);
    return fl == curFunctions_->flags.end() ? 0 : static_cast<int>(fl->second & 0xF);
}

int CUICore2::GetCurrentItemId(DWORD fid, DWORD* iid) { return curFunctions_->GetCurrentValue(fid, iid); }

// The selected item is the default value in these tables, while GetCurrentItemId gives the value
// last set.
int CUICore2::GetSelectedItemId(DWORD fid, DWORD* iid) { return curFunctions_->GetDefaultValue(fid, iid); }

// reorder is passed on as noShortcut, so a nonzero value repeats the checks and recommendations
// for an item that is already current. The prohibit check is on for every call, and the record
// argument has no effect here.
int CUICore2::SelectItemById(DWORD fid, DWORD iid, int propagate, int reorder, int) {
    return SelectValue(fid, iid, propagate, reorder, 1);
}

int CUICore2::GetItemRelations(DWORD fid, DWORD iid) {
    if (!FullSet()) return 0;
    auto it = recommendations.pairs.find(MakeRuleKey(fid, iid));
    return it != recommendations.pairs.end() && !it->second.empty() ? 1 : 0;
}

int CUICore2::GetItemIds(DWORD fid, std::vector<DWORD>& out) {
    auto it = curFunctions_->items.find(fid);
    if (it == curFunctions_->items.end()) return 0;
    out.insert(out.end(), it->second.begin(), it->second.end());
    return 1;
}

// An id that already exists counts as success, but its name stays and it is not entered in added_.
// RemoveAddedItem therefore refuses it, and items of the configuration cannot be removed that way.
int CUICore2::AddNewItem(DWORD fid, DWORD newIid, const std::u16string& name, int, int) {
    if (curFunctions_->HasItem(fid, newIid)) return 1;
    if (!curFunctions_->AddItemId(fid, newIid)) return 0;
    curFunctions_->itemTexts.emplace(MakeRuleKey(fid, newIid), name);
    added_.insert(MakeRuleKey(fid, newIid));
    return 1;
}

int CUICore2::RemoveAddedItem(DWORD fid, DWORD iid) {
    const RuleKey key = MakeRuleKey(fid, iid);
    // Just the items AddNewItem created can be removed; for any other key nothing changes and the
    // result is 0.
    if (added_.count(key) == 0) return 0;
    added_.erase(key);
    if (curFunctions_->items.count(fid) != 0) std::erase(curFunctions_->items.edit().at(fid), iid);
    curFunctions_->itemTexts.erase(key);
    curAttributes_->RemoveItem(key);
    auto& currents = curFunctions_->currents.edit();
    auto current = currents.find(fid);
    // A current value must not point at the removed item. It falls back to the default, or is
    // dropped when there is no default or the default is the removed item itself.
    if (current != currents.end() && current->second == iid) {
        DWORD def = 0;
        if (curFunctions_->GetDefaultValue(fid, &def) && def != iid)
            current->second = def;
        else
            currents.erase(current);
    }
    return 1;
}

int CUICore2::AddItemCopy(DWORD fid, DWORD newIid, DWORD, const std::u16string& name, int, int) {
    return AddNewItem(fid, newIid, name, 0, 0);
}

int CUICore2::InsertNewItemAt(DWORD fid, DWORD newIid, const std::u16string& name, DWORD, int, int) {
    return AddNewItem(fid, newIid, name, 0, 0);
}

int CUICore2::GetCurrentItemAttributeInt(DWORD fid, const WCHAR* name, LONG* out, int fromDefault) {
    if (!name) return 0;
    int kind = GetFunctionKind(fid);
    std::u16string n(name);
    // The bounds of a number are kept as the function's items, not as attributes, so s and ak are
    // answered from there. fromDefault makes no difference to them.
    if (kind == 2 && (n == u"s" || n == u"ak")) {
        DWORD v = 0;
        int ok = n == u"s" ? curFunctions_->GetMinimum(fid, &v) : curFunctions_->GetMaximum(fid, &v);
        if (ok && out) *out = static_cast<LONG>(v);
        return ok;
    }
    // The value of a number or text function is not an item id: a current 150 is the number 150.
    // Its attributes are therefore looked up under item 0.
    if (kind == 2 || kind == 4) return GetItemAttributeInt(fid, 0, name, out);
    DWORD item = 0;
    int have = fromDefault ? curFunctions_->GetDefaultValue(fid, &item) : curFunctions_->GetCurrentValue(fid, &item);
    if (!have) return 0;
    return GetItemAttributeInt(fid, item, name, out);
}

int CUICore2::GetItemAttributeInt(DWORD fid, DWORD iid, const WCHAR* name, LONG* out) {
    return name ? curAttributes_->GetAttributeInt(fid, iid, name, out) : 0;
}

int CUICore2::GetItemAttribute(DWORD fid, DWORD iid, const WCHAR* name, WCHAR* buffer, int size) {
    return name ? curAttributes_->GetAttributeText(fid, iid, name, buffer, size) : 0;
}

int CUICore2::GetCurrentItemAttribute(DWORD fid, const WCHAR* name, WCHAR* buffer, int size) {
    DWORD item = 0;
    if (!curFunctions_->GetCurrentValue(fid, &item)) return 0;
    return GetItemAttribute(fid, item, name, buffer, size);
}

int CUICore2::SetItemAttributeInt(DWORD fid, DWORD iid, const WCHAR* name, LONG value) {
    if (!name) return 0;
    return curAttributes_->SetAttributeInt(fid, iid, name, value);
}

int CUICore2::SetItemAttribute(DWORD fid, DWORD iid, const WCHAR* name, const WCHAR* value) {
    if (!name) return 0;
    // Every write gets a new string id instead of changing the old text, because
    // CopyItemAttributes lets several items share one id. A null value is stored as an empty text.
    DWORD id = NewStringId(curAttributes_->strings, static_cast<DWORD>(curAttributes_->strings.size()) + 1);
    curAttributes_->strings[id] = value ? value : u"";
    return curAttributes_->SetAttributeInt(fid, iid, name, static_cast<LONG>(id));
}

namespace {

// The positions of an item's attributes by name, for a list of writes: an
// open-addressed table of positions in the item's pairs (so that a list of
// n writes takes n lookups, not n times the pairs).
class PairIndex {
public:
    // A power of two, so that masking wraps the slot number. Being at most half full also
    // guarantees an empty slot, without which the probing in Find and Add would not end.
    static constexpr size_t kSlots = 512;  // at most half full
    // The index holds a reference to the pairs and stores positions, not pointers, so the vector
    // may grow while it is in use but must outlive the index.
    explicit PairIndex(const AttributeInfo::Pairs& pairs) : pairs_(pairs) { slots_.fill(kEmpty); }
    static bool Fits(size_t count) { return count <= kSlots / 2; }
    // The position of the pair named name, or npos.
    size_t Find(std::u16string_view name) const {
        // Linear probing: from the name's slot onward, an empty slot proves that the name is
        // absent. This works because entries are never removed.
        for (size_t s = Hash(name);; s = (s + 1) & (kSlots - 1)) {
            if (slots_[s] == kEmpty) return std::u16string_view::npos;
            if (pairs_[slots_[s]].first == name) return slots_[s];
        }
    }
    // Records the pair at position (its name not yet recorded).
    void Add(size_t position) {
        size_t s = Hash(pairs_[position].first);
        while (slots_[s] != kEmpty) s = (s + 1) & (kSlots - 1);
        // Positions stay below 256 within the limit of Fits, so they fit in 16 bits and cannot be
        // mistaken for kEmpty.
        slots_[s] = static_cast<uint16_t>(position);
    }

private:
    static constexpr uint16_t kEmpty = 0xFFFF;
    static size_t Hash(std::u16string_view name) {
        // FNV-1a over 16-bit units; the low nine bits choose the slot. The hash lives only as long
        // as the index, so nothing stored depends on it.
        uint32_t h = 2166136261u;
        for (char16_t c : name) h = (h ^ c) * 16777619u;
        return h & (kSlots - 1);
    }
    const AttributeInfo::Pairs& pairs_;
    std::array<uint16_t, kSlots> slots_;
};

}  // namespace

// Has the effect of SetItemAttribute or SetItemAttributeInt for each entry in turn. Entries
// without a name are skipped, and an item that had no attributes gets its collection here.
int CUICore2::SetItemAttributes(DWORD fid, DWORD iid, const std::vector<ItemAttribute>& list) {
    // The item's attributes are looked up once for the whole list, and each
    // name in a table of their positions.
    AttributeInfo::Pairs& pairs = curAttributes_->attrs[MakeRuleKey(fid, iid)];
    StringList& strings = curAttributes_->strings.edit();
    // Counts as if every write added a new name: 200 pairs and 56 writes make 256 and still fit,
    // one more falls back to the linear search below.
    const bool indexed = PairIndex::Fits(pairs.size() + list.size());
    std::optional<PairIndex> index;
    if (indexed) {
        pairs.reserve(pairs.size() + list.size());
        index.emplace(pairs);
        // The first of equal names is the one a write finds.
        for (size_t i = 0; i < pairs.size(); ++i)
            if (index->Find(pairs[i].first) == std::u16string_view::npos) index->Add(i);
    }
    for (const ItemAttribute& a : list) {
        if (a.name == nullptr) continue;
        LONG value = a.number;
        // A text takes precedence over the number of the same entry.
        if (a.text != nullptr) {
            // The id NewStringId gives: the next one when it is free (it
            // comes after every id in use while the ids are 1 to the count,
            // and goes in at the end of the table then).
            const DWORD next = static_cast<DWORD>(strings.size()) + 1;
            DWORD id = next;
            // With ids 1, 2, 3 the next is 4 and goes in at the end. With 1, 2, 5 it is also 4,
            // free but not last, and try_emplace puts it in between. With 1, 2, 4 it is taken, and
            // NewStringId finds another.
            if (strings.empty() || strings.rbegin()->first < next) {
                strings.emplace_hint(strings.end(), next, a.text);
            } else if (!strings.try_emplace(next, a.text).second) {
                id = NewStringId(strings, next);
                strings.emplace(id, a.text);
            }
            value = static_cast<LONG>(id);
        }
        const std::u16string_view name(a.name);
        size_t at = std::u16string_view::npos;
        if (indexed) {
            at = index->Find(name);
        } else {
            auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; });
            if (it != pairs.end()) at = size_t(it - pairs.begin());
        }
        // A name that occurs twice in the list finds the pair its first entry made, so the last
        // value wins and no name is added twice.
        if (at != std::u16string_view::npos) {
            pairs[at].second = value;
        } else {
            pairs.emplace_back(std::u16string(name), value);
            if (indexed) index->Add(pairs.size() - 1);
        }
    }
    return 1;
}

// Sets the value without the prohibit check or recommendations, but a number is still brought
// within its bounds.
int CUICore2::SetCurrentItemXValue(DWORD fid, LONG value) {
    return SelectValue(fid, static_cast<DWORD>(value), 0, 0, 0);
}

int CUICore2::GetCurrentItemXValue(DWORD fid, LONG* out, int fromDefault) {
    DWORD v = 0;
    int ok = fromDefault ? curFunctions_->GetDefaultValue(fid, &v) : curFunctions_->GetCurrentValue(fid, &v);
    if (ok && out) *out = static_cast<LONG>(v);
    return ok;
}

int CUICore2::SetCurrentItemText(DWORD fid, const WCHAR* text) {
    // An empty text is the value 0 and needs no entry in the text table.
    if (!text || !*text) return SelectValue(fid, 0, 0, 0, 0);
    // Each function has one fixed id for its set text, e.g. 0x200C8 for function 200, so setting
    // it repeatedly overwrites one entry instead of adding more.
    DWORD id = fid + 0x20000u;
    // The text is replaced before the selection: when the id is current already, SelectValue
    // returns early, and the new text must be in place by then.
    curFunctions_->SetValueText(id, text);
    return SelectValue(fid, id, 0, 0, 0);
}

int CUICore2::GetCurrentItemYString(DWORD fid, std::u16string* out, int fromDefault) {
    DWORD v = 0;
    int ok = fromDefault ? curFunctions_->GetDefaultValue(fid, &v) : curFunctions_->GetCurrentValue(fid, &v);
    if (!ok || !out) return 0;
    // 0 stands for the empty text and has no table entry. Any other id without an entry gives 0 as
    // the result and leaves *out alone.
    if (v == 0) {
        out->clear();
        return 1;
    }
    auto it = curFunctions_->valueTexts.find(v);
    if (it == curFunctions_->valueTexts.end()) return 0;
    *out = it->second;
    return 1;
}

int CUICore2::GetItemJValue(DWORD fid, DWORD iid, LONG* out) { return GetItemAttributeInt(fid, iid, u"j", out); }

int CUICore2::SetItemJValue(DWORD fid, DWORD iid, LONG value) { return SetItemAttributeInt(fid, iid, u"j", value); }

int CUICore2::GetItemZText(DWORD fid, DWORD iid, std::u16string* out) {
    auto it = curFunctions_->itemTexts.find(MakeRuleKey(fid, iid));
    if (it == curFunctions_->itemTexts.end() || !out) return 0;
    *out = it->second;
    return 1;
}

int CUICore2::SetItemText(DWORD fid, DWORD iid, const WCHAR* text) {
    curFunctions_->itemTexts[MakeRuleKey(fid, iid)] = text ? text : u"";
    return 1;
}

// Merges into the target: attributes of the same name are overwritten, and others the target has
// remain. For string-valued attributes the id is copied, so both items refer to the same text.
int CUICore2::CopyItemAttributes(DWORD fid, DWORD iid, DWORD sourceFid, DWORD sourceIid) {
    const AttributeInfo::Pairs* source = curAttributes_->FindItemAttributes(MakeRuleKey(sourceFid, sourceIid));
    if (!source) return 0;
    const AttributeInfo::Pairs copy = *source;  // the target may be the same collection
    for (const auto& [name, value] : copy)
        if (name != u"a") curAttributes_->SetAttributeInt(fid, iid, name, value);
    return 1;
}

int CUICore2::GetItemAttributeCount(DWORD fid, DWORD iid) {
    const AttributeInfo::Pairs* p = curAttributes_->FindItemAttributes(MakeRuleKey(fid, iid));
    return p ? static_cast<int>(p->size()) : 0;
}

// Enumerates an item's attributes by position; use it with GetItemAttributeCount. Either output
// may be null.
int CUICore2::GetItemStrings(DWORD fid, DWORD iid, int index, std::u16string* name, std::u16string* value) {
    const AttributeInfo::Pairs* p = curAttributes_->FindItemAttributes(MakeRuleKey(fid, iid));
    if (!p || index < 0 || static_cast<size_t>(index) >= p->size()) return 0;
    const std::u16string n = (*p)[static_cast<size_t>(index)].first;
    if (name) *name = n;
    if (value) {
        // Zeroed first, so the value is an empty text if the lookup writes nothing. The buffer
        // bounds the length of what is returned.
        WCHAR buffer[512] = {};
        GetItemAttribute(fid, iid, n.c_str(), buffer, 512);
        *value = buffer;
    }
    return 1;
}

// Null is refused and the present source stays, so a source can be exchanged but not taken away.
// ApplyRecommendations uses it for texts with ids below 0x10000.
int CUICore2::SetStringSource(IStringSource* source) {
    if (!source) return 0;
    stringSource_ = source;
    return 1;
}

// The language must match exactly; there is no fallback to another one. Only strings kept by
// LoadStrings can be found.
int CUICore2::GetStringById(DWORD id, std::u16string* out, LANGID language) {
    auto lang = strings.strings.find(language);
    if (lang == strings.strings.end()) return 0;
    auto it = lang->second.find(id);
    if (it == lang->second.end() || !out) return 0;
    *out = it->second;
    return 1;
}

int CUICore2::GetLanguageIds(std::vector<DWORD>& out) {
    if (strings.languages.empty()) return 0;
    out.insert(out.end(), strings.languages.begin(), strings.languages.end());
    return 1;
}

// The string id from the function's j attribute, or 0 when it has none.
int CUICore2::GetFunctionAttrInt(DWORD fid) {
    auto it = curFunctions_->stringIds.find(fid);
    return it == curFunctions_->stringIds.end() ? 0 : static_cast<int>(it->second);
}

// These tables keep no change mark, so the answer is constant.
int CUICore2::GetChangeMark() { return 0; }

int CUICore2::Reserved(INT_PTR, INT_PTR, INT_PTR) { return 1; }

}  // namespace UICore
