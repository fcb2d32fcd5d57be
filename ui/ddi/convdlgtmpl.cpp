// UIProc::CConvDlgTmpl: dialog templates, control tables and control
// bindings from the dialog-template XML.
#include "ui/ddi/convdlgtmpl.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>

#include "platform/base/content_cache.h"
#include "platform/base/locale.h"
#include "platform/base/strings.h"
#include "platform/window/commctrl.h"
#include "platform/window/tmplwriter.h"
#include "ui/core/traceservices.h"
#include "ui/ddi/pagedata.h"
#include "ui/ddi/uipageresource.h"

namespace UIProc {

// The control bindings of every dialog and the control classes made ready on
// the way, as a walk of one template document for one language found them.
struct PageDataWalk {
    // One AddControlData call, kept in the argument order of that call, so a kept walk can replay
    // it without the document.
    struct Binding {
        DWORD control, dialog, function, itemValue;
    };
    // Only a walk with this flag set is kept. It is set once the query succeeded, even when no
    // dialog was then processed, so a result of 0 can be kept as well.
    bool walked = false;  // the dialogs were selected and walked
    bool tableCleared = false;
    int result = 0;
    std::vector<DWORD> classes;  // the common-controls flags, in order
    std::vector<Binding> bindings;
};

// What a build of the templates for one request (mode 1: a dialog, or every
// one) did, as a build of one template document for one language found it:
// the UI strings it asked the resource for with their answers, the control
// classes made ready, the templates and control tables in the order they were
// registered, and the control table it left.
struct TemplateBuild {
    // One GetString call and its answer. A failed lookup is noted too, with result 0 and an empty
    // text, because a resource that has since gained the string must not be given the old
    // template.
    struct Lookup {
        DWORD id;
        LANGID language;
        int result;
        std::u16string text;
    };
    struct Dialog {
        DWORD key;
        std::vector<BYTE> block;
        std::vector<ControlTableEntry> table;
    };
    bool opened = false;  // the document was parsed and queried
    bool tableCleared = false;
    int result = 0;
    std::vector<Lookup> lookups;
    std::vector<DWORD> classes;
    std::vector<Dialog> dialogs;
    std::vector<ControlTableEntry> table;
};

namespace {

struct CommonClass {
    const WCHAR* name;
    DWORD icc;
};

// The row is found as class number minus 134, so the order of the 18 rows is part of the document
// format: 134 gives msctls_updown32, 144 gives SysListView32 and 151 gives SysPager. A row moved
// or inserted would give controls another window class.
constexpr CommonClass kCommonClasses[] = {
    {u"msctls_updown32", 0x10},    {u"SysAnimate32", 0x80},      {u"msctls_hotkey32", 0x40},
    {u"msctls_progress32", 0x20},  {u"msctls_statusbar32", 0x4}, {u"ToolbarWindow32", 0x4},
    {u"tooltips_class32", 0x4},    {u"msctls_trackbar32", 0x4},  {u"ComboBoxEx32", 0x200},
    {u"SysHeader32", 0xFF},        {u"SysListView32", 0x1},      {u"SysTabControl32", 0x8},
    {u"SysTreeView32", 0x2},       {u"SysDateTimePick32", 0x100}, {u"SysMonthCal32", 0x100},
    {u"ReBarWindow32", 0x400},     {u"SysIPAddress32", 0x800},   {u"SysPager", 0x1000},
};

using zv::dlg::Align4;
using zv::dlg::Put16;
using zv::dlg::Put32;
using zv::dlg::PutText;

// The walks for the page data kept for the process: a driver builds the page
// data for every UI manager it opens, from the same document, and a manager
// whose document (its path and bytes) and language are those of a kept walk
// takes its results instead of walking the document again.
struct WalkKey {
    // The path is part of the key and the bytes are compared separately by the cache. The language
    // is the resolved one: a requested language of 0 has already been replaced by the user's
    // default.
    std::u16string path;
    DWORD language;
    bool operator==(const WalkKey&) const = default;
};

zv::ContentCache<WalkKey, PageDataWalk>& Kept() {
    static zv::ContentCache<WalkKey, PageDataWalk> kept(4);
    return kept;
}

// The template builds kept for the process: every UI manager builds the
// templates of the pages it shows from the same document.  One entry per
// document path, found by the whole bytes the converter read, holds the
// builds of that document by language and requested dialog; a build is taken
// only while the resource answers each UI string it asked for alike.
struct DocumentTemplates {
    // Limits the builds kept for one document. Once 256 are held, a build for a new language and
    // dialog is still used by its converter but not kept, while one for a key already present
    // still replaces the older one.
    static constexpr size_t kMostBuilds = 256;
    // The cache hands out const pointers, yet builds are added to a document already in it; hence
    // the mutable members. The lock guards the map alone: each build is const and shared, so it
    // can be used after the lock is released, even if its map entry is replaced meanwhile.
    mutable std::mutex lock;
    mutable std::map<std::pair<DWORD, DWORD>, std::shared_ptr<const TemplateBuild>> builds;
};

zv::ContentCache<std::u16string, DocumentTemplates>& KeptTemplates() {
    static zv::ContentCache<std::u16string, DocumentTemplates> kept(4);
    return kept;
}

// Points at a build's record while it runs, and at nothing after.
template <class Record>
struct RecordWhileBuilding {
    // A reference to the converter's own pointer member, so the destructor clears that member on
    // each way out of the build, a thrown exception included. Left set, the pointer would dangle
    // and would also keep BuildFromXML away from the kept results.
    Record*& at;
    RecordWhileBuilding(Record*& pointer, Record* record) : at(pointer) { at = record; }
    ~RecordWhileBuilding() { at = nullptr; }
    RecordWhileBuilding(const RecordWhileBuilding&) = delete;
    RecordWhileBuilding& operator=(const RecordWhileBuilding&) = delete;
};

// Makes the common-control families of a kept build ready again, in order.
void MakeClassesReady(const std::vector<DWORD>& classes) {
    // Results taken from the caches skip BuildDialog, where this initialisation normally happens,
    // so it must be repeated here for the windows made from those templates.
    for (DWORD icc : classes) {
        INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), icc};
        InitCommonControlsEx(&init);
    }
}

// Whether language a matches in the pass (c the language of the pass).
bool Matches(DWORD a, DWORD c, int pass) {
    if (a == c) return true;
    // The low 10 bits of a language id are its primary language. With a = 0x0C09 and c = 0x0409,
    // pass 0 fails because the ids differ, while passes 1 and 2 compare 9 with 9 and match.
    return pass > 0 && (a & 0x3FF) == (c & 0x3FF);
}

}  // namespace

const WCHAR* CommonControlClass(DWORD classNumber, DWORD* iccFlag) {
    // The range test guards the table index below, and a class number outside it is one the
    // template stores as a plain number.
    const bool common = classNumber >= 134 && classNumber <= 151;
    if (iccFlag) *iccFlag = common ? kCommonClasses[classNumber - 134].icc : 0;
    return common ? kCommonClasses[classNumber - 134].name : nullptr;
}

std::u16string ApplyMnemonic(const std::u16string& text, const std::u16string& mnemonic) {
    if (mnemonic.empty()) return text;
    if (mnemonic[0] == u'#') {
        // The position counts from 0: "#1" turns "Save" into "S&ave". "#4" leaves "Save" alone,
        // since there is no character 4 to put the mark before.
        const DWORD n = CXmlToSTL::ParseNumber(mnemonic.substr(1));
        if (n >= text.size()) return text;
        std::u16string out = text;
        out.insert(out.begin() + n, u'&');
        return out;
    }
    std::u16string mark = u"(&" + mnemonic + u")";
    // A mnemonic of up to 4 characters fits whole with its brackets; with 5 the closing bracket is
    // what gets cut off.
    if (mark.size() > 7) mark.resize(7);
    // "Print..." with "P" becomes "Print(&P)...". A text that is nothing but "..." is not longer
    // than 3 characters, so the mark goes after it.
    if (text.size() > 3 && text.compare(text.size() - 3, 3, u"...") == 0)
        return text.substr(0, text.size() - 3) + mark + u"...";
    return text + mark;
}

CConvDlgTmpl::~CConvDlgTmpl() = default;

int CConvDlgTmpl::SetSource(const WCHAR* printerName, const WCHAR* iniPath, const WCHAR* dataFolder,
                            LANGID language) {
    // A null argument keeps the earlier value, but the language is replaced on each call. Names
    // and folders matter only until the document's bytes have been read, as ReadDocument then
    // returns at once; the language is consulted anew by each build.
    if (printerName) printerName_ = printerName;
    if (iniPath) iniPath_ = iniPath;
    if (dataFolder) dataFolder_ = dataFolder;
    requested_ = language;
    return 1;
}

int CConvDlgTmpl::ReadAttrText(const WCHAR* name, CUIPageResource* resource, std::u16string* out,
                               LANGID language) {
    lastStringId_ = 0;
    // The text is gathered in a local so that a missing attribute leaves the caller's string as it
    // was. BuildControl depends on this when it reads a variant's text over the control's own. An
    // unresolved "#n" is different: it counts as present and gives an empty text.
    std::u16string text;
    if (out == nullptr || reader_ == nullptr || !reader_->GetAttrText(name, &text)) return 0;
    if (!text.empty() && text[0] == u'#') {
        lastStringId_ = CXmlToSTL::ParseNumber(text.substr(1));
        if (resource != nullptr) {
            std::u16string s;
            text = LookUpString(resource, lastStringId_, &s, language) ? s : std::u16string();
        }
    }
    *out = std::move(text);
    return 1;
}

int CConvDlgTmpl::ReadAttrNumber(const WCHAR* name, CUIPageResource* resource, DWORD* out, LANGID language) {
    std::u16string text;
    if (out == nullptr || reader_ == nullptr || !reader_->GetAttrText(name, &text) || text.empty()) return 0;
    // A reference without a resource fails and leaves the output untouched, whereas one whose
    // string cannot be found succeeds with 0.
    if (text[0] == u'#') {
        if (resource == nullptr) return 0;
        std::u16string s;
        *out = LookUpString(resource, CXmlToSTL::ParseNumber(text.substr(1)), &s, language) ? CXmlToSTL::ParseNumber(s)
                                                                                               : 0;
        return 1;
    }
    *out = CXmlToSTL::ParseNumber(text);
    return 1;
}

int CConvDlgTmpl::LookUpString(CUIPageResource* resource, DWORD id, std::u16string* out, LANGID language) {
    const int result = resource->GetString(id, out, language);
    // Each string a template build uses has to pass through here. A lookup made directly on the
    // resource would be missing from the record, and a kept build could then be reused although
    // that string had changed.
    if (building_) building_->lookups.push_back({id, language, result, result ? *out : std::u16string()});
    return result;
}

int CConvDlgTmpl::ReadDocument(const WCHAR* path) {
    // The first successful read settles which document this converter uses; a path given later is
    // ignored.
    if (documentRead_) return 1;
    std::u16string file;
    if (path != nullptr) {
        file = path;
        // 259 characters and the terminator fill a MAX_PATH buffer.
        if (file.size() > 259) return 0;
    } else {
        // The path finder is made once. A printer name with an INI file takes precedence over an
        // INI file with a data folder; with neither pair no finder is made and the read fails
        // below.
        if (!paths_) {
            if (!printerName_.empty() && !iniPath_.empty()) {
                paths_ = std::make_unique<CFilePagePath>();
                paths_->BindPrinter(printerName_.c_str(), iniPath_.c_str());
            } else if (!iniPath_.empty() && !dataFolder_.empty()) {
                paths_ = std::make_unique<CFilePagePath>();
                paths_->SetIniFile(iniPath_.c_str());
                paths_->SetDataFolder(dataFolder_.c_str());
            }
        }
        WCHAR buffer[MAX_PATH] = {};
        if (!paths_ || !paths_->GetFilePath(GetFileKind(), buffer, MAX_PATH, 1, 0)) return 0;
        file = buffer;
    }
    std::optional<std::string> bytes = CXmlToSTL::ReadFile(file.c_str());
    if (!bytes) return 0;
    // These members change only after the read succeeded, so a failed attempt can be repeated. The
    // path and bytes together are what the caches identify a document by.
    documentBytes_ = std::move(*bytes);
    documentPath_ = file;
    documentRead_ = true;
    return 1;
}

int CConvDlgTmpl::OpenDocument(const WCHAR* path) {
    if (documentOpen_) return 1;
    if (!ReadDocument(path)) return 0;
    if (!reader_) reader_ = std::make_unique<CXmlToSTL>();
    if (!reader_->LoadBytes(documentBytes_)) {
        // Not a document: the next open reads again (from the path it is given).
        documentRead_ = false;
        return 0;
    }
    documentOpen_ = true;
    return 1;
}

bool CConvDlgTmpl::ChooseVariant(LONG* index, LANGID* language, LONG from) {
    // The candidates are collected first because the passes go over them up to three times. Each
    // pass takes the first match in document order, so an exact match further down still beats a
    // related language higher up. Elements without a readable language are left out.
    const DWORD wanted = requested_ != 0 ? requested_ : GetUserDefaultLangID();
    std::vector<std::pair<LONG, DWORD>> variants;
    for (LONG i = from, n = reader_->GetCount(); i < n; ++i) {
        if (!reader_->GetItem(i)) continue;
        std::u16string name;
        DWORD a = 0;
        if (reader_->GetNodeName(&name) && name == u"h" && reader_->GetAttrInt(u"a", &a)) variants.emplace_back(i, a);
        reader_->ReleaseItem();
    }
    for (int pass = 0; pass < 3; ++pass) {
        const DWORD c = pass < 2 ? wanted : kFallbackLanguage;
        for (const auto& v : variants)
            if (Matches(v.second, c, pass)) {
                *index = v.first;
                *language = LANGID(c);
                // The language returned is the one asked for in this pass, not that of the
                // variant. If 0x0C0C is wanted and only a 0x040C variant exists, pass 1 picks that
                // variant but its "#n" texts are looked up in 0x0C0C. After a pass 2 match they
                // are looked up in 1033.
                return true;
            }
    }
    return false;
}

int CConvDlgTmpl::BuildFromXML(CUIPageResource* resource, DWORD dialogId, int mode, const WCHAR* path) {
    // BuildDialog and BuildControl read these members instead of taking parameters. The cached
    // routes below call this method again with the same dialog and mode, and the second call goes
    // on to the document because building_ or recording_ is set by then.
    requestedDialog_ = dialogId;
    mode_ = mode;
    if ((mode & kModeTemplate) && resource == nullptr) return 0;
    // A plain converter's templates are looked for among the kept builds
    // (a converter of its own kind may read its texts otherwise).
    if (mode == kModeTemplate && building_ == nullptr && recording_ == nullptr &&
        typeid(*this) == typeid(CConvDlgTmpl))
        return BuildTemplates(resource, dialogId, path);
    // The page data of every dialog are looked for among the kept walks
    // before the document is parsed.
    if (mode == kModePageData && dialogId == 0 && pageData_ != nullptr && recording_ == nullptr)
        return ReadDocument(path) ? BuildPageData(path) : 0;
    if (!OpenDocument(path)) return 0;
    std::u16string query = u"//T/F";
    if (dialogId != 0) {
        // A request for 2100 selects the element with id 1100, and one for 1999 is searched for as
        // it is. The template is still stored under the requested id, 2100.
        const DWORD a = dialogId >= 2000 ? dialogId - 1000 : dialogId;
        query += u"[@a='" + zv::ToU16(std::to_string(a)) + u"']";
    }
    if (!reader_->SetQuery(query) || !reader_->SelectNodes()) return 0;
    // Set as soon as the query worked, so that "no such dialog" is an answer worth keeping while a
    // failed query is not.
    if (recording_) recording_->walked = true;
    if (building_) building_->opened = true;
    int processed = 0;
    for (LONG i = 0, n = reader_->GetCount(); i < n; ++i) {
        if (!reader_->GetItem(i)) continue;
        if (BuildDialog(resource)) ++processed;
        reader_->ReleaseItem();
    }
    reader_->ReleaseList();
    // The export text is appended to and never cleared here, so a second CSV build on the same
    // converter writes the earlier lines again before its own. A failed write turns the whole
    // build into 0.
    if ((mode & kModeCsv) && processed > 0 && !WriteTextFile(exportPath_, exportText_, false)) return 0;
    return processed > 0 ? 1 : 0;
}

int CConvDlgTmpl::BuildDialog(CUIPageResource* resource) {
    DWORD dialogAttr = 0, style = 0, exStyle = 0, dialogClass = 0, dialogTooltip = 0;
    reader_->GetAttrInt(u"a", &dialogAttr);
    reader_->GetAttrInt(u"n", &dialogClass);
    reader_->GetAttrInt(u"bh", &dialogTooltip);
    reader_->GetAttrInt(u"O", &style);
    reader_->GetAttrInt(u"cv", &exStyle);
    std::u16string caption, face;
    // A caption or face on the dialog element wins over those of the variant, which are read
    // further down only if these are missing. Controls work the other way round: there the
    // variant's text replaces the element's.
    const bool haveCaption = ReadAttrText(u"T", resource, &caption, 0) != 0;
    const bool haveFace = ReadAttrText(u"ad", resource, &face, 0) != 0;
    if (!reader_->SelectChildren()) return 0;

    // Every class of the dialog's controls is made ready, whichever are used.
    for (LONG i = 0, n = reader_->GetCount(); i < n; ++i) {
        if (!reader_->GetItem(i)) continue;
        std::u16string name;
        DWORD classNumber = 0, icc = 0;
        if (reader_->GetNodeName(&name) && name == u"E" && reader_->GetAttrInt(u"n", &classNumber) &&
            CommonControlClass(classNumber, &icc)) {
            INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), icc};
            InitCommonControlsEx(&init);
            if (recording_) recording_->classes.push_back(icc);
            if (building_) building_->classes.push_back(icc);
        }
        reader_->ReleaseItem();
    }

    LONG chosen = 0;
    LANGID language = 0;
    // Leaving here has not yet touched table_, so it still holds the table of the dialog before.
    // The tableCleared flags set below record whether a build got past this point, letting a
    // replay leave the same state.
    if (!ChooseVariant(&chosen, &language) || !reader_->GetItem(chosen)) {
        reader_->ReleaseList();
        return 0;
    }
    DWORD x = 0, y = 0, cx = 0, cy = 0, pointSize = 0, help = 0;
    reader_->GetAttrInt(u"H", &x);
    reader_->GetAttrInt(u"V", &y);
    reader_->GetAttrInt(u"U", &cx);
    reader_->GetAttrInt(u"f", &cy);
    ReadAttrNumber(u"B", resource, &pointSize, language);
    reader_->GetAttrInt(u"bi", &help);
    if (!haveCaption) ReadAttrText(u"T", resource, &caption, language);
    if (!haveFace) ReadAttrText(u"ad", resource, &face, language);
    reader_->ReleaseItem();
    if (mode_ & kModeCsv) {
        CsvRecord r;
        r.classNumber = dialogClass;
        r.text = caption;
        r.id = dialogAttr;
        r.cy = cy, r.cx = cx, r.y = y, r.x = x;
        r.style = style;
        r.help = help;
        r.tooltip = dialogTooltip;
        r.pointSize = pointSize;
        r.face = face;
        AddCsvLine(exportText_, r, true);
    }

    // When all dialogs are built there is no requested id, and each one is stored under the id in
    // its element.
    const DWORD key = requestedDialog_ != 0 ? requestedDialog_ : dialogAttr;
    std::vector<BYTE> block;
    table_.clear();
    if (recording_) recording_->tableCleared = true;
    if (building_) building_->tableCleared = true;
    const bool build = (mode_ & kModeTemplate) != 0;
    if (build) {
        Put32(block, style | DS_SETFONT);
        Put32(block, exStyle);
        Put16(block, 0);  // the item count, written at the end
        Put16(block, x);
        Put16(block, y);
        Put16(block, cx);
        Put16(block, cy);
        Put16(block, 0);  // menu
        Put16(block, 0);  // class
        PutText(block, caption);
        Put16(block, pointSize);
        PutText(block, face);
        // The dialog's own entry comes first and holds both ids: for a request of 2100 these are
        // 1100 and 2100.
        table_.push_back({dialogAttr, key, help, help, 0, 0, 0});
    }
    // The template counts its items in 16 bits: controls beyond that are
    // not written.
    DWORD items = 0;
    // Starting after the chosen variant skips controls placed before it, though their window
    // classes were made ready above. Only control elements count towards the limit, not the other
    // variants in the list.
    for (LONG i = chosen + 1, n = reader_->GetCount(); i < n && items < 0xFFFF; ++i) {
        if (!reader_->GetItem(i)) continue;
        std::u16string name;
        if (reader_->GetNodeName(&name) && name == u"E") {
            BuildControl(resource, dialogAttr, build ? &block : nullptr, build ? &table_ : nullptr);
            ++items;
        }
        reader_->ReleaseItem();
    }
    reader_->ReleaseList();
    if (!build) return 1;

    // The count sits at offset 8, behind the two 32-bit style fields, low byte first: 300 items
    // are written as 0x2C, 0x01.
    block[8] = BYTE(items);
    block[9] = BYTE(items >> 8);
    Align4(block);
    const bool hasTwo =
        std::any_of(table_.begin(), table_.end(), [](const ControlTableEntry& e) { return e.controlId == 2; });
    // 2 is the Windows id of the Cancel button. An entry for it that came from a control or as a
    // companion suffices, and the 1 is in the place of the create flag.
    if (!hasTwo) table_.push_back({2, 0, 0, 0, 0, 1, 0});
    table_.push_back(ControlTableEntry{});
    // The record must copy the block before the next line moves it away. That emplace keeps a
    // template already stored under the id, so pointers handed out by GetDlgTemplate stay valid,
    // while the control table is registered again each time.
    if (building_) building_->dialogs.push_back({key, block, table_});
    templates_.emplace(WORD(key), std::move(block));
    resource->RegisterControlTable(WORD(key), table_);  // under the template's own id
    return 1;
}

void CConvDlgTmpl::BuildControl(CUIPageResource* resource, DWORD dialogAttr, std::vector<BYTE>* block,
                                std::vector<ControlTableEntry>* table) {
    // The dialog format requires each item to begin on a 4-byte boundary, and the previous item's
    // texts can end on any even offset.
    if (block) Align4(*block);
    std::u16string text;
    ReadAttrText(u"T", resource, &text, 0);
    DWORD classNumber = 0, style = 0, exStyle = 0, id = 0;
    reader_->GetAttrInt(u"n", &classNumber);
    reader_->GetAttrInt(u"O", &style);
    reader_->GetAttrInt(u"cv", &exStyle);
    reader_->GetAttrInt(u"a", &id);
    // The item value starts at all ones because 0 is a possible value; the CSV line shows it as
    // -1.
    DWORD help = 0, tooltip = 0, companion = 0, function = 0, itemValue = DWORD(-1), kind = 0;
    reader_->GetAttrInt(u"bi", &help);
    reader_->GetAttrInt(u"bh", &tooltip);
    reader_->GetAttrInt(u"bp", &companion);
    reader_->GetAttrInt(u"b", &function);
    reader_->GetAttrInt(u"bo", &itemValue);
    reader_->GetAttrInt(u"cc", &kind);
    std::u16string create;
    const DWORD createFlag = reader_->GetAttrText(u"bk", &create) && create == u"l" ? 1 : 0;
    // Only the low 16 bits count as the companion's id, so 65536 becomes 0 and means no companion.
    companion &= 0xFFFF;

    DWORD x = 0, y = 0, cx = 0, cy = 0;
    LONG chosen = 0;
    LANGID language = 0;
    if (reader_->SelectChildren()) {
        // A control with no usable variant gives no CSV line, text, binding or table entry. It is
        // still written to the block below, with zero position and size, because the caller counts
        // it as an item.
        if (ChooseVariant(&chosen, &language) && reader_->GetItem(chosen)) {
            reader_->GetAttrInt(u"H", &x);
            reader_->GetAttrInt(u"V", &y);
            reader_->GetAttrInt(u"U", &cx);
            reader_->GetAttrInt(u"f", &cy);
            reader_->GetAttrInt(u"bi", &help);
            ReadAttrText(u"T", resource, &text, language);
            std::u16string mnemonic;
            const bool hasMnemonic = reader_->GetAttrText(u"bj", &mnemonic);
            // Applied only when a template is being written; otherwise the outputs below get the
            // text as read and the mnemonic beside it.
            if (block && hasMnemonic) text = ApplyMnemonic(text, mnemonic);
            if (mode_ & kModeCsv) {
                CsvRecord r;
                r.classNumber = classNumber;
                r.text = text;
                r.mnemonic = mnemonic;
                r.id = id, r.companion = companion, r.function = function, r.itemValue = LONG(itemValue);
                r.cy = cy, r.cx = cx, r.y = y, r.x = x;
                r.style = style, r.help = help, r.tooltip = tooltip, r.create = createFlag, r.kind = kind;
                AddCsvLine(exportText_, r, false);
            }
            // A record memory cannot hold is dropped.
            if (mode_ & kModeTexts)
                CollectTextCheck(collected_, dialogAttr, classNumber, TextCheckRecord{id, cy, cx, x, y, text, mnemonic});
            // Function 0 means the control stands for no UI function, so there is nothing to bind.
            if ((mode_ & kModePageData) && pageData_ && function != 0) {
                pageData_->AddControlData(id, dialogAttr, function, itemValue);
                if (recording_) recording_->bindings.push_back({id, dialogAttr, function, itemValue});
            }
            if (table && (help != 0 || tooltip != 0 || companion != 0 || createFlag != 0)) {
                // With a companion the create flag moves to the companion's entry: control 1001
                // with companion 1002 gives an entry for 1001 with flag 0 and one for 1002 with
                // flag 1, whatever "bk" says. The help and tooltip stay with the control.
                if (companion != 0) {
                    table->push_back({id, 0, help, help, tooltip, 0, kind});
                    table->push_back({companion, 0, 0, 0, 0, 1, 0});
                } else {
                    table->push_back({id, 0, help, help, tooltip, createFlag, kind});
                }
            }
            reader_->ReleaseItem();
        }
        reader_->ReleaseList();
    }
    if (!block) return;
    Put32(*block, style);
    Put32(*block, exStyle);
    Put16(*block, x);
    Put16(*block, y);
    Put16(*block, cx);
    Put16(*block, cy);
    Put16(*block, id);
    // The dialog format has numbers for its predefined classes, 128 (button) to 133 (combo box),
    // written behind a 0xFFFF marker. The common controls have no such number and must be named.
    if (const WCHAR* cls = CommonControlClass(classNumber)) {
        PutText(*block, cls);
    } else {
        Put16(*block, 0xFFFF);
        Put16(*block, classNumber);
    }
    PutText(*block, text);
    Put16(*block, 0);  // no creation data
}

int CConvDlgTmpl::GetDlgTemplateByXML(CUIPageResource* resource, DWORD dialogId) {
    WriteTraceLog("CConvDlgTmpl::GetDlgTemplateByXML START", nullptr);
    const int result = BuildFromXML(resource, dialogId, kModeTemplate, nullptr);
    WriteTraceLog("CConvDlgTmpl::GetDlgTemplateByXML END", nullptr);
    return result;
}

int CConvDlgTmpl::GetDlgTemplate(CUIPageResource* resource, DWORD dialogId, const BYTE** out, size_t* size) {
    if (out == nullptr) return 0;
    WriteTraceLog("CConvDlgTmpl::GetDlgTemplate START", nullptr);
    const std::vector<BYTE>* block = FindTemplate(dialogId);
    if (block == nullptr) {
        // The result is not needed, since the search that follows decides. A dialog that cannot be
        // built is therefore tried again on each request.
        GetDlgTemplateByXML(resource, dialogId);
        block = FindTemplate(dialogId);
    }
    if (block != nullptr) {
        *out = block->data();
        if (size) *size = block->size();
    }
    WriteTraceLog("CConvDlgTmpl::GetDlgTemplate END", nullptr);
    return block != nullptr ? 1 : 0;
}

const std::vector<BYTE>* CConvDlgTmpl::FindTemplate(DWORD dialogId) const {
    // Ids are cut to 16 bits here just as they are when stored, so ids that differ only above that
    // share one template.
    auto it = templates_.find(WORD(dialogId));
    return it == templates_.end() ? nullptr : &it->second;
}

int CConvDlgTmpl::BuildPageData(const WCHAR* path) {
    const DWORD language = requested_ != 0 ? requested_ : GetUserDefaultLangID();
    const WalkKey key{documentPath_, language};
    std::shared_ptr<const PageDataWalk> found = Kept().Find(key, documentBytes_);
    if (found) {
        // A replay has to leave what a real walk would: classes ready, bindings added in the same
        // order, and table_ emptied if a dialog was reached.
        MakeClassesReady(found->classes);
        for (const PageDataWalk::Binding& b : found->bindings)
            pageData_->AddControlData(b.control, b.dialog, b.function, b.itemValue);
        if (found->tableCleared) table_.clear();
        return found->result;
    }
    // Parsing is put off until no kept walk fits. Done before the recording starts, it also lets
    // the inner BuildFromXML work without a path and keeps a document that fails to parse out of
    // the cache.
    if (!OpenDocument(path)) return 0;
    auto walk = std::make_shared<PageDataWalk>();
    // Setting recording_ is also what stops the inner BuildFromXML from coming back to this
    // method.
    const RecordWhileBuilding<PageDataWalk> recording(recording_, walk.get());
    const int result = walk->result = BuildFromXML(nullptr, 0, kModePageData, nullptr);
    if (walk->walked) Kept().Store(key, documentBytes_, std::move(walk));
    return result;
}

int CConvDlgTmpl::BuildTemplates(CUIPageResource* resource, DWORD dialogId, const WCHAR* path) {
    if (!ReadDocument(path)) return 0;
    const DWORD language = requested_ != 0 ? requested_ : GetUserDefaultLangID();
    const std::pair<DWORD, DWORD> key{language, dialogId};
    std::shared_ptr<const DocumentTemplates> document = KeptTemplates().Find(documentPath_, documentBytes_);
    std::shared_ptr<const TemplateBuild> found;
    if (document) {
        // Held only for the search; the shared pointer keeps the build alive for the checks below,
        // which call into the resource without the lock.
        std::lock_guard<std::mutex> hold(document->lock);
        auto it = document->builds.find(key);
        if (it != document->builds.end()) found = it->second;
    }
    // The strings are asked for again, in the order the build asked for
    // them: a resource that answers any otherwise builds afresh.
    if (found) {
        for (const TemplateBuild::Lookup& l : found->lookups) {
            std::u16string text;
            const int result = resource->GetString(l.id, &text, l.language);
            // Texts are compared only when the string was found. One differing answer discards the
            // whole build, since its texts are already baked into the template blocks.
            if (result != l.result || (result && text != l.text)) {
                found.reset();
                break;
            }
        }
    }
    if (found) {
        MakeClassesReady(found->classes);
        for (const TemplateBuild::Dialog& d : found->dialogs) {
            // The block is copied, because the kept build is shared with other converters and must
            // stay unchanged.
            templates_.emplace(WORD(d.key), d.block);
            resource->RegisterControlTable(WORD(d.key), d.table);
        }
        if (found->tableCleared) table_ = found->table;
        return found->result;
    }
    if (!OpenDocument(path)) return 0;
    auto build = std::make_shared<TemplateBuild>();
    const RecordWhileBuilding<TemplateBuild> building(building_, build.get());
    const int result = build->result = BuildFromXML(resource, dialogId, kModeTemplate, nullptr);
    if (!build->opened) return result;
    if (build->tableCleared) build->table = table_;
    // The holder goes into the cache still empty, and this method keeps its own reference to it,
    // so the build can be added below under the lock.
    if (!document) {
        auto made = std::make_shared<DocumentTemplates>();
        document = made;
        KeptTemplates().Store(documentPath_, documentBytes_, std::move(made));
    }
    std::lock_guard<std::mutex> hold(document->lock);
    // An existing key is replaced even at the limit. This happens when the resource answered a
    // string differently, so the newest texts are the ones kept.
    if (document->builds.size() < DocumentTemplates::kMostBuilds || document->builds.count(key))
        document->builds[key] = std::move(build);
    return result;
}

int CConvDlgTmpl::ConvertXMLToCtrlTbl(CUIPageData* pageData, UICore::IUICore* core) {
    if (pageData == nullptr || core == nullptr) return 0;
    // The root information must reach the page data before any binding does; if the core refuses,
    // no binding is added.
    if (!core->VisitRootInfo(pageData)) return 0;
    WriteTraceLog("CConvDlgTmpl::ConvertXMLToCtrlTbl START", nullptr);
    // Lent for this call only and cleared afterwards. BuildFromXML takes the kept-walk route only
    // while it is set, and BuildControl adds bindings through it.
    pageData_ = pageData;
    const int result = BuildFromXML(nullptr, 0, kModePageData, nullptr);
    pageData_ = nullptr;
    WriteTraceLog("CConvDlgTmpl::ConvertXMLToCtrlTbl END", nullptr);
    return result;
}

}  // namespace UIProc
