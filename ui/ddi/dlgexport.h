// The export side of the dialog-template converter: dialog resources and the
// string table of a UI resource module written as the dialog-template XML
// and the string XML the driver reads, the CSV lines of a dialog-template
// table, the texts of a text-fit check, and the file writer for both.
//
// Dialog element of a dialog resource:
//   \t<F a='id' O='0xSTYLE' >
//   \t\t<h a='0xlang' ad='face' T='caption' B='pt' H='x' V='y' U='cx' f='cy' [bi='help'] />
//   per control:
//   \t\t<E a='id' n='class' O='0xSTYLE' [bk='l'|'m'] [bp='companion'] [bh='tip'] [bi='help'] [b='fn'] [bo='v'|'hi:lo']>
//   \t\t\t<h a='0xlang' T='text' H='x' V='y' U='cx' f='cy' [bi='alt help'] [bj='mnemonic']/>
//   \t\t</E>
//   \t</F>
// The dialog id written is the resource id, less 1000 from 2000 up; the
// language 0x411 below 2000 and 0x409 from 2000 when bilingual, else the
// converter's requested one. Texts are escaped (EscapeText): a caption
// loses its ampersands, a control text keeps "&&" (as "&amp;&amp;") and
// gives its mnemonic as "bj": "(&X)" gives X, the first single "&" at
// index i gives "#i".
//
// The resource is outside data: every count, offset, text and size word is
// checked against the resource's size; a damaged resource appends nothing.
// Menus and class names of the dialog are skipped whatever form they take;
// the font is read when the style carries DS_SETFONT.
//
// String table: per language "\t<F a='0xLANG' >", per string
// "\t\t<E a='id' w=\"text\" />", "\t</F>".
//
// CSV lines (UTF-16 tables, one line per dialog and per control):
//   dialog:  ,n,caption,captionId,,id,,,,cy,cx,y,x,0xSTYLE,help,tip,pt,face,,
//   control: ,n,"text",textId,mnemonic,id,companion,fn,value,cy,cx,y,x,0xSTYLE,help,tip,,,create,kind
// A text "#n" (not "##") gives an empty text column and n. A quote inside
// the quoted control text is doubled; a caption or face holding a comma, a
// quote or a line break is quoted the same way; every other column stays
// as read.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/ddi/iuiresource.h"

class CUIPageData;

namespace UIProc {

class CConvDlgTmpl;
class CUIPageResource;

// Most characters of an escaped text and of a copied text.
inline constexpr size_t kExportTextChars = 1023;

// Escapes text in place; the result is cut between whole escaped characters
// (never inside "&amp;" or a surrogate pair) to at most 1,023 characters.
// A character XML cannot carry (a control character other than tab, line
// feed and carriage return, a lone surrogate, U+FFFE, U+FFFF) becomes U+FFFD.
void EscapeText(std::u16string& text, bool keepDoubleAmp);
// Copies at most 1,023 characters and a terminator into a 1,024-character
// buffer; the text's whole length.
size_t CopyText(WCHAR* buffer, const std::u16string& text);

// The values of the dialog or control a CSV line describes.
struct CsvRecord {
    DWORD classNumber = 0;
    std::u16string text;      // caption or control text, as read
    std::u16string mnemonic;  // "bj" of the control's chosen variant
    DWORD id = 0, companion = 0, function = 0;
    LONG itemValue = -1;
    DWORD cy = 0, cx = 0, y = 0, x = 0, style = 0, help = 0, tooltip = 0, create = 0, kind = 0, pointSize = 0;
    std::u16string face;
};
void AddCsvLine(std::u16string& out, const CsvRecord& record, bool isDialog);

// One collected text of the text-fit check: a button or static control.
struct TextCheckRecord {
    DWORD id = 0, cy = 0, cx = 0, x = 0, y = 0;
    std::u16string text, mnemonic;
};
using TextCheckMap = std::map<DWORD, std::vector<TextCheckRecord>>;
// Adds the record to the list of its dialog when the class is a button (128)
// or a static (130); 1, or 0 only when memory runs out.
int CollectTextCheck(TextCheckMap& map, DWORD dialogId, DWORD classNumber, const TextCheckRecord& record);

// Appends the XML of a dialog template given as bytes (the resource's
// data); table and pageData may be null. 1, or 0 (nothing appended) for a
// damaged template.
int ExportDialogBytes(const BYTE* data, size_t size, DWORD dialogId, LANGID language,
                      const ControlTableEntry* table, CUIPageData* pageData, std::u16string& out);
// Finds the dialog resource in the resource object's module and appends
// its XML (language as above); 0 when absent or damaged.
int ExportDialog(CConvDlgTmpl& converter, CUIPageResource& resource, DWORD dialogId, const ControlTableEntry* table,
                 CUIPageData* pageData, std::u16string& out, bool bilingual);
// Appends the string-table elements of the resource object's module (none
// without a module): bilingual 0x409 from ids 0-9999 and 0x411 from
// 10000-19999, else the requested language from 10000-19999, each id less
// its base.
int ExportStrings(CConvDlgTmpl& converter, CUIPageResource& resource, std::u16string& out, bool bilingual);

// Writes text to the file, replacing it as a whole (a failed write leaves
// the old file): utf8 gives EF BB BF, the UTF-8 text and one space; else FF
// FE and UTF-16LE, when the text is not empty (an empty text leaves an empty
// file and gives 0). 1 when written.
int WriteTextFile(const std::u16string& path, const std::u16string& text, bool utf8);
int WriteTextFile(const std::filesystem::path& hostPath, const std::u16string& text, bool utf8);

}  // namespace UIProc
