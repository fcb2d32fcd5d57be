// UIProc::CUIPageResource: strings, dynamic data, languages, built-in stamps,
// bitmaps and control tables of a model's UI resources.
#include "ui/ddi/uipageresource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/locale.h"
#include "platform/base/strings.h"
#include "platform/module/resource.h"
#include "ui/core/lineends.h"
#include "common/stamp_record.h"
#include "ui/core/traceservices.h"
#include "ui/ddi/filestamp.h"

namespace UIProc {

namespace {

// "//y/F[@a='0x409']/E": the query of one language's entries.
std::u16string LanguageQuery(LANGID language, const char* entry) {
    // The buffer cannot overflow: a LANGID has 16 bits, so the longest query,
    // "//y/F[@a='0xFFFF']/E", takes 20 characters and the terminator.
    char q[64];
    // The language is matched as text, not as a number, so the format must be the one the document
    // uses: 1033 becomes 0x409, 1034 becomes 0x40A.
    std::snprintf(q, sizeof q, "//y/F[@a='0x%X']/%s", unsigned(language), entry);
    return zv::ToU16(q);
}

using StringTable = std::map<DWORD, std::u16string>;

// What this process read from string data files: for a file, a state of it
// (its stamp) and what was read (Key), the outcome; the last kMostKept.
template <typename Key, typename Value>
class KeptFileReads {
public:
    // Returns the kept value only when file, key and stamp all agree, otherwise null. The shared
    // pointer keeps the value alive for its holder even when the entry is dropped later.
    std::shared_ptr<const Value> Find(const std::filesystem::path& file, const FileStamp& stamp, const Key& key) {
        std::lock_guard<std::mutex> g(lock_);
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->file == file && it->key == key) {
                if (!(it->stamp == stamp)) {
                    // The file has changed since this entry was made, so no later lookup could use
                    // it either. The iterator is dead after the erase, hence the immediate return.
                    kept_.erase(it);
                    return nullptr;
                }
                // The splice relinks the entry at the front without copying it, which is what
                // makes the end of the list the least recently used one.
                kept_.splice(kept_.begin(), kept_, it);
                return kept_.front().value;
            }
        return nullptr;
    }
    void Keep(const std::filesystem::path& file, const FileStamp& stamp, const Key& key,
              std::shared_ptr<const Value> value) {
        // The lock is not held between Find and Keep, so two threads may both miss and read the
        // same file. The second Keep then replaces the entry of the first, and a file and key
        // never occur twice.
        std::lock_guard<std::mutex> g(lock_);
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->file == file && it->key == key) {
                kept_.erase(it);
                break;
            }
        kept_.push_front(Kept{file, stamp, key, std::move(value)});
        // A call adds at most one entry, so removing one is enough to hold the limit: the 33rd
        // entry pushes out the one unused for longest.
        if (kept_.size() > kMostKept) kept_.pop_back();
    }

private:
    struct Kept {
        std::filesystem::path file;
        FileStamp stamp;
        Key key;
        std::shared_ptr<const Value> value;
    };
    // The limit holds for each store by itself: the tables and the language lists have 32 entries
    // each.
    static constexpr size_t kMostKept = 32;
    std::mutex lock_;
    std::list<Kept> kept_;  // the most recently used first
};

// A language's strings or dynamic data (true).
using TableKey = std::pair<LANGID, bool>;

KeptFileReads<TableKey, StringTable>& KeptTables() {
    // A local static is constructed once, on first use, even with several threads; every resource
    // object then shares it.
    static KeptFileReads<TableKey, StringTable> kept;
    return kept;
}

// The languages of a file, in its order, and the one marked as the default.
struct LanguageList {
    std::vector<DWORD> ids;
    std::optional<LANGID> marked;
};

// A file has just one language list, so the key carries nothing and the callers pass 0.
KeptFileReads<int, LanguageList>& KeptLanguages() {
    static KeptFileReads<int, LanguageList> kept;
    return kept;
}

}  // namespace

CUIPageResource::~CUIPageResource() = default;

void CUIPageResource::SetStringXmlPath(const std::u16string& path) {
    // Setting the same path again keeps the open reader, the tables and also a remembered failure
    // to load.
    if (path == stringPath_) return;
    stringPath_ = path;
    // All that was derived from the old file goes together. A reader or a resolved language left
    // over would mix two files. Pointers got from LanguageTable must not be used after this.
    reader_.reset();
    readerStamp_.reset();
    readerOpen_ = false;
    readerFailed_ = false;
    resolved_ = 0;
    strings_.clear();
    dynamic_.clear();
}

// The offset applies only to the module's string table: with the flag set and no string data, id 5
// is looked up as 10005. With string data the id stays 5.
DWORD CUIPageResource::MapStringId(DWORD id) {
    return stringPath_.empty() && idOffset_ != 0 ? id + kModuleIdOffset : id;
}

int CUIPageResource::GetString(DWORD id, std::u16string* out) {
    // On failure *out keeps what it had, in this overload and in the one with a language.
    if (out == nullptr) return 0;
    if (!stringPath_.empty()) return GetString(id, out, GetLangID());
    WCHAR buffer[kStringBufferChars] = {};
    if (!LoadStringToBuffer(id, buffer)) return 0;
    *out = buffer;
    return 1;
}

HBITMAP CUIPageResource::LoadBitmap(DWORD id) {
    if (module_ == nullptr) return nullptr;
    // Resource ids have 16 bits; with higher bits left in, the value would be taken as a pointer
    // to a name. The caller owns the bitmap and frees it with DeleteObject.
    return LoadBitmapW(module_, MAKEINTRESOURCEW(id & 0xFFFF));
}

// Parses the document on first need and remembers either outcome, so a file that does not load is
// tried once per path. Callers that find their data in the process-wide stores never get here.
int CUIPageResource::OpenReader() {
    if (readerOpen_) return 1;
    if (stringPath_.empty() || readerFailed_) return 0;
    auto reader = std::make_unique<CXmlToSTL>();
    const std::filesystem::path file = zv::MapPath(stringPath_);
    // The stamp has to be taken before the load. Taken afterwards, it could describe a newer file
    // than the one parsed.
    std::optional<FileStamp> stamp = StampOf(file);
    if (!reader->Load(stringPath_.c_str())) {
        readerFailed_ = true;
        return 0;
    }
    // The file changed during the load, so it is unknown which state was parsed. Without a stamp
    // the reader still serves this object, but nothing read from it is kept for others.
    if (stamp && !(StampOf(file) == stamp)) stamp.reset();
    readerStamp_ = stamp;
    reader_ = std::move(reader);
    readerOpen_ = true;
    return 1;
}

int CUIPageResource::GetLanguages(const WCHAR* path, std::vector<DWORD>& list, int /*initCom*/) {
    if (path == nullptr) return 0;
    // Once a reader is open its file stays in use and the path given here has no effect.
    if (!readerOpen_) SetStringXmlPath(path);
    // Every resource object of a model asks for the same file's languages:
    // they are read from the file once while it stays as it was.
    const std::filesystem::path file = stringPath_.empty() ? std::filesystem::path() : zv::MapPath(stringPath_);
    // Without a path or a stamp the shared list is neither looked up nor filled, and the document
    // is read directly.
    const std::optional<FileStamp> before = file.empty() ? std::nullopt : StampOf(file);
    std::shared_ptr<const LanguageList> languages;
    // An object whose reader is open takes them only from the file's state
    // that reader read.
    if (before && !readerFailed_ && (!readerOpen_ || readerStamp_ == before))
        languages = KeptLanguages().Find(file, *before, 0);
    if (languages == nullptr) {
        if (!OpenReader()) return 0;
        LanguageList read;
        // A query that fails leaves the list empty. The empty list is kept like any other, and the
        // method then answers 0.
        if (reader_->SetQuery(u"//y/F") && reader_->SelectNodes()) {
            for (LONG i = 0, n = reader_->GetCount(); i < n; ++i) {
                // GetItem puts a node on the reader's stack only when it succeeds, so skipping
                // ReleaseItem here keeps the stack balanced.
                if (!reader_->GetItem(i)) continue;
                DWORD id = 0;
                if (reader_->GetAttrInt(u"a", &id)) {
                    read.ids.push_back(id);
                    std::u16string mark;
                    // When several languages carry the mark, the last one in the file counts.
                    if (reader_->GetAttrText(u"A", &mark) && mark == u"l") read.marked = static_cast<LANGID>(id);
                }
                reader_->ReleaseItem();
            }
            reader_->ReleaseList();
        }
        languages = std::make_shared<const LanguageList>(std::move(read));
        // Both stamps must agree: the reader may have been opened earlier, or the file may have
        // changed after the stamp was taken above.
        if (before && readerStamp_ && *readerStamp_ == *before) KeptLanguages().Keep(file, *before, 0, languages);
    }
    list = languages->ids;
    // Without a mark the default language stays as it was, 1033 at first.
    if (languages->marked) fallback_ = *languages->marked;
    return list.empty() ? 0 : 1;
}

// The languages come from the core when it has some, otherwise from the string data. With neither
// the answer is 0 and nothing is remembered.
LANGID CUIPageResource::GetLangID() {
    if (resolved_ != 0) return resolved_;
    std::vector<DWORD> list;
    if (core_ == nullptr || !core_->GetLanguageIds(list) || list.empty()) {
        if (!GetLanguages(stringPath_.empty() ? nullptr : stringPath_.c_str(), list, 0)) return 0;
    }
    // An exact match wins wherever it stands in the list, so the scan goes on after a related
    // language is found. Wanted 0xC07 with 0x409 and 0x407 in the list: the low 10 bits of 0xC07
    // and 0x407 are both 7, so the result is 0x407.
    auto scan = [&](DWORD wanted) -> DWORD {
        DWORD samePrimary = 0;
        for (DWORD l : list) {
            if (l == wanted) return l;
            if (samePrimary == 0 && (l & 0x3FF) == (wanted & 0x3FF)) samePrimary = l;
        }
        return samePrimary;
    };
    DWORD found = scan(requested_ != 0 ? requested_ : GetUserDefaultLangID());
    if (found == 0) found = scan(fallback_);
    // Storing 0 leaves the language unresolved, since 0 is what the check at the top takes as not
    // yet known.
    resolved_ = static_cast<LANGID>(found);
    return resolved_;
}

// Looks in this object's own map first, then in the process-wide store, and parses the document
// last. The pointer returned belongs to the object's map and stays valid until the string path
// changes. Null means that the document could not be loaded, not that the language is absent.
const CUIPageResource::Table* CUIPageResource::LanguageTable(LANGID language, bool dynamic) {
    std::map<LANGID, std::shared_ptr<const Table>>& cache = dynamic ? dynamic_ : strings_;
    auto it = cache.find(language);
    if (it != cache.end()) return it->second.get();
    // The file's state before it is read: a table read from a file that
    // changed meanwhile is not kept for others.
    const std::filesystem::path file = stringPath_.empty() ? std::filesystem::path() : zv::MapPath(stringPath_);
    const std::optional<FileStamp> before = file.empty() ? std::nullopt : StampOf(file);
    if (before && !readerFailed_) {
        if (std::shared_ptr<const Table> kept = KeptTables().Find(file, *before, TableKey{language, dynamic})) {
            WriteTraceLog(dynamic ? "GetDynamicData START" : "GetString START", nullptr);
            const Table* result = cache.emplace(language, std::move(kept)).first->second.get();
            WriteTraceLog(dynamic ? "GetDynamicData END" : "GetString END", nullptr);
            return result;
        }
    }
    if (!OpenReader()) return nullptr;
    WriteTraceLog(dynamic ? "GetDynamicData START" : "GetString START", nullptr);
    // A language the document does not have is remembered as an empty table,
    // so that asking again does not search the whole document again.
    Table table;
    if (reader_->SetQuery(LanguageQuery(language, dynamic ? "h" : "E")) && reader_->SelectNodes()) {
        for (LONG i = 0, n = reader_->GetCount(); i < n; ++i) {
            if (!reader_->GetItem(i)) continue;
            DWORD id = 0;
            std::u16string text;
            // An entry needs both an id and a text. The emplace below ignores an id that is
            // already there, which an assignment through operator[] would overwrite.
            if (reader_->GetAttrInt(u"a", &id) && reader_->GetAttrText(u"w", &text))
                table.emplace(id, dynamic ? std::move(text) : UnescapeLineEnds(text));
            reader_->ReleaseItem();
        }
        reader_->ReleaseList();
    }
    auto shared = std::make_shared<const Table>(std::move(table));
    // The table came from the reader, so the reader's stamp must match the state seen at the
    // start; otherwise old texts would be stored under a new stamp.
    if (before && readerStamp_ && *readerStamp_ == *before)
        KeptTables().Keep(file, *before, TableKey{language, dynamic}, shared);
    const Table* result = cache.emplace(language, std::move(shared)).first->second.get();
    WriteTraceLog(dynamic ? "GetDynamicData END" : "GetString END", nullptr);
    return result;
}

int CUIPageResource::GetString(DWORD id, std::u16string* out, LANGID language) {
    if (out == nullptr) return 0;
    // The attached core is asked first, and the object's own tables serve only what it does not
    // have.
    if (core_ != nullptr) {
        std::u16string text;
        if (core_->GetStringById(id, &text, language)) {
            *out = std::move(text);
            return 1;
        }
    }
    const Table* table = LanguageTable(language, false);
    if (table == nullptr) return 0;
    auto it = table->find(id);
    if (it == table->end()) return 0;
    *out = it->second;
    return 1;
}

// Unlike strings, dynamic data are not asked of the core; they come from the string data file
// alone.
int CUIPageResource::GetDynamicData(DWORD id, std::u16string* out, LANGID language) {
    if (out == nullptr) return 0;
    const Table* table = LanguageTable(language, true);
    if (table == nullptr) return 0;
    auto it = table->find(id);
    if (it == table->end()) return 0;
    *out = it->second;
    return 1;
}

int CUIPageResource::LoadStringToBuffer(DWORD id, WCHAR* buffer) {
    if (buffer == nullptr) return 0;
    if (stringPath_.empty()) {
        if (module_ == nullptr) return 0;
        // LoadStringW answers the number of characters copied, so an empty string counts as not
        // found. It cuts a text that is too long, whereas the string data branch below refuses
        // one.
        return LoadStringW(module_, static_cast<UINT>(MapStringId(id)), buffer, kStringBufferChars) > 0 ? 1 : 0;
    }
    std::u16string text;
    // The longest text accepted has 519 characters, which leaves room for the terminator written
    // below.
    if (!GetString(id, &text, GetLangID()) || text.size() >= size_t(kStringBufferChars)) return 0;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return 1;
}

int CUIPageResource::RegisterControlTable(DWORD dialogId, std::vector<ControlTableEntry> table) {
    // The table is handed out as a bare pointer, so its reader needs the zero entry to find the
    // end. The empty test must come first, as back() on an empty vector is undefined.
    if (table.empty() || table.back().controlId != 0) table.push_back(ControlTableEntry{});
    return controlTables_.emplace(dialogId, std::move(table)).second ? 1 : 0;
}

// The pointer stays valid for the life of this object: map entries do not move, and a registered
// table is neither replaced nor removed.
const ControlTableEntry* CUIPageResource::FindControlTable(DWORD dialogId) const {
    auto it = controlTables_.find(dialogId);
    return it == controlTables_.end() ? nullptr : it->second.data();
}

// ---- Built-in stamps ------------------------------------------------------------

namespace {

DWORD StampFunction(int kind) { return kind == 0 ? 238 : 239; }

// The field size counts the terminator and must be at least 1. A longer text is cut and the rest
// is filled with zeros: "abcdef" in a field of 4 becomes "abc" and a zero.
void PutText(BYTE* record, size_t offset, size_t chars, const std::u16string& text) {
    const size_t n = std::min(text.size(), chars - 1);
    for (size_t i = 0; i < chars; ++i) zv::le::put16(record, offset + 2 * i, i < n ? uint16_t(text[i]) : 0);
}

}  // namespace

int CUIPageResource::GetBuiltinStamp(BYTE* record, DWORD index, int kind, int byId) {
    using namespace StampRecord;
    namespace le = zv::le;
    if (record == nullptr || core_ == nullptr || index > kMostBuiltinStamps) return 0;
    const DWORD fid = StampFunction(kind);
    std::vector<DWORD> ids;
    core_->GetItemIds(fid, ids);
    DWORD iid = 0;
    // With byId the index is an item id that must be in the core's list; without it, the index is
    // a position in that list.
    if (byId) {
        if (std::find(ids.begin(), ids.end(), index) == ids.end()) return 0;
        iid = index;
    } else {
        if (index >= ids.size()) return 0;
        iid = ids[index];
    }
    // All refusals come before this, so a failed call leaves the caller's record untouched. From
    // here on, a field that is not set reads as zero.
    std::memset(record, 0, kSize);
    le::put32(record, kVersionOff, kVersion);
    le::put32(record, kRecordSizeOff, kSize);
    le::put16(record, kId, uint16_t(index));
    LONG j = 0;
    core_->GetItemAttributeInt(fid, iid, u"j", &j);
    le::put32(record, kNameStringId, uint32_t(j));
    std::u16string name;
    if (GetString(DWORD(j), &name)) PutText(record, kName, kNameChars, name);
    le::put32(record, kBitmapNumber, 0);
    // These defaults must be written before the attribute loop, which overrides some of them.
    le::put16(record, kContentKind, 3);
    if (kind == 0) {
        le::put16(record, kSizeReference, 1);
        le::put16(record, kTintPattern, 1);
        le::put16(record, kTileSizeClass, 1);
        le::put16(record, kRecordClass, 1);
    } else {
        le::put16(record, kPreset, 2);
        le::put32(record, kPosX, 0);
        le::put32(record, kPosY, 0);
        le::put16(record, kSizeReference, 3);
        le::put16(record, kRecordClass, 2);
    }
    le::put16(record, kParam29, 4);
    le::put16(record, kParam30, 2);
    le::put16(record, kParam31, 0);
    le::put16(record, kParam32, 30);
    le::put16(record, kParam34, 0);
    std::memset(record + kArea, 0, kAreaBytes);
    // The option bits are collected here and written once after the loop; bit 0 is set in every
    // record.
    DWORD flags = 1;

    const int pairs = core_->GetItemAttributeCount(fid, iid);
    for (int p = 0; p < pairs; ++p) {
        std::u16string attr, value;
        if (!core_->GetItemStrings(fid, iid, p, &attr, &value)) continue;
        // Only names made of an underscore and a decimal number count: "_212" gives 212, while
        // "j", "_" and "_12a" are skipped.
        if (attr.size() < 2 || attr[0] != u'_') continue;
        const WCHAR* end = nullptr;
        const DWORD n = zv::WcsToULong(attr.c_str() + 1, &end, 10);
        if (end == attr.c_str() + 1 || *end != 0) continue;
        // Base 0 accepts decimal and 0x notation. The signed reading serves positions, which may
        // be negative; the unsigned one serves flag words and item ids.
        const LONG v = zv::WcsToLong(value.c_str(), nullptr, 0);
        const DWORD u = zv::WcsToULong(value.c_str(), nullptr, 0);
        // A value such as "#120" stands for string 120, any other for itself. When the string is
        // not found or the value is empty, the field keeps its content.
        auto text = [&](size_t offset, size_t chars) {
            std::u16string t = value;
            if (!t.empty() && t[0] == u'#') {
                t.clear();
                std::u16string s;
                if (GetString(zv::WcsToULong(value.c_str() + 1, nullptr, 0), &s)) t = s;
            }
            if (!t.empty()) PutText(record, offset, chars, t);
        };
        switch (n) {
            case 212:
                // The test uses the 16 bits that would be stored, so 0x10000 counts as zero here.
                if (uint16_t(v) != 0) {
                    le::put16(record, kLayout, 1);
                    le::put16(record, kPreset, uint16_t(v));
                } else {
                    le::put16(record, kLayout, 2);
                    le::put16(record, kPreset, 2);
                }
                break;
            case 213:
            case 811: {
                // The value is the id of an item under function n, and that item holds the three
                // components. A component it lacks leaves its byte as it was.
                LONG r = 0, g = 0, e = 0;
                if (core_->GetItemAttributeInt(n, u, u"R", &r)) record[kColourRed] = BYTE(r);
                if (core_->GetItemAttributeInt(n, u, u"G", &g)) record[kColourGreen] = BYTE(g);
                if (core_->GetItemAttributeInt(n, u, u"E", &e)) record[kColourBlue] = BYTE(e);
                break;
            }
            case 223:
                if (v == 2) flags |= 0x20;
                if (v == 0) flags |= 0x40;
                break;
            // This writes the same field as 212, so when an item has both, the later attribute
            // decides.
            case 227: le::put16(record, kLayout, v == 1 ? 2 : 3); break;
            case 229: le::put16(record, kTintPattern, uint16_t(v)); break;
            case 401: le::put32(record, kPosX, uint32_t(v)); break;
            case 402: le::put32(record, kPosY, uint32_t(v)); break;
            // Paired numbers like these share one field; if both occur, the later one stands.
            case 403:
            case 424: le::put16(record, kDensity, uint16_t(v)); break;
            case 404:
            case 422: le::put16(record, kSizePercent, uint16_t(v)); break;
            case 405:
            case 423: le::put16(record, kAngle, uint16_t(v)); break;
            case 420:
            case 421: le::put16(record, kLineSpacing, uint16_t(v)); break;
            case 510:
                if (v == 1) flags |= 4;
                break;
            case 529:
            case 531: le::put16(record, kRowStep, v == 1 ? 1 : 0); break;
            case 603:
            case 614: text(kText, kTextChars); break;
            case 617:
            case 618: text(kFaceName, kFaceNameChars); break;
            case 814:
                if (v == 2) flags |= 2;
                break;
            case 821: le::put16(record, kTileSizeClass, uint16_t(v)); break;
            case 823:
                if (v == 1) flags |= 8;
                break;
            case 901:
            case 905: le::put32(record, kStyleFlags, u); break;
            default: break;
        }
    }
    le::put32(record, kOptionFlags, flags);
    return 1;
}

int CUIPageResource::GetBuiltinStampInfo(DWORD* out, int kind) {
    if (out == nullptr || core_ == nullptr) return 0;
    const DWORD fid = StampFunction(kind);
    std::vector<DWORD> ids;
    core_->GetItemIds(fid, ids);
    // Items above the limit cannot be fetched by GetBuiltinStamp and are left out. Ids 0, 1, 2 and
    // 900 give a count of 3, so out[0] becomes 2. The caller's array needs room for two values.
    const auto below = std::count_if(ids.begin(), ids.end(), [](DWORD id) { return id <= kMostBuiltinStamps; });
    out[0] = DWORD(below) - 1;
    LONG j = 0;
    core_->GetItemAttributeInt(fid, 0, u"j", &j);
    out[1] = DWORD(j);
    return 1;
}

}  // namespace UIProc
