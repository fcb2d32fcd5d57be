// UICore::CUICore2: the table-driven UI core. It answers the IUICore
// questions from the information tables (cfxinfo.h), which it reads once from
// the model configuration XML at installation (LoadXml, LoadStrings,
// SaveCache) and afterwards from the cache files (LoadCache).
//
// Configuration type 21 (the full configuration) uses the full table set:
// functions, attributes, recommendations, prohibitions, priorities, disable
// and hide rules, strings, model record. Any other type uses the subset set:
// subset functions, subset attributes, hide rules, strings, model record.
//
// One thread at a time; no locks.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/xml/xml.h"
#include "ui/core/cfxinfo.h"
#include "ui/core/itemremoval.h"
#include "ui/core/iuicore.h"

namespace UICore {

class IUICore2 : public IUICore {
public:
    // path, or XML text when overlay is nonzero; subset: the function ids whose
    // data also go into the subset tables (may be null).
    virtual int LoadXml(const WCHAR* source, const std::vector<DWORD>* subset, int overlay) = 0;  // 41
    virtual int LoadStrings(const WCHAR* path) = 0;                                              // 42
    virtual int DumpTables(const WCHAR* model, int showInMessageBox) = 0;                        // 43
    virtual int SaveCache(const WCHAR* model, const WCHAR* subFolder) = 0;                       // 44
    virtual int LoadCache(HANDLE printer, const WCHAR* model, const WCHAR* valueName, DWORD configType,
                          const WCHAR* subFolder) = 0;                                           // 45
};

class CUICore2 : public IUICore2, public IItemRemoval {
public:
    CUICore2();
    ~CUICore2() override;
    CUICore2(const CUICore2&) = delete;
    CUICore2& operator=(const CUICore2&) = delete;

    // IUICore.
    int VisitRootInfo(IGetModelInfo* visitor) override;
    int GetFunctionIds(std::vector<DWORD>& out) override;
    int GetPriorityFunctionIds(std::vector<DWORD>& out) override;
    int GetFunctionKind(DWORD fid) override;
    int GetCurrentItemId(DWORD fid, DWORD* iid) override;
    int GetSelectedItemId(DWORD fid, DWORD* iid) override;
    // record is accepted for the interface; UI core 2 keeps no list of changed functions.
    int SelectItemById(DWORD fid, DWORD iid, int propagate, int reorder, int record = 0) override;
    int GetItemRelations(DWORD fid, DWORD iid) override;
    int GetItemIds(DWORD fid, std::vector<DWORD>& out) override;
    int IsItemEnabled(DWORD fid, DWORD iid, int missingValue, int checkKind) override;
    int IsItemVisible(DWORD fid, DWORD iid, int missingValue, int checkKind) override;
    int IsFunctionEnabled(DWORD fid, int checkKind) override;
    int IsFunctionEnabledByRules(DWORD fid) override;
    int IsFunctionVisible(DWORD fid, int checkKind) override;
    int AddNewItem(DWORD fid, DWORD newIid, const std::u16string& name, int userFlag, int storeFlag) override;
    int AddItemCopy(DWORD fid, DWORD newIid, DWORD sourceIid, const std::u16string& name, int userFlag,
                    int storeFlag) override;
    int InsertNewItemAt(DWORD fid, DWORD newIid, const std::u16string& name, DWORD beforeIid, int userFlag,
                        int storeFlag) override;
    int GetCurrentItemAttributeInt(DWORD fid, const WCHAR* name, LONG* out, int fromDefault) override;
    int GetItemAttributeInt(DWORD fid, DWORD iid, const WCHAR* name, LONG* out) override;
    int GetItemAttribute(DWORD fid, DWORD iid, const WCHAR* name, WCHAR* buffer, int size) override;
    int GetCurrentItemAttribute(DWORD fid, const WCHAR* name, WCHAR* buffer, int size) override;
    int SetItemAttributeInt(DWORD fid, DWORD iid, const WCHAR* name, LONG value) override;
    int SetItemAttribute(DWORD fid, DWORD iid, const WCHAR* name, const WCHAR* value) override;
    // Several attributes of one item at once, in order, each as
    // SetItemAttribute (a text) or SetItemAttributeInt (a number) sets it.
    struct ItemAttribute {
        const char16_t* name;
        const char16_t* text;  // null: the number
        LONG number;
    };
    int SetItemAttributes(DWORD fid, DWORD iid, const std::vector<ItemAttribute>& list);
    int SetCurrentItemXValue(DWORD fid, LONG value) override;
    int GetCurrentItemXValue(DWORD fid, LONG* out, int fromDefault) override;
    int SetCurrentItemText(DWORD fid, const WCHAR* text) override;
    int GetCurrentItemYString(DWORD fid, std::u16string* out, int fromDefault) override;
    int GetItemJValue(DWORD fid, DWORD iid, LONG* out) override;
    int SetItemJValue(DWORD fid, DWORD iid, LONG value) override;
    int GetItemZText(DWORD fid, DWORD iid, std::u16string* out) override;
    int SetItemText(DWORD fid, DWORD iid, const WCHAR* text) override;
    int CopyItemAttributes(DWORD fid, DWORD iid, DWORD sourceFid, DWORD sourceIid) override;
    int GetItemAttributeCount(DWORD fid, DWORD iid) override;
    int GetItemStrings(DWORD fid, DWORD iid, int index, std::u16string* name, std::u16string* value) override;
    int SetStringSource(IStringSource* source) override;
    int GetStringById(DWORD id, std::u16string* out, LANGID language) override;
    int GetLanguageIds(std::vector<DWORD>& out) override;
    int GetFunctionAttrInt(DWORD fid) override;
    int GetChangeMark() override;
    int Reserved(INT_PTR a, INT_PTR b, INT_PTR c) override;

    // IItemRemoval: an item added by AddNewItem, AddItemCopy or
    // InsertNewItemAt since the tables were read.
    int RemoveAddedItem(DWORD fid, DWORD iid) override;

    // IUICore2.
    int LoadXml(const WCHAR* source, const std::vector<DWORD>* subset, int overlay) override;
    int LoadStrings(const WCHAR* path) override;
    int DumpTables(const WCHAR* model, int showInMessageBox) override;
    int SaveCache(const WCHAR* model, const WCHAR* subFolder) override;
    int LoadCache(HANDLE printer, const WCHAR* model, const WCHAR* valueName, DWORD configType,
                  const WCHAR* subFolder) override;

    // Direct operations.
    int SelectValue(DWORD fid, DWORD value, int propagate, int noShortcut, int checkProhibit);
    int IsSelectionAllowed(DWORD fid, DWORD value);
    void ApplyRecommendations(DWORD fid, DWORD value);
    DWORD configType() const { return configType_; }

    // The tables (read access for the installation, tests and the dumps).
    FunctionInfo functions;
    RecommendInfo recommendations;
    HideInfo hideRules{1};
    HideInfo disableRules{0};
    AttributeInfo attributes;
    ProhibitInfo prohibitions;
    PriorityInfo priorities;
    StringInfo strings;
    ModelInfo model;
    FunctionInfo2 subsetFunctions;
    AttributeInfo2 subsetAttributes;
    std::vector<DWORD> neededStrings;

private:
    bool OpenDocument(const WCHAR* source);
    void CloseDocument();
    std::vector<ICFXClassInfo*> ActiveSet();
    void ReadFunctions(const std::vector<DWORD>* subset);
    void ReadItems(DWORD fid, FunctionInfo& fi, AttributeInfo& ai, bool primary);
    void ReadRule(const zv::xml::Node& rule, HideInfo& table, RuleKey key);
    void ReadRecommendation(const zv::xml::Node& rule, RuleKey key, bool* first);
    bool ReadConditionElement(const zv::xml::Node& e, StringList& list, bool allowNegation, Condition* out);
    void ReadPriorities();
    void ReadProhibitions();
    void ReadModelRecord();
    bool FullSet() const { return configType_ == 21; }
    const std::vector<ConditionGroup>* Groups(const HideInfo& table, DWORD fid, DWORD iid) const;

    CDataFile cache_{0};
    zv::xml::Document document_;
    zv::xml::Element root_;
    int comInitialised_ = 0;
    int overlay_ = 0;
    DWORD configType_ = 21;
    FunctionInfo* curFunctions_;
    AttributeInfo* curAttributes_;
    IStringSource* stringSource_ = nullptr;
    // The items added since the tables were read (only these are removable).
    std::set<RuleKey> added_;
};

}  // namespace UICore
