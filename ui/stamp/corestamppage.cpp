// UICore::CCoreStampPage.
#include "ui/stamp/corestamppage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "common/stamp_record.h"
#include "ui/core/modelinfo.h"
#include "ui/settings/stamprecord.h"

namespace UICore {

using Stamp::CStampDataValue;
using Stamp::IStampData;

namespace {

// The fixed rows of the function map: index, function, attribute, and
// whether the function belongs to the security-text manager.
struct Row {
    int index;
    DWORD fid;
    int attribute;
    bool securityText;
};
// The index is a slot in functions_ and attributes_. Slots 2 and 3 must stay 210 and 211, because
// GetSelectedStampId picks them by number. The order matters too: ApplyUIToStamp writes slot by
// slot, so the layout from slot 4 is already in the stamp when slots 7 and 8 choose between the
// two texts.
constexpr Row kRows[] = {
    {2, 210, 1, false},   {3, 211, 1, true},    {4, 212, 12, false},  {5, 227, 12, true},   {6, 813, 9, false},
    {7, 603, 5, false},   {8, 620, 5, false},   {9, 614, 5, true},    {10, 607, 6, false},  {11, 213, 22, false},
    {12, 811, 22, true},  {13, 403, 18, false}, {14, 424, 19, true},  {15, 821, 43, true},  {16, 404, 17, false},
    {17, 422, 17, true},  {18, 401, 14, false}, {19, 402, 15, false}, {20, 420, 28, false}, {21, 421, 28, true},
    {22, 529, 33, false}, {23, 531, 33, true},  {24, 229, 35, true},  {25, 823, 41, true},  {26, 617, 21, false},
    {27, 618, 21, true},  {36, 405, 20, false}, {37, 423, 20, true},  {38, 814, 39, false}, {39, 223, 39, true},
    {40, 510, 40, false},
};
// Rows 28-32 and 33-35: the functions named by "g" of items 0-4 of 901 and
// 0-2 of 905, for the style bits.
constexpr DWORD kWatermarkStyles = 901, kSecurityTextStyles = 905;
// Item i of a style function takes slot first + i and attribute 23 + i. Item 2 of 901 lands in
// slot 30 and item 2 of 905 in slot 35, both with attribute 25.
constexpr int kFirstWatermarkStyleRow = 28, kFirstSecurityTextStyleRow = 33;

// Pairs item id : attribute value.
struct Pair {
    LONG item;
    int32_t value;
};

// Maps a UI item id to the stamp's value, with the fallback for an id that the table lacks. ToUI
// below is the reverse.
int32_t ToStamp(const Pair* pairs, size_t n, LONG item, int32_t fallback) {
    for (size_t i = 0; i < n; ++i)
        if (pairs[i].item == item) return pairs[i].value;
    return fallback;
}

LONG ToUI(const Pair* pairs, size_t n, int32_t value, LONG fallback) {
    for (size_t i = 0; i < n; ++i)
        if (pairs[i].value == value) return pairs[i].item;
    return fallback;
}

constexpr Pair kWatermarkColours[] = {{0, 0x000000}, {1, 0xFF0000}, {2, 0x00FF00}, {3, 0xFFFF00},
                                      {4, 0x0000FF}, {5, 0xFF00FF}, {6, 0x00FFFF}};
// The same item number means different colours for the two managers: item 1 is 0xFF0000 for a
// watermark and 0x0000FF here. The table must therefore be chosen by manager.
constexpr Pair kSecurityTextColours[] = {{1, 0x0000FF}, {2, 0xFF0000}, {3, 0x000000}};
constexpr Pair kOnOff[] = {{1, 1}, {2, 0}};
constexpr Pair kWatermarkOption[] = {{1, 1}, {2, 2}};
constexpr Pair kSecurityTextOption[] = {{0, 1}, {1, 2}, {2, 3}};
constexpr Pair kTileSizes[] = {{1, 1}, {2, 2}, {3, 3}};

// Rounds a / b to the nearest integer, halves away from zero.
int32_t DivideRounded(int32_t a, int32_t b) {
    // The sign is handled apart so that both directions round alike: 455 / 10 gives 46 and -455 /
    // 10 gives -46, where a plain floor(q + 0.5) would give -45.
    const double q = double(a) / b;
    return int32_t(q < 0 ? -std::floor(-q + 0.5) : std::floor(q + 0.5));
}

// The names of the UI resources as the print settings' builder reads them.
class SourceStrings : public IStringSource {
public:
    explicit SourceStrings(IUIResource* source) : source_(source) {}
    int GetString(DWORD id, std::u16string* out) override {
        return source_ != nullptr ? source_->GetString(id, out) : 0;
    }

private:
    IUIResource* source_;
};

}  // namespace

// ---- CCoreStampCommon --------------------------------------------------------------

int CCoreStampCommon::Initialize(CUICore* core, IUIResource* source, Stamp::CStampManager* watermarks,
                                 Stamp::CStampManager* securityTexts) {
    // Only the core is required. The page registers itself with the core only when both managers
    // are present.
    if (core == nullptr) return 0;
    core_ = core;
    source_ = source;
    watermarks_ = watermarks;
    securityTexts_ = securityTexts;
    if (watermarks != nullptr && securityTexts != nullptr) core->SetStampPage(this);
    return 1;
}

int CCoreStampCommon::EnsureFunctionMap() {
    if (mapBuilt_) return 1;
    // Set before building, so that a call arriving here while the map is being built returns at
    // once. A failed build clears it again, and the next call retries.
    mapBuilt_ = true;
    if (!BuildFunctionMap()) {
        mapBuilt_ = false;
        return 0;
    }
    return 1;
}

int CCoreStampCommon::IndexOf(DWORD fid) const {
    // 0 marks an unused slot in functions_, so without this test a search for 0 would find the
    // first empty slot.
    if (fid == 0) return -1;
    for (int i = 0; i < kMapSize; ++i)
        if (functions_[i] == fid) return i;
    return -1;
}

bool CCoreStampCommon::HasFunction(DWORD fid) { return core_ != nullptr && core_->FindFunction(fid) != nullptr; }

// The function's kind decides what counts as its value: the item id for 0 and 1, the x number for
// 2, the y text for 4. Other kinds, or no item at all, give an empty value. A null item stands for
// the current one.
CStampDataValue CCoreStampCommon::ReadFunctionValue(DWORD fid, CCoreBaseInfo* item) {
    if (core_ == nullptr) return {};
    if (item == nullptr) item = core_->GetCurrentItem(fid);
    if (item == nullptr) return {};
    switch (core_->GetFunctionKind(fid)) {
        case 0:
        case 1: {
            LONG id = 0;
            if (!item->GetId(&id)) return {};
            return CStampDataValue(int32_t(id));
        }
        case 2: {
            LONG x = 0;
            if (!item->GetXValue(&x)) return {};
            return CStampDataValue(int32_t(x));
        }
        case 4: {
            std::u16string y;
            item->GetYString(&y);
            return CStampDataValue(y);
        }
        default: return {};
    }
}

// Collects what one UI item means for a stamp without writing to the stamp, which serves only as
// context for the conversion. Besides the function's own attribute, ConvertValue may add others to
// the set, as it does for the layout.
int CCoreStampCommon::ItemToAttributes(DWORD fid, CCoreBaseInfo* item, IStampData* stamp, StampAttributeSet& set) {
    const int index = IndexOf(fid);
    if (index < 0) return 0;
    const int attribute = attributes_[index];
    CStampDataValue value = ReadFunctionValue(fid, item);
    if (value.IsEmpty()) return 0;
    if (!ConvertValue(fid, attribute, value, stamp, &set)) return 0;
    // Stored after the conversion, which changes value in place: for 405, an item value of 12 is
    // stored as 120.
    set[attribute] = value;
    // Choosing a stamp also brings its name (0), string id (4) and bitmap (7), which come from the
    // same item.
    if (attribute == 1) {
        if (item == nullptr) item = core_->GetCurrentItem(fid);
        std::u16string name;
        LONG j = 0, bitmap = 0;
        if (item != nullptr) {
            item->GetZText(&name);
            item->GetAttributeInt(nullptr, u"j", &j);
            item->GetAttributeInt(nullptr, u"ar", &bitmap);
        }
        set[0] = CStampDataValue(name);
        set[4] = CStampDataValue(int32_t(j));
        set[7] = CStampDataValue(int32_t(bitmap));
    }
    return CheckAttributes(fid, attribute, set, item);
}

// The whole set is collected before the first write, so a failed conversion leaves the target
// untouched. A refused SetValue stops the loop, but the attributes written before it stay.
int CCoreStampCommon::ApplyItemToStamp(IStampData* target, DWORD fid, CCoreBaseInfo* item) {
    if (target == nullptr || !EnsureFunctionMap()) return 0;
    StampAttributeSet set;
    if (!ItemToAttributes(fid, item, target, set)) return 0;
    for (const auto& [attribute, value] : set)
        if (!target->SetValue(value, attribute)) return 0;
    return 1;
}

// The reverse of ItemToAttributes: finds the item that shows a stamp value. With copy set, the
// caller owns the returned item and must delete it. Without it, the result is the core's own item,
// altered in place, and must not be deleted.
CCoreBaseInfo* CCoreStampCommon::MakeItemForValue(const CStampDataValue& given, DWORD fid, int copy,
                                                   IStampData* source) {
    const int index = IndexOf(fid);
    if (index < 0 || core_ == nullptr) return nullptr;
    const int attribute = attributes_[index];
    CStampDataValue value = given;
    // The null set tells ConvertValue to go from stamp to UI.
    if (!ConvertValue(fid, attribute, value, source, nullptr)) return nullptr;
    const int kind = core_->GetFunctionKind(fid);
    CCoreItemInfo* item = nullptr;
    if (kind == 0 || kind == 1) {
        // A list function may hold its value as text, which is matched against the items' z text.
        // No match is a failure here, whereas an unknown number falls back to the current item
        // below.
        if (value.GetKind() == CStampDataValue::kString) {
            std::vector<CCoreItemInfo*> items;
            core_->GetItems(fid, items);
            for (CCoreItemInfo* candidate : items) {
                std::u16string z;
                if (candidate->GetZText(&z) && z == value.StringValue()) {
                    item = candidate;
                    break;
                }
            }
            if (item == nullptr) return nullptr;
        } else {
            item = core_->FindItem(fid, DWORD(value.IntValue()));
        }
    } else {
        // Functions that carry a number or text of their own have no item per value, so item 0
        // serves as the carrier and the value is written into it further down.
        item = core_->FindItem(fid, 0);
    }
    if (item == nullptr) item = core_->GetCurrentItem(fid);
    if (item == nullptr) return nullptr;
    CCoreBaseInfo* out = item;
    std::unique_ptr<CCoreItemInfo> made;
    if (copy) {
        made = std::make_unique<CCoreItemInfo>();
        if (!made->CopyFrom(item)) return nullptr;
        out = made.get();
    }
    if (attribute == 1 && source != nullptr) {
        // The name goes only into a copy, so the core's own item keeps its z text. The string id
        // is written to either one, unless it is 0.
        if (copy) out->SetText(u"z", source->GetValue(0).StringValue().c_str());
        const int32_t j = source->GetValue(4).IntValue();
        if (j != 0) out->SetAttributeInt(nullptr, u"j", j);
    }
    if (kind == 2) out->SetXValue(value.IntValue());
    if (kind == 4) out->SetText(u"y", value.StringValue().c_str());
    // Hands the copy to the caller. Without a copy, made is empty and this does nothing.
    made.release();
    return out;
}

int CCoreStampCommon::SelectValue(const CStampDataValue& value, DWORD fid, IStampData* source) {
    if (!EnsureFunctionMap() || core_ == nullptr) return 0;
    const int index = IndexOf(fid);
    if (index < 0) return 0;
    if (source == nullptr) source = Manager(ManagerIndexOf(fid));
    CCoreBaseInfo* item = MakeItemForValue(value, fid, 0, source);
    if (item == nullptr) return 0;
    return core_->SelectItem(fid, item, nullptr, 1, 0, 1, 0) == 1 ? 1 : 0;
}

// Selects the UI items that match a stamp, for the functions of one manager that the model has.
// The filter holds attribute numbers, not function ids, and a null filter lets all of them
// through.
int CCoreStampCommon::ShowStampInUI(IStampData* source, int manager, const std::set<int>* filter) {
    if (source == nullptr || !EnsureFunctionMap() || core_ == nullptr) return 0;
    BeginUpdate(1);
    for (int i = 0; i < kMapSize; ++i) {
        const DWORD fid = functions_[i];
        if (fid == 0 || !HasFunction(fid) || ManagerIndexOf(fid) != manager) continue;
        int skip = 0;
        SkipFunction(&skip, fid, source, 1);
        if (skip) continue;
        if (filter != nullptr && !filter->count(attributes_[i])) continue;
        SelectValue(source->GetValue(attributes_[i]), fid, source);  // a refused selection is let be
    }
    EndUpdate(1);
    return 1;
}

// Reads the UI into a stamp, slot by slot. Each item is written straight to the target, so later
// slots see what earlier ones set. The first failure ends the loop, but EndUpdate still runs to
// match BeginUpdate.
int CCoreStampCommon::ApplyUIToStamp(IStampData* target, int modelDefault, int manager) {
    if (target == nullptr || !EnsureFunctionMap() || core_ == nullptr) return 0;
    BeginUpdate(0);
    int ok = 1;
    for (int i = 0; i < kMapSize && ok; ++i) {
        const DWORD fid = functions_[i];
        if (fid == 0 || !HasFunction(fid) || ManagerIndexOf(fid) != manager) continue;
        int skip = 0;
        SkipFunction(&skip, fid, target, 0);
        if (skip) continue;
        // The model default: the item as the model configuration defines it,
        // else the function's selected item.
        std::unique_ptr<CCoreItemInfo> model;
        CCoreBaseInfo* item = nullptr;
        if (modelDefault) {
            CModelInfo* info = core_->ModelInformation();
            if (info != nullptr && info->BaseHandler() != nullptr) model.reset(info->BaseHandler()->LoadDefaultItemInfo(fid));
            item = model ? model.get() : core_->GetSelectedItem(fid);
        } else {
            item = core_->GetCurrentItem(fid);
        }
        // A function without an item is passed over and leaves its attribute as it was. Only a
        // failed write counts as an error.
        if (item != nullptr && !ApplyItemToStamp(target, fid, item)) ok = 0;
    }
    EndUpdate(0);
    return ok;
}

int CCoreStampCommon::BuildRecord(BYTE* record, int manager) {
    if (record == nullptr || core_ == nullptr) return 0;
    SourceStrings strings(source_);
    // The manager number is also the record number: 0 for watermarks, 1 for security texts. The
    // first 0 after the record leaves the colour choice in 591 alone, whereas OnFunctionChanged
    // passes 1 there and lets the builder select it. The record must have room for
    // StampRecord::kSize bytes.
    return BuildStampRecordFromUICore(core_, &strings, manager, record, 0, 0);
}

int CCoreStampCommon::OnFunctionChanged(DWORD fid, CCoreBaseInfo* item) {
    // While the page itself is selecting items, changes are ignored. Otherwise a half-shown stamp
    // would be read back from the UI over the one being shown.
    if (updating_) return 1;
    if (!EnsureFunctionMap() || IndexOf(fid) < 0) return 0;
    const int manager = ManagerIndexOf(fid);
    Stamp::CStampManager* m = Manager(manager);
    if (m == nullptr) return 0;
    // A new placement is applied to the stamp by itself, and then the position it results in
    // (attributes 14 and 15, functions 401 and 402) is shown again in the UI.
    if (fid == 212) {
        if (!ApplyItemToStamp(m, fid, item)) return 0;
        const std::set<int> positions = {14, 15};
        updating_ = true;
        const int ok = ShowStampInUI(m, manager, &positions);
        updating_ = false;
        return ok;
    }
    BYTE record[StampRecord::kSize];
    SourceStrings strings(source_);
    // For other functions the whole record is rebuilt from the core and replaces the manager's.
    // The item argument is not used here, so the core must already hold the new selection when
    // this is called.
    if (!BuildStampRecordFromUICore(core_, &strings, manager, record, 1, 0)) return 0;
    return m->SetRecord(record);
}

// Replaces the caller's list with fresh items that the caller owns. The old ones are deleted
// first, even if the call then fails. Only functions with attribute 1, that is 210 and 211, have
// such a list.
int CCoreStampCommon::BuildStampItems(DWORD fid, std::vector<CCoreItemInfo*>& items) {
    for (CCoreItemInfo* i : items) delete i;
    items.clear();
    if (!EnsureFunctionMap() || core_ == nullptr) return 0;
    const int index = IndexOf(fid);
    if (index < 0 || attributes_[index] != 1) return 0;
    Stamp::CStampManager* m = Manager(ManagerIndexOf(fid));
    if (m == nullptr) return 0;
    LONG current = -1;
    if (CCoreItemInfo* selected = core_->GetSelectedItem(fid)) selected->GetId(&current);
    // Empties the list on failure, so the caller never receives part of one.
    auto fail = [&]() {
        for (CCoreItemInfo* i : items) delete i;
        items.clear();
        return 0;
    };
    for (int cls = 1; cls <= 3; ++cls) {
        std::vector<int> ids;
        if (!m->ListIds(ids, cls)) return fail();
        for (size_t p = 0; p < ids.size(); ++p) {
            auto item = std::make_unique<CCoreItemInfo>();
            item->SetTagName(u"E");
            item->SetAttributeInt(nullptr, u"a", ids[p]);
            DWORD bitmap = 0, stringId = 0;
            std::u16string name;
            // Class 3 stamps are looked up by id and carry their own name, with string id 0. The
            // other classes are looked up by position in the list and are named through a string
            // id.
            if (cls == 3) {
                if (!m->GetStampInfo(&bitmap, &stringId, &name, ids[p], -1, cls)) return fail();
                item->SetText(u"z", name.c_str());
                item->SetAttribute(nullptr, u"k", kYes);
                item->SetAttributeInt(nullptr, u"j", 0);
            } else {
                if (ids[p] == current) item->SetAttribute(nullptr, u"A", kYes);
                if (!m->GetStampInfo(&bitmap, &stringId, nullptr, -1, int(p), cls)) return fail();
                item->SetAttributeInt(nullptr, u"j", LONG(stringId));
                if (cls == 2) item->SetAttributeInt(nullptr, u"ar", LONG(bitmap));
            }
            // Comes after the id has been set, because PrepareStampItem decides by the item's id.
            PrepareStampItem(item.get());
            items.push_back(item.release());
        }
    }
    return 1;
}

int CCoreStampCommon::AddStamp(DWORD fid, CCoreBaseInfo* item, int save) {
    if (item == nullptr || !EnsureFunctionMap() || IndexOf(fid) < 0) return 0;
    const int manager = ManagerIndexOf(fid);
    Stamp::CStampManager* m = Manager(manager);
    if (m == nullptr) return 0;
    std::u16string name;
    item->GetZText(&name);
    if (!m->AddCurrentAs(name)) return 0;
    updating_ = true;
    // The new stamp's values are shown under the updating_ guard, so the selections made here do
    // not come back as user changes.
    ShowStampInUI(m, manager, nullptr);
    updating_ = false;
    return save ? m->SaveStores() : 1;
}

int CCoreStampCommon::DeleteStamp(DWORD fid, CCoreBaseInfo* item) {
    if (item == nullptr || !EnsureFunctionMap() || IndexOf(fid) < 0) return 0;
    Stamp::CStampManager* m = Manager(ManagerIndexOf(fid));
    LONG id = 0;
    if (m == nullptr || !item->GetId(&id)) return 0;
    return m->DeleteUserStamp(int(id));
}

int CCoreStampCommon::BackupStamp(DWORD fid, CCoreBaseInfo* item, int save) {
    if (!EnsureFunctionMap() || IndexOf(fid) < 0) return 0;
    Stamp::CStampManager* m = Manager(ManagerIndexOf(fid));
    if (m == nullptr) return 0;
    LONG id = -1;
    // Without an item the id stays -1 and is passed on to the manager. An item whose id cannot be
    // read is an error.
    if (item != nullptr && !item->GetId(&id)) return 0;
    if (!m->BackupUserStamp(int(id))) return 0;
    return save ? m->SaveStores() : 1;
}

int CCoreStampCommon::ReloadStamps(int manager) {
    if (!EnsureFunctionMap()) return 0;
    Stamp::CStampManager* m = Manager(manager);
    if (m == nullptr || !m->EnsureList(1)) return 0;
    return m->LoadStores();
}

int CCoreStampCommon::SaveStamps(int manager) {
    if (!EnsureFunctionMap()) return 0;
    Stamp::CStampManager* m = Manager(manager);
    // The current stamp must be committed before the stores are written, or its latest changes
    // would be missing from them. If the commit fails, nothing is written.
    if (m == nullptr || !m->CommitCurrent()) return 0;
    return m->SaveStores();
}

// The result is the core's own item with the original value put into it, so the caller must not
// delete it. GetOriginalItemCopy returns one that the caller owns.
CCoreBaseInfo* CCoreStampCommon::GetOriginalItem(DWORD fid) { return MakeOriginalItem(fid, 0, -1, 0); }

CCoreBaseInfo* CCoreStampCommon::GetOriginalItemCopy(DWORD fid, int selectionFlag) {
    return MakeOriginalItem(fid, selectionFlag, -1, 1);
}

CCoreBaseInfo* CCoreStampCommon::MakeOriginalItem(DWORD fid, int selectionFlag, int stampId, int copy) {
    if (!EnsureFunctionMap()) return nullptr;
    const int index = IndexOf(fid);
    // The stamp choice itself (attribute 1) has no original to go back to, since it is what names
    // the stamp.
    if (index < 0 || attributes_[index] == 1) return nullptr;
    const int attribute = attributes_[index];
    const int manager = ManagerIndexOf(fid);
    Stamp::CStampManager* m = Manager(manager);
    if (m == nullptr) return nullptr;
    int id = stampId;
    // A flag of -1 means the stamp selected in the core. Otherwise the given id counts, and an id
    // of -1 stands for the manager's current stamp.
    if (selectionFlag == -1) {
        if (!GetSelectedStampId(&id, manager)) return nullptr;
    } else if (stampId == -1) {
        id = m->GetValue(1).IntValue();
    }
    // Attributes 5, 6 and 9 of the current stamp come from the original record only if a backup
    // exists. Without one, 603 (attribute 5) yields the manager's current text, while 404
    // (attribute 17) still yields the original value.
    const bool original = selectionFlag == -1 || stampId != -1 || m->HasBackup(id) ||
                          (attribute != 5 && attribute != 6 && attribute != 9);
    if (!original) return MakeItemForValue(m->GetValue(attribute), fid, copy, m);
    Stamp::COwnedStamp record;
    if (!m->GetOriginalRecord(record.data(), id)) return nullptr;
    return MakeItemForValue(record.GetValue(attribute), fid, copy, &record);
}

// ---- CCoreStampPage ---------------------------------------------------------------

CCoreStampPage::~CCoreStampPage() {
    // Unregisters only if the core still points to this page, so another page registered since
    // then stays in place. The core must outlive the page.
    if (core_ != nullptr && core_->StampPage() == this) core_->SetStampPage(nullptr);
}

// Fills the slots from the fixed rows, then the style slots from the model's own items. A style
// function that the model lacks leaves its slots at function 0, which the loops over the map skip.
int CCoreStampPage::BuildFunctionMap() {
    std::fill(std::begin(functions_), std::end(functions_), 0);
    std::fill(std::begin(attributes_), std::end(attributes_), -1);
    securityFunctions_.clear();
    for (const Row& r : kRows) {
        functions_[r.index] = r.fid;
        attributes_[r.index] = r.attribute;
        if (r.securityText) securityFunctions_.insert(r.fid);
    }
    struct Styles {
        DWORD fid;
        int firstRow;
        LONG items;
        bool securityText;
    };
    for (const Styles s : {Styles{kWatermarkStyles, kFirstWatermarkStyleRow, 5, false},
                           Styles{kSecurityTextStyles, kFirstSecurityTextStyleRow, 3, true}}) {
        for (LONG i = 0; i < s.items; ++i) attributes_[s.firstRow + i] = 23 + i;
        if (core_ == nullptr || core_->FindFunction(s.fid) == nullptr) continue;
        std::vector<CCoreItemInfo*> items;
        core_->GetItems(s.fid, items);
        for (CCoreItemInfo* item : items) {
            LONG id = 0, g = 0;
            if (!item->GetId(&id)) return 0;
            // Items beyond the reserved slots are passed over. Item 5 of 901 would otherwise land
            // in slot 33, the first one of 905.
            if (id < 0 || id >= s.items) continue;
            if (!item->GetAttributeInt(nullptr, u"g", &g)) return 0;
            functions_[s.firstRow + id] = DWORD(g);
            if (s.securityText) securityFunctions_.insert(DWORD(g));
        }
    }
    return 1;
}

int CCoreStampPage::GetSelectedStampId(int* id, int manager) {
    if (id == nullptr || core_ == nullptr) return 0;
    DWORD iid = 0;
    if (!core_->GetSelectedItemId(functions_[manager == 0 ? 2 : 3], &iid)) return 0;
    *id = int(int32_t(iid));
    return 1;
}

// Sets "h" to no for the custom stamp and to yes for the others.
int CCoreStampPage::PrepareStampItem(CCoreBaseInfo* item) {
    LONG id = 0;
    if (item == nullptr) return 0;
    item->GetId(&id);
    return item->SetAttribute(nullptr, u"h", id == Stamp::kCustomStamp ? kNo : kYes);
}

int CCoreStampPage::SkipFunction(int* skip, DWORD fid, IStampData* stamp, int direction) {
    *skip = 0;
    if (direction == 0 && stamp != nullptr) {
        // 603 and 620 both feed attribute 5. A pattern layout takes its text from 620 and other
        // layouts take it from 603. If neither were skipped, 620 in the later slot would overwrite
        // the text of 603. When a stamp is shown in the UI, both are filled.
        const bool pattern = Stamp::IsPatternLayout(*stamp);
        if ((fid == 620 && !pattern) || (fid == 603 && pattern)) *skip = 1;
    }
    return 1;
}

// Converts value in place, towards the stamp when a set is given and towards the UI when it is
// null. Attributes without a case pass through unchanged.
int CCoreStampPage::ConvertValue(DWORD fid, int attribute, CStampDataValue& value, IStampData* stamp,
                                 StampAttributeSet* set) {
    const bool toStamp = set != nullptr;
    const int manager = ManagerIndexOf(fid);
    const int32_t v = value.IntValue();
// Expands to two statements ending in a return, so a use under an if needs braces, and no break is
// needed after it.
#define ZV_PAIRS(table, uiDefault, stampDefault)                                                             \
    value = CStampDataValue(toStamp ? ToStamp(table, std::size(table), v, stampDefault)                     \
                                    : int32_t(ToUI(table, std::size(table), v, uiDefault)));                \
    return 1
    switch (attribute) {
        case 9: {
            // UI item 1 means kind 2 for a class 2 stamp and kind 3 for any other. Item 2 means
            // kind 4 for both.
            const int k = stamp != nullptr && Stamp::StampListClass(*stamp) == 2 ? 2 : 3;
            const Pair pairs[] = {{1, k}, {2, 4}};
            ZV_PAIRS(pairs, 1, k);
        }
        case 12: {
            if (stamp == nullptr) return 0;
            if (!toStamp) {
                // A pattern layout shows as item 0 for watermarks. For security texts it shows as
                // item 2 if attribute 10 is 3, and as item 1 otherwise. Other layouts show their
                // preset from 2 to 10, with 2 for anything outside that range.
                if (Stamp::IsPatternLayout(*stamp)) {
                    value = CStampDataValue(manager == 0 ? 0 : stamp->GetValue(10).IntValue() == 3 ? 2 : 1);
                } else {
                    const int preset = stamp->GetValue(12).IntValue();
                    value = CStampDataValue(preset >= 2 && preset <= 10 ? preset : 2);
                }
                return 1;
            }
            (*set)[38] = CStampDataValue(1);
            if (manager == 1) {
                (*set)[37] = CStampDataValue(Stamp::kSecurityText);
                (*set)[40] = CStampDataValue(0);
            } else {
                (*set)[37] = CStampDataValue(Stamp::kWatermark);
            }
            // A layout of 0 here means an ordinary placement. For 212, item 0 gives layout 2 with
            // preset 2 and attribute 16 at 3, whereas item 5 gives layout 1 with preset 5 and
            // attribute 16 at 1.
            const int layout = manager == 0 ? (v == 0 ? 2 : 0) : (v == 1 ? 2 : v == 2 ? 3 : 0);
            if (layout != 0) {
                value = CStampDataValue(2);
                (*set)[10] = CStampDataValue(layout);
                (*set)[16] = CStampDataValue(3);
                (*set)[9] = CStampDataValue(Stamp::StampListClass(*stamp) == 2 ? 2 : 3);
            } else {
                (*set)[10] = CStampDataValue(1);
                (*set)[16] = CStampDataValue(1);
                value = CStampDataValue(v >= 2 && v <= 10 ? v : 2);
            }
            return 1;
        }
        case 20:
            // The stamp keeps tenths of the UI's unit: 12 becomes 120, and on the way back 120
            // becomes 12 again.
            value = CStampDataValue(toStamp ? v * 10 : DivideRounded(Stamp::FoldAngle(v), 10));
            return 1;
        case 22:
            if (manager == 0) {
                ZV_PAIRS(kWatermarkColours, 3, 0);
            }
            ZV_PAIRS(kSecurityTextColours, 3, 0);
        case 23:
        case 24:
        case 25:
        case 26:
        case 27:
        case 33:
        // Anything but items 1 and 2 counts as off, in both directions. Attribute 41 below uses
        // the same table but defaults to on.
        case 40: ZV_PAIRS(kOnOff, 2, 0);
        case 39:
            if (manager == 0) {
                ZV_PAIRS(kWatermarkOption, 1, 1);
            }
            // The two defaults agree: an unknown item gives 2, and an unknown value selects item
            // 1, which stands for 2.
            ZV_PAIRS(kSecurityTextOption, 1, 2);
        case 41: ZV_PAIRS(kOnOff, 1, 1);
        case 43: ZV_PAIRS(kTileSizes, 1, 1);
        default: return 1;
    }
#undef ZV_PAIRS
}

}  // namespace UICore
