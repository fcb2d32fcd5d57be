// UIProc::CUIPageResource: the UI resources of one printer model: the UI
// resource module (string table, dialogs, bitmaps) that the driver INI names,
// and the model's string data (the texts of every display language).  With a
// string data file configured the strings come from it alone, in the display
// language; without one from the module's string table.  It also builds the
// model's built-in stamp records from the attached UI core and keeps the
// control tables of the dialogs built from the dialog-template XML.  It is
// a UI core's string source as well.
//
// String data: root "y"; one "F" per language ("a" the language id written
// 0x and upper-case hexadecimal without leading zeros, so a language written
// 0x0411 or 0x41a is never found; "A" = "l" marks the default language);
// under it "E" strings and "h" dynamic-data entries ("a" the id, "w" the
// text).  In a string, backslash-r and backslash-n stand for CR and LF;
// dynamic data are taken as written.  The first text of an id stands.
//
// Each language is read from the file once and kept (also when it has no
// strings); later lookups are map searches, and the file is not read again.
// The languages read are also kept for the process (the last 32, with the
// file's stamp taken before it was read, see filestamp.h): another object on
// the same path takes them while the file is unchanged, rather than parsing
// the string data again (every UI core manager binds its own resources).
// So is the file's list of languages (and the one marked as the default):
// a new object resolves its display language and reads its strings without
// loading the document while the file is unchanged.
//
// The XML documents need no COM apartment: no operation initialises COM,
// so nothing here calls CoUninitialize.
//
// One thread: the owner's.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/iuicore.h"
#include "ui/ddi/dllmodule.h"
#include "ui/ddi/filestamp.h"
#include "ui/ddi/iuiresource.h"
#include "ui/ddi/xmltostl.h"

namespace UIProc {

class CUIResource : public CDllModule, public IUIResource {};

class CUIPageResource : public CUIResource, public UICore::IStringSource {
public:
    // Characters of the buffer LoadStringToBuffer fills (terminator included).
    static constexpr int kStringBufferChars = 520;
    // Added to a string id to find it in the module's string table.
    static constexpr DWORD kModuleIdOffset = 10000;
    // Highest index of a built-in stamp.
    static constexpr DWORD kMostBuiltinStamps = 768;

    CUIPageResource() = default;
    ~CUIPageResource() override;
    CUIPageResource(const CUIPageResource&) = delete;
    CUIPageResource& operator=(const CUIPageResource&) = delete;

    // Set-up, in the owner's order: the id-offset flag (1 after
    // construction), the string data path (empty: none), the module (Load of
    // the base, as a data file when there is string data), the UI core and the
    // requested language (0: the user's default UI language).
    void SetIdOffsetFlag(int flag) { idOffset_ = flag; }
    void SetStringXmlPath(const std::u16string& path);
    void SetLanguage(LANGID language) { requested_ = language; }
    void SetStringData(const std::u16string& path, LANGID language) {
        SetStringXmlPath(path);
        SetLanguage(language);
    }
    void AttachCore(UICore::IUICore* core) { core_ = core; }
    const std::u16string& StringXmlPath() const { return stringPath_; }
    LANGID RequestedLanguage() const { return requested_; }

    // IUIResource.  GetString is also the UI core's string source.
    DWORD MapStringId(DWORD id) override;
    int GetString(DWORD id, std::u16string* out) override;
    int GetBuiltinStamp(BYTE* record, DWORD index, int kind, int byId) override;
    int GetBuiltinStampInfo(DWORD* out, int kind) override;
    HBITMAP LoadBitmap(DWORD id) override;

    // The display language: the requested one exactly, else the first of the
    // same primary language (low 10 bits); else the same for the default
    // language (1033 unless the string data mark another).  Fixed once
    // found; 0 while nothing matches (the next call tries again).
    LANGID GetLangID();
    // Reads the languages of the string data at path into list (the default
    // language noted); 1 when there is at least one.  initCom is accepted and
    // ignored (see above).
    int GetLanguages(const WCHAR* path, std::vector<DWORD>& list, int initCom);
    LANGID FallbackLanguage() const { return fallback_; }
    // The string, or the dynamic-data entry, of the language; 1 when found.
    int GetString(DWORD id, std::u16string* out, LANGID language);
    int GetDynamicData(DWORD id, std::u16string* out, LANGID language);
    // The string into a buffer of kStringBufferChars characters: from the
    // module without string data, else from the data when it is shorter than
    // the buffer.  1 when filled.
    int LoadStringToBuffer(DWORD id, WCHAR* buffer);

    // The control table of a dialog (ended by a zero entry): the first
    // registration of a dialog id stays.  1 when registered.
    int RegisterControlTable(DWORD dialogId, std::vector<ControlTableEntry> table);
    // The registered table, or null.
    const ControlTableEntry* FindControlTable(DWORD dialogId) const;

private:
    using Table = std::map<DWORD, std::u16string>;
    int OpenReader();
    // The language's strings ("E") or dynamic data ("h"): read once.
    const Table* LanguageTable(LANGID language, bool dynamic);

    LANGID requested_ = 0;
    LANGID resolved_ = 0;
    LANGID fallback_ = 1033;
    int idOffset_ = 1;
    std::u16string stringPath_;
    std::map<LANGID, std::shared_ptr<const Table>> strings_;
    std::map<LANGID, std::shared_ptr<const Table>> dynamic_;
    std::map<DWORD, std::vector<ControlTableEntry>> controlTables_;
    std::unique_ptr<CXmlToSTL> reader_;
    // The string file's stamp before reader_ read it, when it did not change
    // while it was read: the tables read from reader_ may then be kept.
    std::optional<FileStamp> readerStamp_;
    bool readerOpen_ = false;
    // The string file did not load: not read again until the path changes.
    bool readerFailed_ = false;
    UICore::IUICore* core_ = nullptr;
};

}  // namespace UIProc
