// The information tables of UI core 2: their cache images, dumps and lookups.
#include "ui/core/cfxinfo.h"

#include <cstring>

#include "platform/base/endian.h"
#include "platform/base/strings.h"

namespace UICore {

namespace {

// Little-endian image writer.
class Writer {
public:
    // Keeps just the low 16 bits of v, low byte first: 0x10007 is written as 07 00. A count that
    // may be larger has to be clipped before it is passed in.
    void u16(uint32_t v) {
        BYTE b[2];
        zv::le::put16(b, 0, static_cast<uint16_t>(v));
        out.insert(out.end(), b, b + 2);
    }
    void u32(uint32_t v) {
        BYTE b[4];
        zv::le::put32(b, 0, v);
        out.insert(out.end(), b, b + 4);
    }
    void text(const std::u16string& s) {
        for (char16_t c : s) u16(c);
    }
    // Overwrites four bytes that are already in the image, so the field must have been written
    // before, usually as a 0 that holds the place until the size is known.
    void patch32(size_t at, uint32_t v) { zv::le::put32(out.data(), at, v); }
    std::vector<BYTE> out;
};

// Bounded reader: every read past the end fails and poisons the reader.
class Reader {
public:
    // Keeps the pointer and copies nothing, so the image must outlive the reader. n may be smaller
    // than the image: RecordsOf passes the section offset to keep record reads out of the string
    // section.
    Reader(const BYTE* p, size_t n) : p_(p), n_(n) {}
    bool u16(uint32_t* v) {
        if (!zv::InBounds(n_, pos_, 2)) return fail();
        *v = zv::le::get16(p_, pos_);
        pos_ += 2;
        return true;
    }
    bool u32(uint32_t* v) {
        if (!zv::InBounds(n_, pos_, 4)) return fail();
        *v = zv::le::get32(p_, pos_);
        pos_ += 4;
        return true;
    }
    // The length is in bytes and must be even, so 6 bytes give three code units. The bounds check
    // comes before the resize, so a garbled length fails here and does not lead to a huge
    // allocation.
    bool text(size_t bytes, std::u16string* s) {
        if ((bytes & 1) || !zv::InBounds(n_, pos_, bytes)) return fail();
        s->resize(bytes / 2);
        for (size_t i = 0; i < bytes / 2; ++i) (*s)[i] = zv::le::get16(p_, pos_ + 2 * i);
        pos_ += bytes;
        return true;
    }
    size_t pos() const { return pos_; }
    bool ok() const { return ok_; }

private:
    // Moves the position to the end so that the following number reads fail too, and ok_ stays
    // false from here on. Callers may therefore run several reads in a row and check ok() once at
    // the end.
    bool fail() {
        ok_ = false;
        pos_ = n_;
        return false;
    }
    const BYTE* p_;
    size_t n_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// The common header: u32 total size (= image size), u32 section offset, u16
// count. Returns false when the sizes do not fit.
bool ReadHeader(const BYTE* image, size_t size, uint32_t* sectionOffset, uint32_t* count) {
    // The fixed header takes 4 + 4 + 2 = 10 bytes; the size is checked before any of its fields is
    // read.
    if (!image || size < 10) return false;
    uint32_t total = zv::le::get32(image, 0);
    *sectionOffset = zv::le::get32(image, 4);
    *count = zv::le::get16(image, 8);
    // The stored total must match the bytes supplied, which refuses an image that was cut short.
    // The section offset may equal the size, which means that the image holds no strings.
    return total == size && *sectionOffset >= 10 && *sectionOffset <= size;
}

// The string section from offset to the end of the image; false when it does
// not fill that space exactly.
bool ReadSection(const BYTE* image, size_t size, size_t offset, StringList* list) {
    list->clear();
    // WriteSection writes nothing at all for an empty list, so a section of no bytes is a valid,
    // empty one.
    if (offset == size) return true;
    Reader r(image + offset, size - offset);
    uint32_t sectionSize, count, zero;
    if (!r.u32(&sectionSize) || !r.u16(&count) || !r.u16(&zero)) return false;
    // The section size includes its own 8-byte head. One string "ab" takes 4 (id) + 4 (length) + 4
    // (text) + 2 (terminator) bytes, so its section size is 8 + 14 = 22.
    if (sectionSize != size - offset) return false;
    // The count is not trusted by itself: a count that is too high runs into the reader's bound,
    // and one that is too low leaves bytes over, which the final position check refuses. If an id
    // occurs twice, the later text wins.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id, length, terminator;
        std::u16string text;
        if (!r.u32(&id) || !r.u32(&length) || !r.text(length, &text) || !r.u16(&terminator)) return false;
        (*list)[id] = std::move(text);
    }
    return r.ok() && r.pos() == sectionSize;
}

void WriteSection(Writer& w, const StringList& list) {
    // An empty list leaves no section head behind; ReadSection depends on this to tell "no
    // strings" from a damaged section.
    if (list.empty()) return;
    size_t start = w.out.size();
    // Holds the place of the section size, which is known only after the strings have been
    // written.
    w.u32(0);
    w.u16(static_cast<uint32_t>(list.size()));
    w.u16(0);
    for (const auto& [id, text] : list) {
        w.u32(id);
        // The length is in bytes, two for each code unit, and does not count the terminator that
        // follows the text.
        w.u32(static_cast<uint32_t>(text.size() * 2));
        w.text(text);
        w.u16(0);
    }
    w.patch32(start, static_cast<uint32_t>(w.out.size() - start));
}

// Finishes an image with a common header: section offset and total size.
std::vector<BYTE> Finish(Writer& w, const StringList& list) {
    // The order matters: the section offset is the image size before the strings are added, and
    // the total is the size after it. Without strings both are equal, for example 26 and 26. The
    // caller must already have written the first 8 bytes as a placeholder.
    w.patch32(4, static_cast<uint32_t>(w.out.size()));
    WriteSection(w, list);
    w.patch32(0, static_cast<uint32_t>(w.out.size()));
    return std::move(w.out);
}

// 8-byte condition on disk: u16 flags (bit 0 negated, bit 1 text), u16
// function, u32 item.
void WriteCondition(Writer& w, Condition c, bool withNegation = true) {
    // The condition !(7:3) is written as flags 1, function 7, item 3. With withNegation false the
    // negation bit stays clear, which RecommendInfo uses for its settings.
    uint32_t flags = 0;
    if (withNegation && CondNegated(c)) flags |= 1;
    if (CondIsText(c)) flags |= 2;
    w.u16(flags);
    // The mask keeps the function to its 16-bit field; negation and text travel in the flags word
    // instead. The item keeps all 32 bits.
    w.u16(CondFunction(c) & 0xFFFF);
    w.u32(CondItem(c));
}

// The caller decides which flag bits survive. A bit that is not kept is dropped without an error,
// so a table must use the same choice wherever its conditions are compared.
bool ReadCondition(Reader& r, Condition* c, bool keepNegation, bool keepText) {
    uint32_t flags, fid, iid;
    if (!r.u16(&flags) || !r.u16(&fid) || !r.u32(&iid)) return false;
    // The function goes into the upper half and the item into the lower: 7:3 becomes
    // 0x0000000700000003, and the flags are added on top.
    Condition v = (static_cast<uint64_t>(fid) << 32) | iid;
    if (keepNegation && (flags & 1)) v |= kConditionNegated;
    if (keepText && (flags & 2)) v |= kConditionText;
    *c = v;
    return true;
}

// Appends count conditions read from r to out.
bool ReadConditions(Reader& r, uint32_t count, std::vector<Condition>* out, bool keepNegation, bool keepText) {
    // On failure the conditions read so far stay in out; the callers here read into local objects
    // and drop them.
    for (uint32_t m = 0; m < count; ++m) {
        Condition cond;
        if (!ReadCondition(r, &cond, keepNegation, keepText)) return false;
        out->push_back(cond);
    }
    return true;
}

// A reader of the records of an image whose common header has been checked:
// it starts past the header.
Reader RecordsOf(const BYTE* image, uint32_t section) {
    // The reader ends at the section offset, so a record with a wrong count fails at that point
    // and cannot take string bytes for entries.
    Reader r(image, section);
    uint32_t skip;
    // These three reads need no check, because ReadHeader has made sure that the section starts at
    // offset 10 or later.
    r.u32(&skip);
    r.u32(&skip);
    r.u16(&skip);
    return r;
}

// Ends reading an image: the records must fill the space up to the string
// section exactly, and the section must read; only then do the table and its
// strings take what was read.
template <class Table>
int AdoptTable(const Reader& r, const BYTE* image, size_t size, uint32_t section, Table& read, Table* table,
               StringList* strings) {
    // A position short of the section means that the record count was too low or that extra bytes
    // lie in between; both refuse the image.
    if (!r.ok() || r.pos() != section) return 0;
    // The strings are read into a local list first, so a damaged section leaves both the table and
    // its strings untouched.
    StringList s;
    if (!ReadSection(image, size, section, &s)) return 0;
    *table = std::move(read);
    *strings = std::move(s);
    return 1;
}

// An image of a table: the common header, a record for each of at most
// 0xFFFF keys (written by writeRecord) and the string section; nothing for an
// empty table.
template <class Table, class WriteRecord>
std::vector<BYTE> SaveTable(const Table& table, const StringList& strings, WriteRecord writeRecord) {
    // An empty table gives an empty image even when strings are present, so those strings are not
    // saved.
    if (table.empty()) return {};
    Writer w;
    // Placeholders for the total size and the section offset; Finish fills in both.
    w.u32(0);
    w.u32(0);
    size_t n = std::min<size_t>(table.size(), 0xFFFF);
    w.u16(static_cast<uint32_t>(n));
    size_t k = 0;
    for (const auto& [key, value] : table) {
        // Stops after as many records as the header announces. Since the table is an ordered map,
        // the keys left out of a larger table are the highest ones.
        if (k++ == n) break;
        writeRecord(w, key, value);
    }
    return Finish(w, strings);
}

// Images of the tables keyed by function and item: each record is u16 entry
// count, u16 function, u32 item and the entries, at most 0xFFFF of them.
template <class Entry, class WriteEntry>
std::vector<BYTE> SaveKeyedTable(const std::map<RuleKey, std::vector<Entry>>& table, const StringList& strings,
                                 WriteEntry writeEntry) {
    return SaveTable(table, strings, [&](Writer& w, RuleKey key, const std::vector<Entry>& list) {
        // The same clipped count goes into the record head and bounds the loop below, so the two
        // agree and the loader finds the next record where it expects it.
        size_t count = std::min<size_t>(list.size(), 0xFFFF);
        w.u16(static_cast<uint32_t>(count));
        w.u16(KeyFunction(key) & 0xFFFF);
        w.u32(KeyItem(key));
        for (size_t i = 0; i < count; ++i) writeEntry(w, list[i]);
    });
}

// Reads an image SaveKeyedTable wrote; readEntry reads one entry into its
// key's list. The table and strings are left as they are when it fails.
template <class Entry, class ReadEntry>
int LoadKeyedTable(const BYTE* image, size_t size, std::map<RuleKey, std::vector<Entry>>* table, StringList* strings,
                   ReadEntry readEntry) {
    uint32_t section, count;
    if (!ReadHeader(image, size, &section, &count)) return 0;
    Reader r = RecordsOf(image, section);
    // Reading goes into a local table, so any early return leaves the caller's table as it was;
    // AdoptTable moves it over at the end.
    std::map<RuleKey, std::vector<Entry>> t;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n, fid, iid;
        if (!r.u16(&n) || !r.u16(&fid) || !r.u32(&iid)) return 0;
        // A key that occurs in two records gets the entries of both, in file order. A record with
        // no entries still creates its key with an empty list.
        std::vector<Entry>& list = t[MakeRuleKey(fid, iid)];
        for (uint32_t j = 0; j < n; ++j)
            if (!readEntry(r, list)) return 0;
    }
    return AdoptTable(r, image, size, section, t, table, strings);
}

std::string Narrow(const std::u16string& s) { return zv::ToUtf8(s); }

template <typename... Args>
std::string Fmt(const char* fmt, Args... args) {
    // Most lines fit into this buffer. For a longer one, snprintf returns the length it needs, and
    // the text is formatted a second time into a string of that size.
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, fmt, args...);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    // One extra byte takes the terminating zero and is cut off again: a text of 600 characters is
    // formatted into 601 bytes and resized to 600.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), fmt, args...);
    s.resize(static_cast<size_t>(n));
    return s;
}

// Gives "(7:3)," or, negated, "!(7:3),". A text condition with an item above 0xFFFF also shows its
// string, as in "(7:65536(abc)),", with empty inner brackets when the id is not in the list.
std::string ConditionText(Condition c, const StringList& strings) {
    std::string s = CondNegated(c) ? "!" : "";
    // Clears bit 30 of the function value so that the dump shows the plain function number for
    // text conditions too.
    s += Fmt("(%d:%d", static_cast<int>(CondFunction(c) & ~0x40000000u), static_cast<int>(CondItem(c)));
    if (CondIsText(c) && CondItem(c) > 0xFFFF) {
        auto it = strings.find(CondItem(c));
        s += Fmt("(%s)", it != strings.end() ? Narrow(it->second).c_str() : "");
    }
    s += "),";
    return s;
}

}  // namespace

// Returns an id that is not in the list but does not add it; the caller must store a text under it
// before asking again, or it gets the same id twice. With ids 0, 1 and 65536 taken, a preferred 1
// gives 65537.
DWORD NewStringId(const StringList& list, DWORD preferred) {
    if (list.find(preferred) == list.end()) return preferred;
    // The list cannot be empty here, since the preferred id was just found in it, so its last
    // element exists.
    DWORD id = list.rbegin()->first + 1;
    while (list.find(id) != list.end()) ++id;  // only after the largest id wraps
    return id;
}

void Core2DebugMessage(const std::u16string&, const std::u16string&) {
    // Debug message boxes are off: nothing in the package switches them on.
}

// The concrete table supplies the text through DumpText and the file name through GetTagName, to
// which ".txt" is added. With showInMessageBox set, no file is written and the result is 1.
int ICFXClassInfo::Dump(const WCHAR* model, int showInMessageBox) {
    std::string text = DumpText();
    if (showInMessageBox) {
        Core2DebugMessage(zv::ToU16(text), GetTagName());
        return 1;
    }
    std::u16string file = std::u16string(GetTagName()) + u".txt";
    // The text is built as UTF-8 and converted by way of UTF-16 to the multi-byte encoding in
    // which the file is written.
    std::string ansi = zv::U16ToMb(zv::ToU16(text));
    // OutputBytes, not OutputData: an empty table dumps to an empty file, and
    // a size of 0 would make OutputData read a size from the text.
    return CDataFile(0).OutputBytes(reinterpret_cast<const BYTE*>(ansi.data()), ansi.size(), model, file.c_str(),
                                    nullptr);
}

// ---- FunctionInfo -----------------------------------------------------

void FunctionInfo::Clear() {
    items.clear();
    defaults.clear();
    currents.clear();
    flags.clear();
    stringIds.clear();
    valueTexts.clear();
    itemTexts.clear();
    version = 1;
}

// Keeps the order of the calls and does not look for duplicates. For a numeric function the order
// carries meaning: GetMinimum takes the first entry and GetMaximum the second.
int FunctionInfo::AddItemId(DWORD fid, DWORD iid) {
    items[fid].push_back(iid);
    return 1;
}

// A null out is allowed and turns the call into a test of whether a default exists; the other
// getters of this class work the same way.
int FunctionInfo::GetDefaultValue(DWORD fid, DWORD* out) const {
    auto it = defaults.find(fid);
    if (it == defaults.end()) return 0;
    if (out) *out = it->second;
    return 1;
}

int FunctionInfo::GetCurrentValue(DWORD fid, DWORD* out) const {
    auto it = currents.find(fid);
    if (it == currents.end()) return 0;
    if (out) *out = it->second;
    return 1;
}

// A function without a current value gives 0 whatever value is asked for, so 0 does not prove that
// another value is set.
int FunctionInfo::IsCurrentValue(DWORD fid, DWORD value) const {
    auto it = currents.find(fid);
    return it != currents.end() && it->second == value ? 1 : 0;
}

int FunctionInfo::HasItem(DWORD fid, DWORD iid) const {
    auto it = items.find(fid);
    if (it == items.end()) return 0;
    for (DWORD v : it->second)
        if (v == iid) return 1;
    return 0;
}

int FunctionInfo::GetMinimum(DWORD fid, DWORD* out) const {
    auto f = flags.find(fid);
    auto it = items.find(fid);
    // Low flag bits of 2 mark a numeric function, whose items are a range and not a list of
    // choices. With flags 0x12 and items 1 and 999, the minimum is 1 and the maximum 999; with
    // flags 0x11 both calls return 0.
    if (f == flags.end() || (f->second & 0xF) != 2 || it == items.end() || it->second.empty()) return 0;
    if (out) *out = it->second[0];
    return 1;
}

int FunctionInfo::GetMaximum(DWORD fid, DWORD* out) const {
    auto f = flags.find(fid);
    auto it = items.find(fid);
    if (f == flags.end() || (f->second & 0xF) != 2 || it == items.end() || it->second.size() < 2) return 0;
    if (out) *out = it->second[1];
    return 1;
}

// The conditions are joined by "and" and checked in order. The first one that fails gives 0; the
// first one whose function has no current value ends the check with missingValue, and later
// conditions are not looked at. An empty group holds.
int FunctionInfo::GroupHolds(const ConditionGroup& group, int missingValue) const {
    for (Condition c : group) {
        DWORD current = 0;
        if (!GetCurrentValue(CondFunction(c), &current)) return missingValue ? 1 : 0;
        // Items are compared with all 32 bits: value-text ids start at 0x10000.
        if ((current == CondItem(c)) == CondNegated(c)) return 0;
    }
    return 1;
}

// Current values are not saved. The head here is 12 bytes, as the version follows the common
// header, and a function takes 12 bytes plus 4 for each item: one function with two items puts the
// string section at offset 32.
std::vector<BYTE> FunctionInfo::SaveBinary() const {
    if (items.empty()) return {};
    Writer w;
    w.u32(0);
    w.u32(0);
    w.u16(static_cast<uint32_t>(std::min<size_t>(items.size(), 0xFFFF)));
    w.u16(version);
    size_t n = 0;
    for (const auto& [fid, ids] : items) {
        if (++n > 0xFFFF) break;
        // Looks a value up without creating an entry, which operator[] would do; a missing flag,
        // string id or default is written as 0.
        auto get = [](const std::map<DWORD, DWORD>& m, DWORD k) {
            auto it = m.find(k);
            return it == m.end() ? 0u : it->second;
        };
        w.u16(static_cast<uint32_t>(std::min<size_t>(ids.size(), 0xFFFF)));
        w.u16(get(flags, fid));
        w.u16(fid);
        w.u16(get(stringIds, fid));
        w.u32(get(defaults, fid));
        for (size_t i = 0; i < ids.size() && i < 0xFFFF; ++i) w.u32(ids[i]);
    }
    return Finish(w, valueTexts);
}

int FunctionInfo::LoadBinary(const BYTE* image, size_t size) {
    Clear();
    uint32_t section, count;
    // The version takes two bytes after the 10-byte common header, so a section offset below 12
    // cannot belong to this table.
    if (!ReadHeader(image, size, &section, &count) || section < 12) return 0;
    Reader r = RecordsOf(image, section);
    uint32_t ver;
    r.u16(&ver);
    // Everything is read into a second object. As this one was cleared at the start, a failed load
    // leaves it empty with version 1, not half filled.
    FunctionInfo t;
    t.version = ver;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t k, fl, fid, sid, def;
        if (!r.u16(&k) || !r.u16(&fl) || !r.u16(&fid) || !r.u16(&sid) || !r.u32(&def)) return 0;
        std::vector<DWORD>& ids = t.items[fid];
        for (uint32_t j = 0; j < k; ++j) {
            uint32_t v;
            if (!r.u32(&v)) return 0;
            ids.push_back(v);
        }
        t.flags[fid] = fl;
        t.stringIds[fid] = sid;
        t.defaults[fid] = def;
    }
    if (!r.ok() || r.pos() != section) return 0;
    if (!ReadSection(image, size, section, &t.valueTexts.edit())) return 0;
    // A freshly loaded table starts with its defaults as the current values, since the image holds
    // no current ones.
    t.currents = t.defaults;
    *this = std::move(t);
    return 1;
}

// The default is marked with a star: items 1, 2, 3 with default 2 give "(1,*2,3,)". A default that
// is not among the items is added at the end, so a numeric range of 1 to 999 with default 100
// gives "$(1,999,*100,)".
std::string FunctionInfo::DumpText() const {
    std::string s = Fmt("FunctionInfo:Version.%d\r\n", static_cast<int>(version));
    for (const auto& [fid, ids] : items) {
        auto fl = flags.find(fid);
        bool numeric = fl != flags.end() && (fl->second & 0xF) == 2;
        s += Fmt("FunctionID:%d Item:%s(", static_cast<int>(fid), numeric ? "$" : "");
        DWORD def = 0;
        bool hasDefault = GetDefaultValue(fid, &def) != 0;
        bool shown = false;
        for (DWORD id : ids) {
            // Only the first item equal to the default gets the star, even if the id is listed
            // twice.
            bool isDefault = hasDefault && id == def && !shown;
            if (isDefault) shown = true;
            s += Fmt("%s%d", isDefault ? "*" : "", static_cast<int>(id));
            // Ids above 0xFFFF are value-text ids, so their text is shown after the number.
            if (id > 0xFFFF) {
                auto t = valueTexts.find(id);
                s += Fmt("(%s)", t != valueTexts.end() ? Narrow(t->second).c_str() : "");
            }
            s += ",";
        }
        if (hasDefault && !shown) s += Fmt("*%d,", static_cast<int>(def));
        s += ")\r\n";
    }
    s += "StringData:";
    for (const auto& [id, text] : valueTexts) s += Fmt("%d:%s\r\n", static_cast<int>(id), Narrow(text).c_str());
    return s;
}

// ---- AttributeInfo ----------------------------------------------------

void AttributeInfo::Clear() {
    attrs.clear();
    strings.clear();
}

// Gives ids 0 and 1 fixed texts, so a string-valued attribute with the value 0 reads as "l". Clear
// removes them as well, and they return only with another call or with a loaded image that holds
// them.
void AttributeInfo::Seed() {
    strings[0] = u"l";
    strings[1] = u"m";
}

// For these names the stored number is an id in strings; for others it is the value itself. The
// whole name counts, including letter case: "L" is string-valued, "l" is not.
bool AttributeInfo::IsStringValued(std::u16string_view n) {
    static const char16_t* const kNames[] = {u"A", u"L", u"M", u"h", u"i", u"db", u"dc", u"de", u"dk", u"dl", u"dm"};
    for (const char16_t* k : kNames)
        if (n == k) return true;
    return false;
}

// A name that is already there keeps its place and gets the new value, so a name set through this
// method occurs once for each function and item.
int AttributeInfo::SetAttributeInt(DWORD fid, DWORD iid, const std::u16string& name, LONG value) {
    Pairs& p = attrs[MakeRuleKey(fid, iid)];
    for (auto& [n, v] : p)
        if (n == name) {
            v = value;
            return 1;
        }
    p.emplace_back(name, value);
    return 1;
}

const AttributeInfo::Pairs* AttributeInfo::FindItemAttributes(RuleKey key) const {
    return attrs.get(key);
}

// Returns 0 both when the function and item have no attributes and when just this name is missing;
// out is then left unchanged.
int AttributeInfo::GetAttributeInt(DWORD fid, DWORD iid, const std::u16string& name, LONG* out) const {
    const Pairs* p = FindItemAttributes(MakeRuleKey(fid, iid));
    if (!p) return 0;
    for (const auto& [n, v] : *p)
        if (n == name) {
            if (out) *out = v;
            return 1;
        }
    return 0;
}

int AttributeInfo::GetAttributeText(DWORD fid, DWORD iid, const std::u16string& name, WCHAR* buffer,
                                    int capacity) const {
    LONG v = 0;
    // The buffer is not touched on any return of 0, so the caller must not read it without
    // checking the result.
    if (!buffer || capacity <= 0 || !GetAttributeInt(fid, iid, name, &v)) return 0;
    std::u16string text;
    if (IsStringValued(name)) {
        auto it = strings.find(static_cast<DWORD>(v));
        if (it == strings.end()) return 0;
        text = it->second;
    } else {
        text = zv::FormatW(u"%d", static_cast<int>(v));
    }
    zv::StrCopy(buffer, static_cast<size_t>(capacity), text);
    return 1;
}

std::vector<BYTE> AttributeInfo::SaveBinary() const {
    return attrs.readWhole([&](const std::map<RuleKey, Pairs>& items) {
        return SaveKeyedTable(items, strings.view(), [](Writer& w, const Pairs::value_type& pair) {
            const std::u16string& name = pair.first;
            // An entry takes 12 bytes: a zero word, two words for the name, a terminating zero
            // word and the 32-bit value. "db" is written as 0, 'd', 'b', 0, and "A" as 0, 'A', 0,
            // 0.
            w.u16(0);
            w.u16(name.size() > 0 ? name[0] : 0);
            w.u16(name.size() > 1 ? name[1] : 0);
            w.u16(0);
            w.u32(static_cast<uint32_t>(pair.second));
        });
    });
}

int AttributeInfo::LoadBinary(const BYTE* image, size_t size) {
    Clear();
    // LoadKeyedTable fills a plain map, which replaces attrs only after the whole image was
    // accepted. After a failure attributes and strings are both empty, because of the Clear above.
    std::map<RuleKey, Pairs> loaded;
    const int ok = LoadKeyedTable(image, size, &loaded, &strings.edit(), [](Reader& r, Pairs& p) {
        uint32_t zero, c[3], value;
        if (!r.u16(&zero) || !r.u16(&c[0]) || !r.u16(&c[1]) || !r.u16(&c[2]) || !r.u32(&value)) return false;
        // At most two characters; the third code unit is the terminator.
        std::u16string name;
        for (int ch = 0; ch < 2 && c[ch] != 0; ++ch) name.push_back(static_cast<char16_t>(c[ch]));
        p.emplace_back(name, static_cast<LONG>(value));
        return true;
    });
    if (ok) attrs = std::move(loaded);
    return ok;
}

std::string AttributeInfo::DumpText() const {
    std::u16string s;
    for (const auto& [key, pairs] : attrs.merged()) {
        s += zv::FormatW(u"FunctionID:%d ItemID:%d Attribute:(", static_cast<int>(KeyFunction(key)),
                         static_cast<int>(KeyItem(key)));
        for (const auto& [name, value] : pairs) {
            s += zv::FormatW(u"%s=%d", name.c_str(), static_cast<int>(value));
            // The end iterator stands for "no text to show", both for plain numbers and for a
            // string id that is not in the list. A value with text prints as "A=0(l) ", one
            // without as "A=9 ".
            auto it = IsStringValued(name) ? strings.find(static_cast<DWORD>(value)) : strings.end();
            if (it != strings.end())
                s += zv::FormatW(u"(%s) ", it->second.c_str());
            else
                s += u" ";
        }
        s += u")\r\n";
    }
    return zv::ToUtf8(s);
}

// ---- HideInfo ---------------------------------------------------------

void HideInfo::Clear() {
    groups.clear();
    strings.clear();
}

// Returns a pointer into the table, which a Clear or a load makes invalid; null means that the
// function and item have no groups.
const std::vector<ConditionGroup>* HideInfo::FindGroups(DWORD fid, DWORD iid) const {
    auto it = groups.find(MakeRuleKey(fid, iid));
    return it == groups.end() ? nullptr : &it->second;
}

std::vector<BYTE> HideInfo::SaveBinary() const {
    // An entry is a condition count and 8 bytes for each condition, so a group of two takes 18
    // bytes.
    return SaveKeyedTable(groups, strings, [](Writer& w, const ConditionGroup& group) {
        size_t c = std::min<size_t>(group.size(), 0xFFFF);
        w.u16(static_cast<uint32_t>(c));
        for (size_t j = 0; j < c; ++j) WriteCondition(w, group[j]);
    });
}

int HideInfo::LoadBinary(const BYTE* image, size_t size) {
    Clear();
    return LoadKeyedTable(image, size, &groups, &strings, [](Reader& r, std::vector<ConditionGroup>& list) {
        uint32_t c;
        ConditionGroup group;
        if (!r.u16(&c) || !ReadConditions(r, c, &group, true, true)) return false;
        // Empty groups are dropped on loading: GroupHolds returns 1 for a group without
        // conditions, so keeping one would give a rule that is met under any setting.
        if (!group.empty()) list.push_back(std::move(group));
        return true;
    });
}

std::string HideInfo::DumpText() const {
    std::string s;
    // One line for each key; item 3 of function 7 with the single condition !(2:5) gives
    // "FunctionID:7 ItemID:3 Hide:(C:(!(2:5),))".
    for (const auto& [key, list] : groups) {
        s += Fmt("FunctionID:%d ItemID:%d Hide:(", static_cast<int>(KeyFunction(key)), static_cast<int>(KeyItem(key)));
        for (const ConditionGroup& g : list) {
            s += "C:(";
            for (Condition c : g) s += ConditionText(c, strings);
            s += ")";
        }
        s += ")\r\n";
    }
    return s;
}

// ---- RecommendInfo ----------------------------------------------------

void RecommendInfo::Clear() {
    pairs.clear();
    strings.clear();
}

std::vector<BYTE> RecommendInfo::SaveBinary() const {
    return SaveKeyedTable(pairs, strings, [](Writer& w, const Pair& pair) {
        size_t s = std::min<size_t>(pair.settings.size(), 0xFFFF);
        size_t c = std::min<size_t>(pair.conditions.size(), 0xFFFF);
        // Both counts come before both lists, and LoadBinary reads them in this order. The
        // settings are written without negation, as they name values and are not tests.
        w.u16(static_cast<uint32_t>(s));
        w.u16(static_cast<uint32_t>(c));
        for (size_t j = 0; j < s; ++j) WriteCondition(w, pair.settings[j], false);
        for (size_t j = 0; j < c; ++j) WriteCondition(w, pair.conditions[j]);
    });
}

int RecommendInfo::LoadBinary(const BYTE* image, size_t size) {
    Clear();
    return LoadKeyedTable(image, size, &pairs, &strings, [](Reader& r, std::vector<Pair>& list) {
        uint32_t s, c;
        if (!r.u16(&s) || !r.u16(&c)) return false;
        Pair pair;
        // The settings must be read before the conditions, since nothing but the two counts
        // separates the lists. Negation is kept for the conditions alone, to match what SaveBinary
        // writes.
        if (!ReadConditions(r, s, &pair.settings, false, false) || !ReadConditions(r, c, &pair.conditions, true, false))
            return false;
        list.push_back(std::move(pair));
        return true;
    });
}

std::string RecommendInfo::DumpText() const {
    std::string s;
    for (const auto& [key, list] : pairs) {
        s += Fmt("FunctionID:%d ItemID:%d Recommend:(", static_cast<int>(KeyFunction(key)),
                 static_cast<int>(KeyItem(key)));
        // "E:" lists the settings and "C:" the conditions, so one pair reads
        // "E:((2:5),),C:((4:1),)" followed by a tab.
        for (const Pair& p : list) {
            s += "E:(";
            for (Condition c : p.settings)
                s += Fmt("(%d:%d),", static_cast<int>(CondFunction(c) & ~0x40000000u), static_cast<int>(CondItem(c)));
            s += "),C:(";
            for (Condition c : p.conditions) s += ConditionText(c, strings);
            s += ")\t";
        }
        s += ")\r\n";
    }
    return s;
}

// ---- ProhibitInfo -----------------------------------------------------

void ProhibitInfo::Clear() {
    keys.clear();
    strings.clear();
}

// Files the pair under the condition whose function comes later in the priority list, with the
// other one as its partner. With priority 5, 9 and the pair (9:2), (5:1), the positions are 1 and
// 0, so 9:2 is the key and 5:1 its partner. Conditions after the second are not used.
void ProhibitInfo::AddPair(const ConditionGroup& pair, const std::vector<DWORD>& priority) {
    if (pair.size() < 2) return;
    auto position = [&priority](Condition c) {
        DWORD f = CondFunction(c) & 0xFFFF;
        for (size_t i = 0; i < priority.size(); ++i)
            if (priority[i] == f) return static_cast<size_t>(i);
        // A function that is not in the list ranks behind the listed ones, so it becomes the key
        // when its partner is listed.
        return static_cast<size_t>(1000);
    };
    size_t p0 = position(pair[0]), p1 = position(pair[1]);
    // Equal positions mean the same function twice, or two functions that are both not listed;
    // neither gives an order, so the pair is dropped.
    if (p0 == p1) return;
    Condition key = p0 > p1 ? pair[0] : pair[1];
    Condition partner = p0 > p1 ? pair[1] : pair[0];
    // Without the text flag, the same function and item share one key whether or not the condition
    // was a text condition. The partner keeps its flags.
    keys[key & ~kConditionText].push_back(partner);
}

// Scans the keys in map order and returns the first match, so partners under a later matching key
// are not part of the result.
const std::vector<Condition>* ProhibitInfo::FindPartners(DWORD fid, DWORD iid) const {
    for (const auto& [key, partners] : keys) {
        if (CondFunction(key) != fid) continue;
        // A negated key matches every item except its own: the key !3:1 matches 3:2 (false against
        // true) but not 3:1 (true against true).
        if ((CondItem(key) == iid) != CondNegated(key)) return &partners;
    }
    return nullptr;
}

std::vector<BYTE> ProhibitInfo::SaveBinary() const {
    return SaveTable(keys, strings, [](Writer& w, Condition key, const std::vector<Condition>& partners) {
        // Item ids keep all 32 bits of their field: value-text and text
        // condition ids start at 0x10000 and must not alias small items.
        w.u16(CondNegated(key) ? 1 : 0);
        // The key has the same 8-byte layout that ReadCondition reads, with a partner count after
        // it; a key with two partners takes 8 + 2 + 16 = 26 bytes. The text bit is not written.
        w.u16(CondFunction(key) & 0xFFFF);
        w.u32(CondItem(key));
        size_t p = std::min<size_t>(partners.size(), 0xFFFF);
        w.u16(static_cast<uint32_t>(p));
        for (size_t i = 0; i < p; ++i) {
            w.u16(CondNegated(partners[i]) ? 1 : 0);
            w.u16(CondFunction(partners[i]) & 0xFFFF);
            w.u32(CondItem(partners[i]));
        }
    });
}

int ProhibitInfo::LoadBinary(const BYTE* image, size_t size) {
    Clear();
    uint32_t section, count;
    if (!ReadHeader(image, size, &section, &count)) return 0;
    Reader r = RecordsOf(image, section);
    std::map<uint64_t, std::vector<Condition>> t;
    for (uint32_t i = 0; i < count; ++i) {
        Condition key;
        uint32_t p;
        if (!ReadCondition(r, &key, true, false) || !r.u16(&p)) return 0;
        // Reads straight into the list of the key, so partners from a repeated key are joined. The
        // map is local, and a failure here drops it while keys stays empty.
        if (!ReadConditions(r, p, &t[key], true, false)) return 0;
    }
    return AdoptTable(r, image, size, section, t, &keys, &strings);
}

std::string ProhibitInfo::DumpText() const {
    std::string s = "Prohibit:\r\n";
    for (const auto& [key, partners] : keys) {
        s += Fmt("%s%d:%d (", CondNegated(key) ? "!" : "", static_cast<int>(CondFunction(key)),
                 static_cast<int>(CondItem(key)));
        for (Condition c : partners)
            s += Fmt("%s%d:%d,", CondNegated(c) ? "!" : "", static_cast<int>(CondFunction(c)),
                     static_cast<int>(CondItem(c)));
        s += ")\r\n";
    }
    return s;
}

// ---- PriorityInfo -----------------------------------------------------

std::vector<BYTE> PriorityInfo::SaveBinary() const {
    if (ids.empty()) return {};
    Writer w;
    size_t n = std::min<size_t>(ids.size(), 0xFFFF);
    // This image has no common header and no strings, just the total size, a count and the ids.
    // Three ids give 6 + 12 = 18 bytes.
    w.u32(static_cast<uint32_t>(6 + 4 * n));
    w.u16(static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) w.u32(ids[i]);
    return std::move(w.out);
}

int PriorityInfo::LoadBinary(const BYTE* image, size_t size) {
    ids.clear();
    if (!image || size < 6) return 0;
    uint32_t n = zv::le::get16(image, 4);
    // The size has to match both the stored total and the count, which keeps the reads in the loop
    // below inside the image.
    if (zv::le::get32(image, 0) != size || size != 6 + 4ull * n) return 0;
    for (uint32_t i = 0; i < n; ++i) ids.push_back(zv::le::get32(image, 6 + 4 * i));
    return 1;
}

std::string PriorityInfo::DumpText() const {
    std::string s = "Priority:(";
    for (DWORD id : ids) s += Fmt("%d,", static_cast<int>(id));
    return s + ")\r\n";
}

// ---- StringInfo -------------------------------------------------------

void StringInfo::Clear() {
    strings.clear();
    languages.clear();
}

// Every language block holds the same S strings: the union of the ids of all
// languages; a language without a text for an id gets an empty entry, which
// the loader does not store.
std::vector<BYTE> StringInfo::SaveBinary() const {
    if (strings.empty()) return {};
    // Used as an ordered set: it collects the ids of all languages, so that every language block
    // lists the same ids in the same rising order.
    std::map<DWORD, bool> ids;
    for (const auto& [lang, list] : strings)
        for (const auto& [id, text] : list) ids[id] = true;
    // Both counts are 16 bits wide. Here a table that is too large gives no image at all, where
    // the other tables are cut to the limit.
    if (ids.size() > 0xFFFF || strings.size() > 0xFFFF) return {};
    Writer w;
    w.u32(0);
    w.u16(static_cast<uint32_t>(ids.size()));
    w.u16(static_cast<uint32_t>(strings.size()));
    for (const auto& [lang, list] : strings) {
        w.u32(lang);
        for (const auto& [id, unused] : ids) {
            (void)unused;
            auto it = list.find(id);
            const std::u16string empty;
            const std::u16string& text = it != list.end() ? it->second : empty;
            w.u32(id);
            w.u32(static_cast<uint32_t>(text.size() * 2));
            w.text(text);
            w.u16(0);
        }
    }
    w.patch32(0, static_cast<uint32_t>(w.out.size()));
    return std::move(w.out);
}

int StringInfo::LoadBinary(const BYTE* image, size_t size) {
    Clear();
    if (!image || size < 8 || zv::le::get32(image, 0) != size) return 0;
    uint32_t s = zv::le::get16(image, 4), l = zv::le::get16(image, 6);
    Reader r(image, size);
    uint32_t skip;
    // Two 32-bit reads step over the 8-byte head: the total size, and the two 16-bit counts
    // already taken from it above.
    r.u32(&skip);
    r.u32(&skip);
    StringInfo t;
    // A block is the language id followed by s strings. With one language and the single string
    // "ab" the image is 8 + 4 + 14 = 26 bytes.
    for (uint32_t b = 0; b < l; ++b) {
        uint32_t lang;
        if (!r.u32(&lang)) return 0;
        t.languages.push_back(lang);
        for (uint32_t i = 0; i < s; ++i) {
            uint32_t id, length, term;
            std::u16string text;
            if (!r.u32(&id) || !r.u32(&length) || !r.text(length, &text) || !r.u16(&term)) return 0;
            // An empty text stands for an id that this language lacks, so it is skipped and a
            // lookup does not find an empty string in its place.
            if (!text.empty()) t.AddString(static_cast<LANGID>(lang), id, text);
        }
        t.strings[static_cast<LANGID>(lang)];  // the language exists even with no texts
    }
    if (!r.ok() || r.pos() != size) return 0;
    *this = std::move(t);
    return 1;
}

std::string StringInfo::DumpText() const {
    std::string s = "StringInfo:\r\n";
    for (const auto& [lang, list] : strings) {
        s += Fmt("LangID:%04x(\r\n", static_cast<unsigned>(lang));
        for (const auto& [id, text] : list) s += Fmt("\t%d:%s\r\n", static_cast<int>(id), Narrow(text).c_str());
        s += ")\r\n";
    }
    return s;
}

// ---- ModelInfo --------------------------------------------------------

std::vector<BYTE> ModelInfo::SaveBinary() const {
    Writer w;
    const ModelInfoRecord& m = record;
    // The record has a fixed size: 4 for this field, 20 for ten words, 16 for four double words,
    // 16 for the margins, 12 for the dot correction and 2 + 4 for the last two fields, 74 in all.
    // A new field changes this number here and in LoadBinary, along with both field orders.
    w.u32(74);
    for (WORD v : {m.wLangID, m.wCacheCalcType, m.wCapabilities1, m.wCapabilities2, m.wPanel, m.wFormSupport,
                   m.wSlotStatus, m.wPrintRatePPM, m.wBPP, m.reserved})
        w.u16(v);
    for (DWORD v : {m.dwCapabilities3, m.dwCapabilities4, m.dwCapabilities5, m.dwMinCollatableMem}) w.u32(v);
    for (WORD v : m.wMargin4mm) w.u16(v);
    for (WORD v : m.wMargin5mm) w.u16(v);
    for (DWORD v : m.dwDotCorrectInfo) w.u32(v);
    w.u16(m.wPrtDlgTimeOutType);
    w.u32(m.dwUICapabilities1);
    return std::move(w.out);
}

int ModelInfo::LoadBinary(const BYTE* image, size_t size) {
    // The size is the only test of the image; the stored size field is read and passed over. There
    // is no Clear in this load, so a refused image leaves the earlier record in place.
    if (!image || size != 74) return 0;
    Reader r(image, size);
    uint32_t v;
    r.u32(&v);
    ModelInfoRecord m;
    // The helpers do not report a failed read themselves; the reader remembers it, and the ok()
    // check after the last field catches it before record is replaced.
    auto w16 = [&r](WORD* f) {
        uint32_t x = 0;
        r.u16(&x);
        *f = static_cast<WORD>(x);
    };
    auto w32 = [&r](DWORD* f) {
        uint32_t x = 0;
        r.u32(&x);
        *f = x;
    };
    // The fields must come in the same order as in SaveBinary, because the image carries no names
    // or tags that would reveal a swap.
    for (WORD* f : {&m.wLangID, &m.wCacheCalcType, &m.wCapabilities1, &m.wCapabilities2, &m.wPanel, &m.wFormSupport,
                    &m.wSlotStatus, &m.wPrintRatePPM, &m.wBPP, &m.reserved})
        w16(f);
    for (DWORD* f : {&m.dwCapabilities3, &m.dwCapabilities4, &m.dwCapabilities5, &m.dwMinCollatableMem}) w32(f);
    for (WORD& f : m.wMargin4mm) w16(&f);
    for (WORD& f : m.wMargin5mm) w16(&f);
    for (DWORD& f : m.dwDotCorrectInfo) w32(&f);
    w16(&m.wPrtDlgTimeOutType);
    w32(&m.dwUICapabilities1);
    if (!r.ok()) return 0;
    record = m;
    return 1;
}

std::string ModelInfo::DumpText() const {
    const ModelInfoRecord& m = record;
    std::string s = "LogPrinter:\r\n";
    s += Fmt("\t%s:%x\r\n", "wLangID", m.wLangID);
    s += Fmt("\t%s:%d\r\n", "wCacheCalcType", m.wCacheCalcType);
    s += Fmt("\t%s:0x%X\r\n", "wCapabilities1", m.wCapabilities1);
    s += Fmt("\t%s:0x%X\r\n", "wCapabilities2", m.wCapabilities2);
    s += Fmt("\t%s:0x%X\r\n", "wPanel", m.wPanel);
    s += Fmt("\t%s:%d\r\n", "wFormSupport", m.wFormSupport);
    s += Fmt("\t%s:%d\r\n", "wSlotStatus", m.wSlotStatus);
    s += Fmt("\t%s:%d\r\n", "wPrintRatePPM", m.wPrintRatePPM);
    s += Fmt("\t%s:%d\r\n", "wBPP", m.wBPP);
    s += Fmt("\t%s:0x%X\r\n", "dwCapabilities3", m.dwCapabilities3);
    s += Fmt("\t%s:0x%X\r\n", "dwCapabilities4", m.dwCapabilities4);
    s += Fmt("\t%s:0x%X\r\n", "dwCapabilities5", m.dwCapabilities5);
    s += Fmt("\t%s:%d\r\n", "dwMinCollatableMem", m.dwMinCollatableMem);
    for (int i = 0; i < 4; ++i) s += Fmt("\t%s[%d]:%d\r\n", "wMargin4mm", i, m.wMargin4mm[i]);
    for (int i = 0; i < 4; ++i) s += Fmt("\t%s[%d]:%d\r\n", "wMargin5mm", i, m.wMargin5mm[i]);
    s += Fmt("\t%s:0x%X\r\n", "dwDotCorrectInfo(300dpi)", m.dwDotCorrectInfo[0]);
    s += Fmt("\t%s:0x%X\r\n", "dwDotCorrectInfo(600dpi)", m.dwDotCorrectInfo[1]);
    s += Fmt("\t%s:0x%X\r\n", "dwDotCorrectInfo(1200dpi)", m.dwDotCorrectInfo[2]);
    s += "UIInfo:\r\n";
    s += Fmt("\t%s:%d\r\n", "wPrtDlgTimeOutType", m.wPrtDlgTimeOutType);
    s += Fmt("\t%s:0x%X\r\n", "dwUICapabilities1", m.dwUICapabilities1);
    return s;
}

}  // namespace UICore
