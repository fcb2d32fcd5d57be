// UICore::CCoreStampPage: the UI core's side of the stamp lists.  The stamp
// dialogs are ordinary settings controls bound to UI functions; the page
// knows which function edits which stamp attribute of which manager (the
// function map), converts between item ids and attribute values, lists the
// stamps as the items of the stamp-selection functions (210 and 211), and
// carries a stamp from the managers into the UI core and back.  The UI core
// tells it of every selection (CUICore::SetStampPage).
#pragma once

#include <map>
#include <set>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/coreelements.h"
#include "ui/core/errortrap.h"
#include "ui/core/uicore.h"
#include "ui/ddi/iuiresource.h"
#include "ui/stamp/stampdata.h"
#include "ui/stamp/stampmanager.h"

namespace UICore {

// Attribute id -> value, applied in ascending attribute order.
using StampAttributeSet = std::map<int, Stamp::CStampDataValue>;

class ICoreStamp : public IFunctionChangeSink {
public:
    // Keeps the core, the stamp source and the two managers (a null core
    // fails); registers the page as the core's stamp page when both managers
    // are given.
    virtual int Initialize(CUICore* core, IUIResource* source, Stamp::CStampManager* watermarks,
                           Stamp::CStampManager* securityTexts) = 0;
    // The items of a stamp-selection function from its manager's list: 0 and
    // 768 (hidden), the built-in stamps, the user stamps ("k" = "l").  The
    // caller owns the items.
    virtual int BuildStampItems(DWORD fid, std::vector<CCoreItemInfo*>& items) = 0;
    virtual int AddStamp(DWORD fid, CCoreBaseInfo* item, int save) = 0;
    virtual int DeleteStamp(DWORD fid, CCoreBaseInfo* item) = 0;
    // Items for the unedited value of a function (the copy belongs to the
    // caller; without the copy flag the core's own item).
    virtual CCoreBaseInfo* GetOriginalItem(DWORD fid) = 0;
    virtual CCoreBaseInfo* GetOriginalItemCopy(DWORD fid, int selectionFlag) = 0;
    virtual int BackupStamp(DWORD fid, CCoreBaseInfo* item, int save) = 0;
    virtual int ReloadStamps(int manager) = 0;
    virtual int SaveStamps(int manager) = 0;
    virtual int SelectValue(const Stamp::CStampDataValue& value, DWORD fid, Stamp::IStampData* source) = 0;
    virtual int ApplyItemToStamp(Stamp::IStampData* target, DWORD fid, CCoreBaseInfo* item) = 0;
    virtual int ShowStampInUI(Stamp::IStampData* source, int manager, const std::set<int>* filter) = 0;
    virtual int ApplyUIToStamp(Stamp::IStampData* target, int modelDefault, int manager) = 0;
    virtual int BuildRecord(BYTE* record, int manager) = 0;
};

class CCoreStampCommon : public ICoreStamp, public CErrorTrap {
public:
    static constexpr int kMapSize = 41;

    int Initialize(CUICore* core, IUIResource* source, Stamp::CStampManager* watermarks,
                   Stamp::CStampManager* securityTexts) override;
    int BuildStampItems(DWORD fid, std::vector<CCoreItemInfo*>& items) override;
    int OnFunctionChanged(DWORD fid, CCoreBaseInfo* item) override;
    int AddStamp(DWORD fid, CCoreBaseInfo* item, int save) override;
    int DeleteStamp(DWORD fid, CCoreBaseInfo* item) override;
    CCoreBaseInfo* GetOriginalItem(DWORD fid) override;
    CCoreBaseInfo* GetOriginalItemCopy(DWORD fid, int selectionFlag) override;
    int BackupStamp(DWORD fid, CCoreBaseInfo* item, int save) override;
    int ReloadStamps(int manager) override;
    int SaveStamps(int manager) override;
    int SelectValue(const Stamp::CStampDataValue& value, DWORD fid, Stamp::IStampData* source) override;
    int ApplyItemToStamp(Stamp::IStampData* target, DWORD fid, CCoreBaseInfo* item) override;
    int ShowStampInUI(Stamp::IStampData* source, int manager, const std::set<int>* filter) override;
    int ApplyUIToStamp(Stamp::IStampData* target, int modelDefault, int manager) override;
    int BuildRecord(BYTE* record, int manager) override;

    // stampId -1: the manager's current stamp; selectionFlag -1: the stamp
    // the UI has selected.
    virtual CCoreBaseInfo* MakeOriginalItem(DWORD fid, int selectionFlag, int stampId, int copy);
    virtual int BuildFunctionMap() = 0;
    virtual int GetSelectedStampId(int* id, int manager) = 0;
    virtual int PrepareStampItem(CCoreBaseInfo* item) = 0;
    // Toward the stamp when set is given (which may gain attributes), else
    // toward the UI.
    virtual int ConvertValue(DWORD fid, int attribute, Stamp::CStampDataValue& value, Stamp::IStampData* stamp,
                             StampAttributeSet* set) = 0;
    virtual int CheckAttributes(DWORD fid, int attribute, StampAttributeSet& set, CCoreBaseInfo* item) = 0;
    virtual int BeginUpdate(int) { return 1; }
    virtual int SkipFunction(int* skip, DWORD, Stamp::IStampData*, int) {
        *skip = 0;
        return 1;
    }
    virtual int EndUpdate(int) { return 1; }

    // The map: function and attribute by map index (0: none, -1: none).
    DWORD MapFunction(int index) const { return functions_[index]; }
    int MapAttribute(int index) const { return attributes_[index]; }
    bool Updating() const { return updating_; }

protected:
    int EnsureFunctionMap();
    int IndexOf(DWORD fid) const;
    int ManagerIndexOf(DWORD fid) const { return securityFunctions_.count(fid) ? 1 : 0; }
    Stamp::CStampManager* Manager(int index) const { return index == 0 ? watermarks_ : securityTexts_; }
    int ItemToAttributes(DWORD fid, CCoreBaseInfo* item, Stamp::IStampData* stamp, StampAttributeSet& set);
    Stamp::CStampDataValue ReadFunctionValue(DWORD fid, CCoreBaseInfo* item);
    CCoreBaseInfo* MakeItemForValue(const Stamp::CStampDataValue& value, DWORD fid, int copy,
                                    Stamp::IStampData* source);
    bool HasFunction(DWORD fid);

    DWORD functions_[kMapSize] = {};
    int attributes_[kMapSize] = {};
    std::set<DWORD> securityFunctions_;
    bool mapBuilt_ = false;
    CUICore* core_ = nullptr;
    IUIResource* source_ = nullptr;
    bool updating_ = false;
    Stamp::CStampManager* watermarks_ = nullptr;
    Stamp::CStampManager* securityTexts_ = nullptr;
};

class CCoreStampPage : public CCoreStampCommon {
public:
    ~CCoreStampPage() override;
    int BuildFunctionMap() override;
    int GetSelectedStampId(int* id, int manager) override;
    int PrepareStampItem(CCoreBaseInfo* item) override;
    int ConvertValue(DWORD fid, int attribute, Stamp::CStampDataValue& value, Stamp::IStampData* stamp,
                     StampAttributeSet* set) override;
    int CheckAttributes(DWORD, int, StampAttributeSet&, CCoreBaseInfo*) override { return 1; }
    int SkipFunction(int* skip, DWORD fid, Stamp::IStampData* stamp, int direction) override;
};

}  // namespace UICore
