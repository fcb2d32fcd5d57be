// UIProc::CConvDlgTmpl: dialog templates and control tables built from the
// dialog-template XML the driver INI names (DlgTmpl), and the control
// bindings of the page data.
//
// The document: root "T"; one "F" per dialog ("a" its id, written in decimal:
// requests for ids from 2000 up look for id - 1000, so one "F" serves the
// pair n and n + 1000; "O" style, "cv" extended style, "ad" face, "T"
// caption).  Under "F" first the language variants "h" ("a" the language,
// "H", "V", "U", "f" position and size in dialog units, "B" point size,
// "bi" help id, "ad" and "T"), then one "E" per control in tab order ("a" id,
// "n" class number, "O", "cv", "T", "bi" help id, "bh" tooltip string,
// "bp" companion control, "bk" = "l" to make a control object, "cc" kind,
// "b" and "bo" the UI function and item value it stands for) with its own
// variants "h" ("a", "H", "V", "U", "f", "bi", "T", "bj" mnemonic).  A text
// "#n" is UI string n.  Numbers are read with automatic base and unsigned.
//
// The variant used, for the dialog and for each control, is the first "h"
// whose language equals the requested one, else the first of its primary
// language, else the first equal to or of the primary language of 1033.
// "E" elements before the dialog's chosen "h" are not used.
//
// The template (plain DLGTEMPLATE, always with a font): the header, then
// each control on a 4-byte boundary: DLGITEMTEMPLATE, class (a name for
// class numbers 134-151, else 0xFFFF and the number), text, a 0 word.  The
// block is written in one pass into a growable buffer and ends zero-padded
// to a multiple of 4 bytes.  Its item count is the number of controls
// written; the set-font style bit is always set, since the block always
// carries a font.  A dialog without a variant for any of the languages gives
// no template.
//
// The control table: the dialog's entry, the kept control entries with their
// companions (every companion gets its entry, however many there are), the
// entry {2, create} when no entry has id 2, and the zero entry.
//
// The XML documents need no COM apartment: nothing here initialises COM.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/errortrap.h"
#include "ui/core/inireader.h"
#include "ui/core/iuicore.h"
#include "ui/ddi/dlgexport.h"
#include "ui/ddi/iuiresource.h"
#include "ui/ddi/xmltostl.h"

class CUIPageData;

namespace UIProc {

class CUIPageResource;

inline constexpr DWORD DS_SETFONT = 0x40;
// The file kind of the dialog-template XML.
inline constexpr int kFileKindDlgTmpl = 8;

// The window class of a class number 134-151 and its common-controls flag;
// null and 0 for other numbers.
const WCHAR* CommonControlClass(DWORD classNumber, DWORD* iccFlag = nullptr);

struct PageDataWalk;   // what a walk for the page data found (convdlgtmpl.cpp)
struct TemplateBuild;  // what a template build found (convdlgtmpl.cpp)

class CConvDlgTmpl : public CErrorTrap {
public:
    static constexpr int kModeTemplate = 1;
    static constexpr int kModeCsv = 2;
    static constexpr int kModePageData = 4;
    static constexpr int kModeTexts = 8;
    static constexpr LANGID kFallbackLanguage = 1033;

    CConvDlgTmpl() = default;
    ~CConvDlgTmpl() override;
    CConvDlgTmpl(const CConvDlgTmpl&) = delete;
    CConvDlgTmpl& operator=(const CConvDlgTmpl&) = delete;

    virtual int GetFileKind() const { return kFileKindDlgTmpl; }  // slot 1
    // An attribute of the current element as a number ("#n": the number the
    // text of string n holds, which needs a resource); 1, or 0 when missing
    // or empty.
    virtual int ReadAttrNumber(const WCHAR* name, CUIPageResource* resource, DWORD* out, LANGID language);
    // An attribute's text ("#n": the text of string n in the language, empty
    // when missing or without a resource); 1, or 0 and out unchanged when it
    // is missing.
    virtual int ReadAttrText(const WCHAR* name, CUIPageResource* resource, std::u16string* out, LANGID language);

    // Printer name, driver INI, data folder (any may be null) and the
    // requested language (0: the user's).  1.
    int SetSource(const WCHAR* printerName, const WCHAR* iniPath, const WCHAR* dataFolder, LANGID language);
    LANGID RequestedLanguage() const { return requested_; }
    // The template of the dialog, built on the first request and kept by the
    // converter; 1 when there is one.
    int GetDlgTemplate(CUIPageResource* resource, DWORD dialogId, const BYTE** out, size_t* size = nullptr);
    // Builds the template and registers the control table in the resource.
    int GetDlgTemplateByXML(CUIPageResource* resource, DWORD dialogId);
    // Hands the UI core's root information to the page data, then records
    // the control bindings of every dialog in it.
    int ConvertXMLToCtrlTbl(CUIPageData* pageData, UICore::IUICore* core);
    // The build: mode 1 the templates and control tables (needs a resource),
    // mode 2 the CSV table of the chosen language written to the export path
    // (texts as read: "#n" stays unresolved, mnemonics are not applied), mode
    // 4 the page data's bindings, mode 8 the texts of buttons and statics in
    // the chosen language (resolved with the resource when given) collected
    // per dialog.  dialogId 0 builds every dialog; path,
    // when given, names the document (at most 259 characters).  1 when at
    // least one dialog was processed.  The document is loaded once.
    int BuildFromXML(CUIPageResource* resource, DWORD dialogId, int mode, const WCHAR* path);

    // Where mode 2 writes its table (UTF-16, see dlgexport.h), and the text
    // built so far.
    void SetExportPath(const std::u16string& path) { exportPath_ = path; }
    const std::u16string& ExportText() const { return exportText_; }
    // The texts mode 8 collected, by dialog id ("a" of "F").
    const TextCheckMap& CollectedTexts() const { return collected_; }

    // The kept template of a dialog, or null.
    const std::vector<BYTE>* FindTemplate(DWORD dialogId) const;
    // The control table of the last dialog built (ended by a zero entry).
    const std::vector<ControlTableEntry>& LastControlTable() const { return table_; }

private:
    struct Variant;
    // Reads the document's bytes (its path from the arguments or the file
    // paths); it is parsed by OpenDocument. 1, or 0 when it cannot be read.
    int ReadDocument(const WCHAR* path);
    // Reads and parses the document. 1, or 0.
    int OpenDocument(const WCHAR* path);
    // Mode 4 over every dialog: the bindings a walk of the same document
    // bytes for the same language found before, or a walk (of the document
    // parsed then) that is kept.
    int BuildPageData(const WCHAR* path);
    // Mode 1 of one request: the results of a build of the same document
    // bytes, language and dialog whose UI strings the resource still answers
    // alike, or a build that is kept.
    int BuildTemplates(CUIPageResource* resource, DWORD dialogId, const WCHAR* path);
    // A UI string of the resource, noted while a template build is kept.
    int LookUpString(CUIPageResource* resource, DWORD id, std::u16string* out, LANGID language);
    int BuildDialog(CUIPageResource* resource);
    // The chosen "h" among the current list (children of the current node):
    // its index, and the language its texts are read in.
    bool ChooseVariant(LONG* index, LANGID* language, LONG from = 0);
    void BuildControl(CUIPageResource* resource, DWORD dialogAttr, std::vector<BYTE>* block,
                      std::vector<ControlTableEntry>* table);

    std::unique_ptr<CXmlToSTL> reader_;
    std::unique_ptr<CFilePagePath> paths_;
    bool documentRead_ = false;  // its bytes read
    bool documentOpen_ = false;  // and parsed
    std::u16string printerName_, iniPath_, dataFolder_;
    LANGID requested_ = 0;
    DWORD requestedDialog_ = 0;
    int mode_ = 0;
    CUIPageData* pageData_ = nullptr;
    std::string documentBytes_;          // what the document is parsed from
    std::u16string documentPath_;        // and where it was read
    PageDataWalk* recording_ = nullptr;  // the walk of BuildPageData, while it runs
    TemplateBuild* building_ = nullptr;  // the build of BuildTemplates, while it runs
    std::map<WORD, std::vector<BYTE>> templates_;
    std::vector<ControlTableEntry> table_;
    DWORD lastStringId_ = 0;
    std::u16string exportPath_, exportText_;
    TextCheckMap collected_;
};

// Applies a mnemonic "bj" to a control text: "#n" puts "&" before character
// n when the text is longer than n; any other value m adds "(&m)" (cut to 7
// characters) before a closing "..." or at the end.
std::u16string ApplyMnemonic(const std::u16string& text, const std::u16string& mnemonic);

}  // namespace UIProc
