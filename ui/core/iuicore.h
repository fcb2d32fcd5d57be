// UICore::IUICore: the interface through which every user reaches a UI core
// (the XML UI core and UI core 2 both implement it), and the small interfaces
// it hands out to: the model-information visitor and the string source.
//
// fid is a function id, iid an item id (both 32-bit; item ids keep all 32
// bits).  Results are 1 for success or true and 0 for failure or false unless
// stated.  A fid that names no function, or an iid that the function lacks,
// gives 0.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace UICore {

class CCoreBaseInfo;
struct ModelInfoRecord;  // the cached model record of UI core 2

// Visitor of the model's root information (slot 1 of IUICore).
class IGetModelInfo {
public:
    virtual ~IGetModelInfo() = default;
    // UI core 2 hands its cached model record.
    virtual int FromRecord(const ModelInfoRecord* record) = 0;
    // The XML UI core hands the model's root information element ("i").
    virtual int FromElement(CCoreBaseInfo* rootInfo) = 0;
};

// Supplies the text of a string number (the UI resources implement it).
class IStringSource {
public:
    virtual ~IStringSource() = default;
    // Nonzero when the string was supplied.
    virtual int GetString(DWORD id, std::u16string* out) = 0;
};

class IUICore {
public:
    virtual ~IUICore() = default;                                                         // 0
    virtual int VisitRootInfo(IGetModelInfo* visitor) = 0;                                // 1
    virtual int GetFunctionIds(std::vector<DWORD>& out) = 0;                              // 2
    virtual int GetPriorityFunctionIds(std::vector<DWORD>& out) = 0;                      // 3
    virtual int GetFunctionKind(DWORD fid) = 0;                                           // 4
    virtual int GetCurrentItemId(DWORD fid, DWORD* iid) = 0;                              // 5
    virtual int GetSelectedItemId(DWORD fid, DWORD* iid) = 0;                             // 6
    // Selects with the prohibit check on.  reorder 1 moves the function to the
    // front of the priority list for this selection.  record 1 enters the
    // selected function and the functions its relations changed in the list
    // of changed functions (read with CopyChangedIds of the XML UI core).
    virtual int SelectItemById(DWORD fid, DWORD iid, int propagate, int reorder, int record = 0) = 0;  // 7
    virtual int GetItemRelations(DWORD fid, DWORD iid) = 0;                               // 8
    virtual int GetItemIds(DWORD fid, std::vector<DWORD>& out) = 0;                       // 9
    virtual int IsItemEnabled(DWORD fid, DWORD iid, int missingValue, int checkKind) = 0;  // 10
    virtual int IsItemVisible(DWORD fid, DWORD iid, int missingValue, int checkKind) = 0;  // 11
    virtual int IsFunctionEnabled(DWORD fid, int checkKind) = 0;                          // 12
    virtual int IsFunctionEnabledByRules(DWORD fid) = 0;                                  // 13
    virtual int IsFunctionVisible(DWORD fid, int checkKind) = 0;                          // 14
    virtual int AddNewItem(DWORD fid, DWORD newIid, const std::u16string& name, int userFlag,
                           int storeFlag) = 0;                                            // 15
    virtual int AddItemCopy(DWORD fid, DWORD newIid, DWORD sourceIid, const std::u16string& name,
                            int userFlag, int storeFlag) = 0;                             // 16
    virtual int InsertNewItemAt(DWORD fid, DWORD newIid, const std::u16string& name, DWORD beforeIid,
                                int userFlag, int storeFlag) = 0;                         // 17
    virtual int GetCurrentItemAttributeInt(DWORD fid, const WCHAR* name, LONG* out, int fromDefault) = 0;  // 18
    virtual int GetItemAttributeInt(DWORD fid, DWORD iid, const WCHAR* name, LONG* out) = 0;             // 19
    virtual int GetItemAttribute(DWORD fid, DWORD iid, const WCHAR* name, WCHAR* buffer, int size) = 0;  // 20
    virtual int GetCurrentItemAttribute(DWORD fid, const WCHAR* name, WCHAR* buffer, int size) = 0;      // 21
    virtual int SetItemAttributeInt(DWORD fid, DWORD iid, const WCHAR* name, LONG value) = 0;            // 22
    virtual int SetItemAttribute(DWORD fid, DWORD iid, const WCHAR* name, const WCHAR* value) = 0;       // 23
    virtual int SetCurrentItemXValue(DWORD fid, LONG value) = 0;                          // 24
    virtual int GetCurrentItemXValue(DWORD fid, LONG* out, int fromModel) = 0;            // 25
    virtual int SetCurrentItemText(DWORD fid, const WCHAR* text) = 0;                     // 26
    virtual int GetCurrentItemYString(DWORD fid, std::u16string* out, int fromModel) = 0;  // 27
    virtual int GetItemJValue(DWORD fid, DWORD iid, LONG* out) = 0;                       // 28
    virtual int SetItemJValue(DWORD fid, DWORD iid, LONG value) = 0;                      // 29
    virtual int GetItemZText(DWORD fid, DWORD iid, std::u16string* out) = 0;              // 30
    virtual int SetItemText(DWORD fid, DWORD iid, const WCHAR* text) = 0;                 // 31
    virtual int CopyItemAttributes(DWORD fid, DWORD iid, DWORD sourceFid, DWORD sourceIid) = 0;  // 32
    virtual int GetItemAttributeCount(DWORD fid, DWORD iid) = 0;                          // 33
    virtual int GetItemStrings(DWORD fid, DWORD iid, int index, std::u16string* name,
                               std::u16string* value) = 0;                                // 34
    virtual int SetStringSource(IStringSource* source) = 0;                               // 35
    virtual int GetStringById(DWORD id, std::u16string* out, LANGID language) = 0;        // 36
    virtual int GetLanguageIds(std::vector<DWORD>& out) = 0;                              // 37
    virtual int GetFunctionAttrInt(DWORD fid) = 0;                                        // 38
    virtual int GetChangeMark() = 0;                                                      // 39
    virtual int Reserved(INT_PTR a, INT_PTR b, INT_PTR c) = 0;                            // 40
};

}  // namespace UICore
