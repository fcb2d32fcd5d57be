// The information tables of UI core 2 and their cache files.
//
// Each table (ICFXClassInfo) is built once from the model configuration XML
// (by UICore::CUICore2) and kept as one cache file "<tag>.bin" in the model's
// CFGXBIN folder; the graphics driver reads the same files, so the images are
// a shared little-endian format. The cache folder is shared: LoadBinary checks
// every count against the image size and refuses an image that does not fit
// exactly (the caller then falls back to the XML).
//
// Rule keys are (function << 32) | item; rules of a function as a whole use
// the item 0xFFFF0000. A condition word holds the item in bits 0-31, the
// function in bits 32-61, bit 62 for a text condition and bit 63 when negated.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/layeredmap.h"
#include "ui/core/sharedmap.h"

namespace UICore {

using RuleKey = uint64_t;
using Condition = uint64_t;
using ConditionGroup = std::vector<Condition>;
using StringList = std::map<DWORD, std::u16string>;

constexpr DWORD kFunctionItem = 0xFFFF0000u;
constexpr Condition kConditionText = 1ull << 62;
constexpr Condition kConditionNegated = 1ull << 63;

inline RuleKey MakeRuleKey(DWORD fid, DWORD iid) { return (static_cast<uint64_t>(fid) << 32) | iid; }
inline DWORD KeyFunction(RuleKey k) { return static_cast<DWORD>(k >> 32); }
inline DWORD KeyItem(RuleKey k) { return static_cast<DWORD>(k); }
// Function part of a condition word (bits 32-62: only the negation is removed).
inline DWORD CondFunction(Condition c) { return static_cast<DWORD>((c >> 32) & 0x7FFFFFFFu); }
inline DWORD CondItem(Condition c) { return static_cast<DWORD>(c); }
inline bool CondNegated(Condition c) { return (c & kConditionNegated) != 0; }
inline bool CondIsText(Condition c) { return (c & kConditionText) != 0; }

// The model record of UI core 2 (74-byte cache image without its size).
struct ModelInfoRecord {
    WORD wLangID = 0;
    WORD wCacheCalcType = 0;
    WORD wCapabilities1 = 0;
    WORD wCapabilities2 = 0;
    WORD wPanel = 0;
    WORD wFormSupport = 0;
    WORD wSlotStatus = 0;
    WORD wPrintRatePPM = 0;
    WORD wBPP = 0;
    WORD reserved = 0;
    DWORD dwCapabilities3 = 0;
    DWORD dwCapabilities4 = 0;
    DWORD dwCapabilities5 = 0;
    DWORD dwMinCollatableMem = 0;
    WORD wMargin4mm[4] = {};
    WORD wMargin5mm[4] = {};
    DWORD dwDotCorrectInfo[3] = {};  // 300, 600, 1200 dpi
    WORD wPrtDlgTimeOutType = 0;
    DWORD dwUICapabilities1 = 0;
};

// Access to the cache files. Store mode 0 keeps images as files in the
// model's CFGXBIN folder; any other value keeps them as REG_BINARY values of
// the settings store key "SOFTWARE\ZAVRO\PRINTER\<model>".
class CDataFile {
public:
    explicit CDataFile(DWORD storeMode = 0) : storeMode_(storeMode) {}
    // The whole file, or false. Model and file names must each name one
    // folder level / file (no separators, not "." or "..").
    bool GetData(const WCHAR* model, const WCHAR* file, const WCHAR* subFolder, std::vector<BYTE>* out) const;
    // size 0: the image's own first u32. The folders below ZAVRO are made on
    // demand; the file is replaced atomically. 1 or 0.
    int OutputData(const BYTE* image, const WCHAR* model, const WCHAR* file, DWORD size,
                   const WCHAR* subFolder) const;
    // Writes exactly these bytes (an empty file for none); 1 or 0.
    int OutputBytes(const BYTE* bytes, size_t size, const WCHAR* model, const WCHAR* file,
                    const WCHAR* subFolder) const;
    // Removes a cache file (a table that has nothing to save); 1 when it is gone.
    int RemoveData(const WCHAR* model, const WCHAR* file, const WCHAR* subFolder) const;
    DWORD storeMode() const { return storeMode_; }

private:
    DWORD storeMode_;
};

// The id under which a new text goes into a string list: the preferred id
// (the list's size, or size + 1, as the callers count), or one past the
// largest id when that is taken, so a new text never replaces an older one.
DWORD NewStringId(const StringList& list, DWORD preferred);

// Raised by the tables and UI core 2; shown only when debug messages are on,
// which nothing in the package does, so it records nothing.
void Core2DebugMessage(const std::u16string& text, const std::u16string& caption);

class ICFXClassInfo {
public:
    virtual ~ICFXClassInfo() = default;                                       // 0
    virtual int Dump(const WCHAR* model, int showInMessageBox);               // 1
    // 0 for a null image or one whose counts do not fit its size (the table is
    // then left empty), else 1.
    virtual int LoadBinary(const BYTE* image, size_t size) = 0;               // 2
    // The cache image, or an empty vector when the table is empty.
    virtual std::vector<BYTE> SaveBinary() const = 0;                         // 3
    virtual const char16_t* GetTagName() const = 0;                           // 4
    virtual int IsRequired() const = 0;                                       // 5
    // The readable text of Dump.
    virtual std::string DumpText() const = 0;
    virtual void Clear() = 0;
};

class FunctionInfo : public ICFXClassInfo {
public:
    int LoadBinary(const BYTE* image, size_t size) override;
    std::vector<BYTE> SaveBinary() const override;
    const char16_t* GetTagName() const override { return u"FuncInfo"; }
    int IsRequired() const override { return 1; }
    std::string DumpText() const override;
    void Clear() override;

    int AddItemId(DWORD fid, DWORD iid);
    void AddFlags(DWORD fid, DWORD bits) { flags[fid] |= bits; }
    int GetDefaultValue(DWORD fid, DWORD* out) const;
    int GetCurrentValue(DWORD fid, DWORD* out) const;
    int IsCurrentValue(DWORD fid, DWORD value) const;
    int HasItem(DWORD fid, DWORD iid) const;
    int GetMinimum(DWORD fid, DWORD* out) const;
    int GetMaximum(DWORD fid, DWORD* out) const;
    void SetValueText(DWORD id, const std::u16string& text) { valueTexts[id] = text; }
    // A group holds when every condition holds; a condition on a function
    // without a current value makes the group's result missingValue.
    int GroupHolds(const ConditionGroup& group, int missingValue) const;

    // Shared with the copies of the table until written (see sharedmap.h).
    SharedMap<DWORD, std::vector<DWORD>> items;
    SharedMap<DWORD, DWORD> defaults;
    SharedMap<DWORD, DWORD> currents;
    SharedMap<DWORD, DWORD> flags;
    SharedMap<DWORD, DWORD> stringIds;
    SharedMap<DWORD, std::u16string> valueTexts;
    SharedMap<RuleKey, std::u16string> itemTexts;
    DWORD version = 1;
};

class FunctionInfo2 : public FunctionInfo {
public:
    const char16_t* GetTagName() const override { return u"FuncInfo2"; }
};

class AttributeInfo : public ICFXClassInfo {
public:
    using Pairs = std::vector<std::pair<std::u16string, LONG>>;
    int LoadBinary(const BYTE* image, size_t size) override;
    std::vector<BYTE> SaveBinary() const override;
    const char16_t* GetTagName() const override { return u"AttrInfo"; }
    int IsRequired() const override { return 1; }
    std::string DumpText() const override;
    void Clear() override;

    static bool IsStringValued(std::u16string_view name);
    void SetAttribute(RuleKey key, const std::u16string& name, LONG value) { attrs[key].emplace_back(name, value); }
    int SetAttributeInt(DWORD fid, DWORD iid, const std::u16string& name, LONG value);
    int GetAttributeInt(DWORD fid, DWORD iid, const std::u16string& name, LONG* out) const;
    int GetAttributeText(DWORD fid, DWORD iid, const std::u16string& name, WCHAR* buffer, int capacity) const;
    const Pairs* FindItemAttributes(RuleKey key) const;
    void RemoveItem(RuleKey key) { attrs.erase(key); }
    void Seed();

    // The items' attributes: the loaded body shared by the copies of the
    // table, the items a copy writes kept apart (see layeredmap.h).
    LayeredMap<RuleKey, Pairs> attrs;
    // Shared with the copies of the table until written (see sharedmap.h).
    SharedMap<DWORD, std::u16string> strings;
};

class AttributeInfo2 : public AttributeInfo {
public:
    const char16_t* GetTagName() const override { return u"AttrInfo2"; }
};

class HideInfo : public ICFXClassInfo {
public:
    explicit HideInfo(int hideMode) : hideMode_(hideMode) {}
    int LoadBinary(const BYTE* image, size_t size) override;
    std::vector<BYTE> SaveBinary() const override;
    const char16_t* GetTagName() const override { return hideMode_ ? u"HideInfo" : u"DisInfo"; }
    int IsRequired() const override { return 1; }
    std::string DumpText() const override;
    void Clear() override;

    void AddGroup(RuleKey key, const ConditionGroup& group) { groups[key].push_back(group); }
    const std::vector<ConditionGroup>* FindGroups(DWORD fid, DWORD iid) const;

    std::map<RuleKey, std::vector<ConditionGroup>> groups;
    StringList strings;

private:
    int hideMode_;
};

class RecommendInfo : public ICFXClassInfo {
public:
    struct Pair {
        std::vector<Condition> settings;
        std::vector<Condition> conditions;
    };
    int LoadBinary(const BYTE* image, size_t size) override;
    std::vector<BYTE> SaveBinary() const override;
    const char16_t* GetTagName() const override { return u"RecoInfo"; }
    int IsRequired() const override { return 0; }
    std::string DumpText() const override;
    void Clear() override;

    void AddPair(RuleKey key, const std::vector<Condition>& settings, const std::vector<Condition>& conditions) {
        pairs[key].push_back(Pair{settings, conditions});
    }
    void RemoveItem(RuleKey key) { pairs.erase(key); }

    std::map<RuleKey, std::vector<Pair>> pairs;
    StringList strings;
};

class ProhibitInfo : public ICFXClassInfo {
public:
    int LoadBinary(const BYTE* image, size_t size) override;
    std::vector<BYTE> SaveBinary() const override;
    const char16_t* GetTagName() const override { return u"ProhInfo"; }
    int IsRequired() const override { return 0; }
    std::string DumpText() const override;
    void Clear() override;

    // The two conditions of a pair; the one whose function comes later in the
    // priority order becomes the key.
    void AddPair(const ConditionGroup& pair, const std::vector<DWORD>& priority);
    const std::vector<Condition>* FindPartners(DWORD fid, DWORD iid) const;

    std::map<uint64_t, std::vector<Condition>> keys;
    StringList strings;
};

class PriorityInfo : public ICFXClassInfo {
public:
    int LoadBinary(const BYTE* image, size_t size) override;
    std::vector<BYTE> SaveBinary() const override;
    const char16_t* GetTagName() const override { return u"PrioInfo"; }
    int IsRequired() const override { return 0; }
    std::string DumpText() const override;
    void Clear() override { ids.clear(); }

    void Add(DWORD fid) {
        if (fid != 0) ids.push_back(fid);
    }
    std::vector<DWORD> ids;
};

class StringInfo : public ICFXClassInfo {
public:
    int LoadBinary(const BYTE* image, size_t size) override;
    std::vector<BYTE> SaveBinary() const override;
    const char16_t* GetTagName() const override { return u"StrInfo"; }
    int IsRequired() const override { return 1; }
    std::string DumpText() const override;
    void Clear() override;

    void AddString(LANGID lang, DWORD id, const std::u16string& text) { strings[lang].emplace(id, text); }
    std::map<LANGID, std::map<DWORD, std::u16string>> strings;
    std::vector<DWORD> languages;  // order of the cache image
};

class ModelInfo : public ICFXClassInfo {
public:
    int LoadBinary(const BYTE* image, size_t size) override;
    std::vector<BYTE> SaveBinary() const override;
    const char16_t* GetTagName() const override { return u"ModelInfo"; }
    int IsRequired() const override { return 1; }
    std::string DumpText() const override;
    void Clear() override { record = ModelInfoRecord{}; }

    ModelInfoRecord record;
};

}  // namespace UICore
