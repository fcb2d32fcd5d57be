// The export side of the dialog-template converter.
#include "ui/ddi/dlgexport.h"

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <new>
#include <optional>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/module/resource.h"
#include "ui/ddi/convdlgtmpl.h"
#include "ui/ddi/pagedata.h"
#include "ui/ddi/uipageresource.h"

namespace UIProc {

namespace {

// Widens the narrow ASCII literals and number texts built here to the UTF-16 that the XML and CSV
// are collected in.
std::u16string U16(const char* s) { return zv::ToU16(s); }

// The result is cut at 159 characters, so captions, names and other texts of free length are
// joined on beside it and not passed through a %s.
template <class... A>
std::u16string Format(const char* format, A... args) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return U16(buffer);
}

// The leading and trailing halves of a UTF-16 surrogate pair; a character above U+FFFF is one of
// each, in that order, and is lost if the two are parted.
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A bounded reader over the resource's bytes: every read checks the size.
class Reader {
public:
    // The bytes are borrowed, so they must outlive the reader. pos_ stays at or below size_, which
    // Skip relies on.
    Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}
    bool Word(WORD* v) {
        if (pos_ + 2 > size_) return false;
        *v = WORD(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    // Low word first. If the second word is missing, the first has already been consumed, so a
    // failed read leaves no position to go on from; the callers give up.
    bool Dword(DWORD* v) {
        WORD lo = 0, hi = 0;
        if (!Word(&lo) || !Word(&hi)) return false;
        *v = DWORD(lo) | DWORD(hi) << 16;
        return true;
    }
    bool Byte(BYTE* v) {
        if (pos_ + 1 > size_) return false;
        *v = data_[pos_++];
        return true;
    }
    // A 0-ended text.
    bool Text(std::u16string* out) {
        out->clear();
        for (WORD c = 0;;) {
            if (!Word(&c)) return false;
            if (c == 0) return true;
            out->push_back(char16_t(c));
        }
    }
    // A text, or 0xFFFF and a number (then *ordinal is set and the text empty).
    bool TextOrOrdinal(std::u16string* out, std::optional<WORD>* ordinal) {
        ordinal->reset();
        if (pos_ + 2 > size_) return false;
        // Looks at the two bytes without consuming them, because an ordinary text has to be read
        // again from its first character by Text.
        if (data_[pos_] == 0xFF && data_[pos_ + 1] == 0xFF) {
            pos_ += 2;
            WORD n = 0;
            if (!Word(&n)) return false;
            *ordinal = n;
            out->clear();
            return true;
        }
        return Text(out);
    }
    bool Skip(size_t n) {
        // Compared with the bytes that remain, since pos_ + n could wrap for a huge n; size_ -
        // pos_ cannot go below zero.
        if (n > size_ - pos_) return false;
        pos_ += n;
        return true;
    }
    // Counted from the start of the resource: position 30 skips 2 bytes to 32, and 32 skips none.
    // It fails when the padding would run past the end.
    bool Align4() { return Skip(((pos_ + 3) & ~size_t(3)) - pos_); }

private:
    const BYTE* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The class number of a control's class name: the common-control table,
// else 0 (the system classes are always written as atoms).
DWORD ClassNumberOf(const std::u16string& name) {
    // Window class names ignore case, so the lengths are compared first and then the characters in
    // lower case.
    for (DWORD n = 134; n <= 151; ++n) {
        const std::u16string cls = CommonControlClass(n);
        if (cls.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < cls.size() && same; ++i)
            same = std::towlower(wint_t(cls[i])) == std::towlower(wint_t(name[i]));
        if (same) return n;
    }
    return 0;
}

// The mnemonic of a control text: "(&X)" gives X, the first single "&" at
// index i gives "#i"; "&&" is skipped.
std::u16string MnemonicOf(const std::u16string& text) {
    // "&File" gives "#0" and "Save &As" gives "#5". The index counts the raw text, doubled
    // ampersands included: "A && B &C" gives "#7". The closing parenthesis of "(&X)" is not
    // checked.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size() && text[i + 1] == u'&') {
            ++i;
        } else if (text[i] == u'(' && i + 2 < text.size() && text[i + 1] == u'&') {
            return std::u16string(1, text[i + 2]);
        } else if (text[i] == u'&') {
            return U16(std::to_string(i).insert(0, "#").c_str());
        }
    }
    return {};
}

// Entry 0 describes the dialog itself, so the search begins at entry 1 and ends at control id 0.
// *next is set only on a match and may then be that end entry, so its controlId has to be tested
// before use.
const ControlTableEntry* EntryOf(const ControlTableEntry* table, DWORD id, const ControlTableEntry** next) {
    if (!table) return nullptr;
    for (const ControlTableEntry* e = table + 1; e->controlId != 0; ++e)
        if (e->controlId == id) {
            *next = e + 1;
            return e;
        }
    return nullptr;
}

// One control as read from the template, held until the whole template has been parsed.
struct Item {
    DWORD help = 0, style = 0, id = 0;
    WORD x = 0, y = 0, cx = 0, cy = 0;
    DWORD classNumber = 0;
    std::u16string text;
};

// Quotes a CSV column when it holds a comma, a quote or a line break.
std::u16string CsvColumn(const std::u16string& text, bool always) {
    // Inside quotes a quote is doubled: a"b becomes "a""b". Text that needs no quoting goes out
    // unchanged unless the caller forces it.
    const bool quote = always || text.find_first_of(u",\"\r\n") != std::u16string::npos;
    if (!quote) return text;
    std::u16string out = u"\"";
    for (char16_t c : text) {
        if (c == u'"') out += u'"';
        out += c;
    }
    return out + u"\"";
}

// A "#n" text (not "##"): its number, and the column left empty.
DWORD SplitStringId(std::u16string* text) {
    // "#120" gives 120 and empties the text; "##120" and a lone "#" give 0 and keep it. 0
    // therefore stands for a text that carries no string number.
    if (text->size() < 2 || (*text)[0] != u'#' || (*text)[1] == u'#') return 0;
    const DWORD id = CXmlToSTL::ParseNumber(text->substr(1));
    text->clear();
    return id;
}

}  // namespace

// Makes the text fit for an XML attribute in either kind of quotes and drops the mnemonic marks.
// The limit applies to the escaped length, not to the source.
void EscapeText(std::u16string& text, bool keepDoubleAmp) {
    std::u16string out;
    out.reserve(text.size());
    // Adds a unit whole or not at all, so the limit cannot cut through an entity or a surrogate
    // pair; the first unit that does not fit ends the loop.
    auto put = [&](std::u16string_view unit) {
        if (out.size() + unit.size() > kExportTextChars) return false;
        out += unit;
        return true;
    };
    bool room = true;
    for (size_t i = 0; i < text.size() && room; ++i) {
        const char16_t c = text[i];
        if (c == u'&' && i + 1 < text.size() && text[i + 1] == u'&') {
            // Without keepDoubleAmp both ampersands vanish. Either way the second is stepped over,
            // or it would be taken for a mnemonic mark.
            if (keepDoubleAmp) room = put(u"&amp;&amp;");
            ++i;
        } else if (c == u'(' && i + 1 < text.size() && text[i + 1] == u'&') {
            // In "Print(&P)" the parenthesis is at 5, so i becomes 8, the loop moves on to 9 and
            // "Print" is left. In "a(&" only one character follows, and the minimum keeps i within
            // the text.
            i += std::min<size_t>(3, text.size() - i - 1);  // the group "(&X)", as far as the text goes
        } else if (c == u'&') {
        } else if (c == u'\n') {
            // Written as a character reference because an XML parser turns a literal line break
            // inside an attribute value into a space.
            room = put(u"&#10;");
        } else if (c == u'\r') {
            room = put(u"&#13;");
        } else if (c == u'"') {
            room = put(u"&quot;");
        } else if (c == u'\'') {
            room = put(u"&apos;");
        } else if (c == u'<') {
            room = put(u"&lt;");
        } else if (c == u'>') {
            room = put(u"&gt;");
        } else if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            room = put(std::u16string_view(text).substr(i, 2));
            ++i;
        } else if ((c < 0x20 && c != u'\t') || IsHigh(c) || IsLow(c) || c == 0xFFFE || c == 0xFFFF) {
            room = put(u"\uFFFD");  // no character XML can carry
        } else {
            room = put(std::u16string_view(&text[i], 1));
        }
    }
    text = std::move(out);
}

// The buffer must hold kExportTextChars + 1 characters. The full length is returned, so a result
// above kExportTextChars tells the caller that the text was cut.
size_t CopyText(WCHAR* buffer, const std::u16string& text) {
    size_t n = std::min(text.size(), kExportTextChars);
    // When the cut falls between the halves of a surrogate pair, the leading half is dropped too.
    if (n > 0 && n < text.size() && IsHigh(text[n - 1])) --n;
    std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
    buffer[n] = 0;
    return text.size();
}

// Both kinds of row have the same twenty columns. A dialog fills 17 and 18 with its font size and
// face and leaves 19 and 20 empty; a control does the reverse with create and kind. A column added
// to one format has to be added to the other.
void AddCsvLine(std::u16string& out, const CsvRecord& r, bool isDialog) {
    std::u16string text = r.text;
    const DWORD textId = SplitStringId(&text);
    if (isDialog) {
        out += Format(",%u,", r.classNumber) + CsvColumn(text, false) + Format(",%u,", textId) + u"," +
               Format("%u,,,,%u,%u,%u,%u,0x%X,%u,%u,%u,", r.id, r.cy, r.cx, r.y, r.x, r.style, r.help, r.tooltip,
                      r.pointSize) +
               CsvColumn(r.face, false) + u",,\r\n";
        return;
    }
    out += Format(",%u,", r.classNumber) + CsvColumn(text, true) + Format(",%u,", textId) +
           CsvColumn(r.mnemonic, false) +
           Format(",%u,%u,%u,%d,%u,%u,%u,%u,0x%X,%u,%u,,,%u,%u\r\n", r.id, r.companion, r.function, int(r.itemValue),
                  r.cy, r.cx, r.y, r.x, r.style, r.help, r.tooltip, r.create, r.kind);
}

// Other classes are passed over and count as success; 0 is returned only when memory runs out.
int CollectTextCheck(TextCheckMap& map, DWORD dialogId, DWORD classNumber, const TextCheckRecord& record) {
    if (classNumber != 128 && classNumber != 130) return 1;
    try {
        map[dialogId].push_back(record);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Parses the whole template before building the XML and appends to out only at the end, so a
// truncated resource returns 0 and leaves out as it was.
int ExportDialogBytes(const BYTE* data, size_t size, DWORD dialogId, LANGID language,
                      const ControlTableEntry* table, CUIPageData* pageData, std::u16string& out) {
    if (!data) return 0;
    Reader r(data, size);
    WORD version = 0, signature = 0, count = 0, x = 0, y = 0, cx = 0, cy = 0, pointSize = 0;
    DWORD style = 0, exStyle = 0, help = 0;
    if (!r.Word(&version) || !r.Word(&signature)) return 0;
    // A plain template has no version or signature: the same four bytes are its style, low word
    // first. Words 0x0000 and 0x80C8 make the style 0x80C80000.
    const bool extended = version == 1 && signature == 0xFFFF;
    if (extended) {
        if (!r.Dword(&help) || !r.Dword(&exStyle) || !r.Dword(&style)) return 0;
    } else {
        style = DWORD(version) | DWORD(signature) << 16;
        if (!r.Dword(&exStyle)) return 0;
    }
    if (!r.Word(&count) || !r.Word(&x) || !r.Word(&y) || !r.Word(&cx) || !r.Word(&cy)) return 0;
    std::u16string skipped, caption, face;
    std::optional<WORD> ordinal;
    // Menu and window class are not exported but have to be read to reach the caption.
    if (!r.TextOrOrdinal(&skipped, &ordinal) || !r.TextOrOrdinal(&skipped, &ordinal) || !r.Text(&caption)) return 0;
    // Size and face are present only with this style bit; otherwise they are exported as 0 and an
    // empty name.
    if (style & DS_SETFONT) {
        if (!r.Word(&pointSize)) return 0;
        if (extended && !r.Skip(4)) return 0;  // weight, italic, charset
        if (!r.Text(&face)) return 0;
    }
    std::vector<Item> items;
    for (WORD n = 0; n < count; ++n) {
        Item& it = items.emplace_back();
        // Items start on a four-byte boundary; without this step the fields after an odd-length
        // text would be read from the wrong place.
        if (!r.Align4()) return 0;
        WORD ix = 0, iy = 0, icx = 0, icy = 0, id16 = 0, extra = 0;
        if (extended) {
            if (!r.Dword(&it.help) || !r.Dword(&exStyle) || !r.Dword(&it.style)) return 0;
            if (!r.Word(&ix) || !r.Word(&iy) || !r.Word(&icx) || !r.Word(&icy) || !r.Dword(&it.id)) return 0;
        } else {
            if (!r.Dword(&it.style) || !r.Dword(&exStyle)) return 0;
            if (!r.Word(&ix) || !r.Word(&iy) || !r.Word(&icx) || !r.Word(&icy) || !r.Word(&id16)) return 0;
            it.id = id16;
        }
        it.x = ix, it.y = iy, it.cx = icx, it.cy = icy;
        std::u16string cls;
        if (!r.TextOrOrdinal(&cls, &ordinal)) return 0;
        it.classNumber = ordinal ? *ordinal : ClassNumberOf(cls);
        // A title given as a resource number leaves the text empty, and the number is not
        // exported.
        if (!r.TextOrOrdinal(&it.text, &ordinal) || !r.Word(&extra)) return 0;
        // The creation data's size word counts itself in the plain form.
        const size_t data = extended ? extra : (extra >= 2 ? extra - 2u : 0u);
        // With a size word of 6 the plain form skips 4 bytes and the extended form 6; a plain 0 or
        // 2 skips nothing.
        if (!r.Skip(data)) return 0;
    }

    // Dialogs 1105 and 2105 both get the number 1105, so the two ranges share their numbers in the
    // XML.
    const DWORD xmlId = dialogId >= 2000 ? dialogId - 1000 : dialogId;
    std::u16string xml = Format("\t<%s %s='%u' %s='0x%X' >\r\n", "F", "a", xmlId, "O", style);
    EscapeText(caption, false);
    EscapeText(face, false);
    xml += Format("\t\t<%s %s='0x%x' %s='", "h", "a", unsigned(language), "ad") + face + u"' T='" + caption +
           Format("' %s='%d' %s='%d' %s='%d' %s='%d' %s='%d'", "B", int(pointSize), "H", int(x), "V", int(y), "U",
                  int(cx), "f", int(cy));
    // The dialog's own help number sits in the table's first entry, the one EntryOf passes over.
    if (table && table[0].helpId != 0) xml += Format(" %s='%u'", "bi", table[0].helpId);
    xml += u" />\r\n";
    for (const Item& it : items) {
        xml += Format("\t\t<%s %s='%u' %s='%u' %s='0x%X'", "E", "a", it.id, "n", it.classNumber, "O", it.style);
        const ControlTableEntry* next = nullptr;
        if (const ControlTableEntry* e = EntryOf(table, it.id, &next)) {
            xml += Format(" %s='%s'", "bk", e->create ? "l" : "m");
            if ((it.id == 1 || it.id == 2 || it.id == 10004) && !e->create && next->controlId != 0)
                xml += Format(" %s='%u'", "bp", next->controlId);
            if (e->tooltipId) xml += Format(" %s='%u'", "bh", e->tooltipId);
            if (dialogId < 2000 && e->helpId) xml += Format(" %s='%u'", "bi", e->helpId);
        }
        if (pageData) {
            // Function 0 means the control is not bound. The item value is taken as signed:
            // 0x00020005 is written as "2:5", 5 as "5", and a negative value is left out.
            const ControlBinding b = pageData->GetControlData(it.id);
            if (b.functionId != 0) {
                xml += Format(" %s='%u'", "b", b.functionId);
                if (LONG(b.itemValue) >= 0x10000)
                    xml += Format(" %s='%u:%u'", "bo", b.itemValue >> 16, b.itemValue & 0xFFFF);
                else if (LONG(b.itemValue) >= 0)
                    xml += Format(" %s='%d'", "bo", int(b.itemValue));
            }
        }
        xml += u">\r\n";
        // Taken from the raw text, because the escaped copy has lost the marks and its indexes
        // have shifted.
        const std::u16string mnemonic = MnemonicOf(it.text);
        std::u16string text = it.text;
        EscapeText(text, true);
        xml += Format("\t\t\t<%s %s='0x%x' %s='", "h", "a", unsigned(language), "T") + text +
               Format("' %s='%d' %s='%d' %s='%d' %s='%d'", "H", int(it.x), "V", int(it.y), "U", int(it.cx), "f",
                      int(it.cy));
        const ControlTableEntry* unused = nullptr;
        // Dialogs from 2000 up carry the alternative help number here on the inner element; those
        // below 2000 carry helpId on the control element above.
        if (dialogId >= 2000)
            if (const ControlTableEntry* e = EntryOf(table, it.id, &unused); e && e->helpIdAlt)
                xml += Format(" %s='%u'", "bi", e->helpIdAlt);
        if (!mnemonic.empty()) {
            std::u16string m = mnemonic;
            EscapeText(m, true);
            // Escaping can leave nothing: "(&&)" yields the mnemonic "&", which EscapeText drops,
            // and the attribute is then omitted.
            if (!m.empty()) xml += u" bj='" + m + u"'";
        }
        xml += u"/>\r\n" + Format("\t\t</%s>\r\n", "E");
    }
    xml += Format("\t</%s>\r\n", "F");
    out += xml;
    return 1;
}

int ExportDialog(CConvDlgTmpl& converter, CUIPageResource& resource, DWORD dialogId,
                 const ControlTableEntry* table, CUIPageData* pageData, std::u16string& out, bool bilingual) {
    HMODULE module = resource.Module();
    if (!module) return 0;  // a null module would be the program's own resources
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(dialogId), RT_DIALOG);
    if (!found) return 0;
    HGLOBAL loaded = LoadResource(module, found);
    // The locked bytes belong to the module and are not freed here; they stay valid while it is
    // loaded.
    const auto* bytes = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
    if (!bytes) return 0;
    // Only the label written into the XML: FindResourceW above is not told a language. In a
    // bilingual export, dialogs below 2000 are labelled Japanese and the others US English.
    const LANGID language = bilingual ? LANGID(dialogId < 2000 ? 0x411 : 0x409) : converter.RequestedLanguage();
    return ExportDialogBytes(bytes, SizeofResource(module, found), dialogId, language, table, pageData, out);
}

int ExportStrings(CConvDlgTmpl& converter, CUIPageResource& resource, std::u16string& out, bool bilingual) {
    HMODULE module = resource.Module();
    struct Range {
        LANGID language;
        DWORD base;
    };
    std::vector<Range> ranges;
    // String 25 goes out as number 25 under 0x409 and string 10025 as number 25 under 0x411, so
    // both languages share one numbering. A single-language export reads the upper range alone.
    if (bilingual) ranges = {{0x409, 0}, {0x411, 10000}};
    else ranges = {{converter.RequestedLanguage(), 10000}};
    for (const Range& range : ranges) {
        out += Format("\t<%s %s='0x%X' >\r\n", "F", "a", unsigned(range.language));
        // Without a module the loop does not run, but the empty language element is still written
        // and the result is still 1.
        for (DWORD id = range.base; module && id < range.base + 10000; ++id) {
            WCHAR buffer[1024];
            // Numbers without a string are skipped, so the exported numbers may have gaps. A
            // string is cut at 1023 characters by the buffer.
            if (LoadStringW(module, id, buffer, 1024) <= 0) continue;
            std::u16string text(buffer);
            EscapeText(text, true);
            out += Format("\t\t<%s %s='%u' %s=\"", "E", "a", id - range.base, "w") + text + u"\" />\r\n";
        }
        out += Format("\t</%s>\r\n", "F");
    }
    return 1;
}

// UTF-8 output is a byte order mark, the text and one space, even for an empty text. Otherwise it
// is UTF-16 with the low byte first: "A" becomes 41 00 after the mark FF FE.
int WriteTextFile(const std::filesystem::path& hostPath, const std::u16string& text, bool utf8) {
    std::string bytes;
    if (utf8) {
        bytes = "\xEF\xBB\xBF" + zv::ToUtf8(text) + " ";
    } else if (!text.empty()) {
        bytes = "\xFF\xFE";
        for (char16_t c : text) {
            bytes.push_back(char(c & 0xFF));
            bytes.push_back(char(c >> 8));
        }
    }
    if (!zv::ReplaceFileAtomic(hostPath, bytes)) return 0;
    // An empty UTF-16 text still replaces the file with an empty one, but is reported as 0.
    return bytes.empty() ? 0 : 1;
}

// Turns the program's path into a host path and leaves the writing to the overload above.
int WriteTextFile(const std::u16string& path, const std::u16string& text, bool utf8) {
    return WriteTextFile(zv::MapPath(std::u16string_view(path)), text, utf8);
}

}  // namespace UIProc
