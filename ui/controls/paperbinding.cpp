/*
 * Binds paper lists to the UI core and keeps the document paper, the output paper (203), its
 * companions (996 and 995) and the zoom in step. Selecting a paper is a chain of choices that can
 * each be refused, so the methods take a snapshot in one shared slot first and restore it when a
 * later link fails. Registering, updating and deleting act on both the document list and the
 * output list, which hold a user paper under the same id. The id for the next new paper is kept in
 * next_, so Renumber has to run after a change to the lists.
 */
#include "ui/controls/paperbinding.h"

#include <algorithm>
#include <vector>

#include "ui/core/convunit.h"
#include "ui/core/coreelements.h"
#include "ui/core/corequestions.h"
#include "ui/core/uicore.h"
#include "ui/ddi/uipageresource.h"
#include "ui/framework/uicoreaccess.h"

namespace UIProc {

namespace {

// The fallback covers both a null item and an attribute that cannot be read.
LONG PaperAttrOr(const UICore::CCoreBaseInfo* item, const WCHAR* name, LONG fallback) {
    LONG v = fallback;
    return item != nullptr && item->GetAttributeInt(nullptr, name, &v) ? v : fallback;
}

bool HasAttr(const UICore::CCoreBaseInfo* item, const WCHAR* name, LONG* out) {
    return item != nullptr && item->GetAttributeInt(nullptr, name, out) != 0;
}

LONG PaperIdOf(const UICore::CCoreBaseInfo* item) {
    // -1 stands for a null item; callers that collect ids do not need a separate test.
    LONG id = -1;
    if (item != nullptr) item->GetId(&id);
    return id;
}

int ChildZ(const UICore::CCoreBaseInfo* item, std::u16string* out) {
    const UICore::CCoreBaseInfo* z = item->FindChild(u"z");
    if (z == nullptr) return 0;
    *out = z->Text();
    return 1;
}

}  // namespace

// --- Display texts -----------------------------------------------------------

int CUINameRegistData::GetItemText(UICore::CCoreBaseInfo* item, std::u16string* out) {
    if (item == nullptr || out == nullptr) return 0;
    // A nonzero j is the id of a resource string and wins over the item's own z text.
    const LONG j = PaperAttrOr(item, u"j", 0);
    if (j != 0) {
        *out = String(DWORD(j));
        return 1;
    }
    return ChildZ(item, out);
}

int CUINameRegistDataForStamp::GetItemText(UICore::CCoreBaseInfo* item, std::u16string* out) {
    if (item == nullptr || out == nullptr) return 0;
    // From 768 upward the item's own z text is used even if j is set; below that, j comes first
    // and the y attribute is the last resort.
    if (PaperAttrOr(item, u"a", 0) >= 768) return ChildZ(item, out);
    const LONG j = PaperAttrOr(item, u"j", 0);
    if (j != 0) {
        *out = String(DWORD(j));
        return 1;
    }
    const std::u16string* y = item->FindAttribute(u"y");
    if (y == nullptr) return 0;
    *out = *y;
    return 1;
}

int CUIDataForPaperSource::GetItemText(UICore::CCoreBaseInfo* item, std::u16string* out) {
    if (item == nullptr || out == nullptr) return 0;
    const LONG j = PaperAttrOr(item, u"j", 0);
    if (j != 0)
        *out = String(DWORD(j));
    else if (!ChildZ(item, out))
        return 0;
    // The annotation is added to whichever name was found, so it must follow both branches.
    AppendTrayAnnotation(*this, item, out);
    return 1;
}

void AppendTrayAnnotation(CUIData& binding, const UICore::CCoreBaseInfo* item, std::u16string* text) {
    const LONG bl = PaperAttrOr(item, u"bl", 0), bn = PaperAttrOr(item, u"bn", 0), bm = PaperAttrOr(item, u"bm", 0);
    // Both bl and bn are needed for an annotation; bm is optional.
    if (item == nullptr || text == nullptr || bl == 0 || bn == 0) return;
    auto string = [&binding](LONG id) {
        std::u16string s;
        if (binding.Resources() != nullptr) binding.Resources()->GetString(DWORD(id), &s);
        return s;
    };
    std::u16string size = string(bl);
    // Only the first word of the size string is kept. With strings "A4 sheet" for bl, "R" for bm
    // and "Plain" for bn, the text gains " (A4R Plain)".
    const size_t blank = size.find(u' ');
    if (blank != std::u16string::npos) size.resize(blank);
    *text += u" (" + size;
    if (bm != 0) *text += string(bm);
    *text += u" " + string(bn) + u")";
}

// --- Paper-size binding ------------------------------------------------------

int CUIBasePaperSizeData::Choose(DWORD functionId, DWORD itemId) {
    UICore::CUICore* xml = XmlCore();
    if (xml == nullptr) return 0;
    UICore::CCoreBaseInfo* message = nullptr;
    const int ok = xml->SelectItemById(functionId, itemId, &message, 1, 0, 1, 1);
    // The refusal is kept for the caller to show, and a success clears it, so pending_ describes
    // the latest choice only.
    pending_ = ok ? nullptr : message;
    return ok ? 1 : 0;
}

void CUIBasePaperSizeData::Restore() {
    // The slot is shared by the methods here, so a caller must have made its own backup first;
    // otherwise an older state would come back.
    if (UICore::CUICore* xml = XmlCore()) xml->RestoreSnapshot(kPaperBackupSlot);
}

// 995 is tried only after 996 was accepted. A failure of the second leaves the first changed, and
// the caller has to restore.
int CUIBasePaperSizeData::FollowCompanions(DWORD bf) { return Choose(996, bf) && Choose(995, bf) ? 1 : 0; }

int CUIBasePaperSizeData::SelectItem(UICore::CCoreBaseInfo* item, int propagate) {
    CBackupUICore backup(core_);
    // Taken before the base selection, so that a failing companion or zoom step can also undo the
    // paper itself.
    backup.Backup(kPaperBackupSlot);
    if (!CUIData::SelectItem(item, propagate)) return 0;
    LONG bf = 0;
    // A paper without bf cannot lead its companions and is refused like a failed choice.
    if (!HasAttr(item, u"bf", &bf) || !FollowCompanions(DWORD(bf))) {
        Restore();
        return 0;
    }
    // The zoom is fitted last because it depends on the papers just chosen; it is left alone while
    // 504 is 1.
    if (GetFunctionValue(core_, 504) != 1 && !SetZoomRateToFit(core_)) {
        Restore();
        return 0;
    }
    return 1;
}

int CUIBasePaperSizeData::SelectItemById(DWORD itemId, int propagate) {
    UICore::CUICore* xml = XmlCore();
    UICore::CCoreBaseInfo* item = xml != nullptr ? xml->FindItem(functionId_, itemId) : nullptr;
    return item != nullptr ? SelectItem(item, propagate) : 0;
}

int CUIBasePaperSizeData::CheckMessages(HWND window, int mode, DWORD value, int* propagate) {
    // Only a real check of the output paper needs the companion's messages as well; other cases
    // use the base handling.
    if (functionId_ != 203 || mode == 0) return CUIData::CheckMessages(window, mode, value, propagate);
    if (propagate != nullptr) *propagate = 1;
    std::vector<UICore::CCoreBaseInfo*> list;
    CollectMessages(203, value, &list);
    UICore::CUICore* xml = XmlCore();
    LONG bf = 0;
    // The messages of 996 join the same list, so the user is asked once for the paper and its
    // companion together.
    if (xml != nullptr && HasAttr(xml->FindItem(203, value), u"bf", &bf)) CollectMessages(996, DWORD(bf), &list);
    return list.empty() ? 0 : ShowMessages(window, list);
}

int CUIBasePaperSizeData::ConfirmMessages(HWND window, DWORD functionId, DWORD itemId) {
    std::vector<UICore::CCoreBaseInfo*> list;
    CollectMessages(functionId, itemId, &list);
    // 0 means there was nothing to ask or the user agreed; callers stop on nonzero.
    return list.empty() ? 0 : ShowMessages(window, list);
}

int CUIBasePaperSizeData::BindFunction(UICore::IUICore* core, CUIPageResource* strings, DWORD functionId) {
    core_ = core;
    resources_ = strings;
    functionId_ = functionId;
    return Renumber();
}

int CUIBasePaperSizeData::Renumber() {
    // The ids in use, sorted in one vector (a set made a node per item).
    std::vector<LONG> used;
    if (UICore::CUICore* xml = XmlCore()) {
        std::vector<UICore::CCoreItemInfo*> items;
        xml->GetItems(functionId_, items);
        used.reserve(items.size());
        for (const UICore::CCoreItemInfo* i : items) used.push_back(PaperIdOf(i));
        // binary_search below is only valid on a sorted vector.
        std::sort(used.begin(), used.end());
    }
    // The search starts one above kFirstUserPaper and takes the first gap: with offsets 1, 2 and 4
    // in use, next_ becomes offset 3.
    DWORD n = kFirstUserPaper + 1;
    while (std::binary_search(used.begin(), used.end(), LONG(n))) ++n;
    next_ = n;
    return 1;
}

int CUIBasePaperSizeData::GetSizeLimits(int unit, DWORD* maxWidth, DWORD* maxHeight, DWORD* minWidth,
                                        DWORD* minHeight) {
    WORD w5 = 0, h5 = 0, w4 = 0, h4 = 0;
    // Limit 5 supplies the maximum and limit 4 the minimum. Both are read before any output is
    // written, so a failure leaves the caller's values untouched.
    if (core_ == nullptr || !GetCustomPaperLimit(5, &w5, &h5, core_, unit == 1 ? 1 : 0) ||
        !GetCustomPaperLimit(4, &w4, &h4, core_, unit == 1 ? 1 : 0))
        return 0;
    if (maxWidth != nullptr) *maxWidth = w5;
    if (maxHeight != nullptr) *maxHeight = h5;
    if (minWidth != nullptr) *minWidth = w4;
    if (minHeight != nullptr) *minHeight = h4;
    return 1;
}

int CUIBasePaperSizeData::SelectPaper(HWND window, DWORD paperId, PaperConfirmCallback callback, void* data,
                                      int force) {
    UICore::CUICore* xml = XmlCore();
    if (xml == nullptr) return 0;
    pending_ = nullptr;  // a refusal of this choice only
    CBackupUICore backup(core_);
    backup.Backup(kPaperBackupSlot);
    UICore::CCoreItemInfo* paper = xml->FindItem(functionId_, paperId);
    if (paper == nullptr) return 0;
    const DWORD r = GetFunctionValue(core_, 503);
    bool refit = r == 1;  // step 6 before the paper is chosen
    // With 503 at 1 and no force, the output paper is left as it is and only the zoom and the
    // document paper change.
    if (force != 0 || r != 1) {
        LONG n = 0;
        if (!HasAttr(paper, u"N", &n)) return 0;
        // An odd N marks a paper that needs the callback's consent and 503 set to 1. Without a
        // callback the paper is chosen with neither.
        if ((n & 1) != 0) {
            if (callback != nullptr) {
                // Nothing has been changed yet, so a declined question needs no restore.
                if (!callback(data)) return 0;
                if (!Choose(503, 1)) {
                    Restore();
                    return 0;
                }
                refit = true;
            }
        } else if (UserIF::CExistFunction(core_).Exists(203)) {
            // Questions come before the choice they concern, so declining this one leaves the
            // output paper as it was.
            if (ConfirmMessages(window, 203, paperId)) return 0;
            if (!Choose(203, paperId)) {
                if (pending_ != nullptr) ShowMessage(window, pending_);
                return 0;
            }
            UICore::CCoreItemInfo* output = xml->GetCurrentItem(203);
            if (output == nullptr) {
                Restore();
                return 0;
            }
            LONG bf = 0;
            if (HasAttr(output, u"bf", &bf)) {
                // The output paper has already changed by now, so declining here must bring the
                // snapshot back.
                if (ConfirmMessages(window, 996, DWORD(bf))) {
                    Restore();
                    return 0;
                }
                if (!Choose(996, DWORD(bf))) {
                    if (pending_ != nullptr) ShowMessage(window, pending_);
                    Restore();
                    return 0;
                }
                if (!Choose(995, DWORD(bf))) {
                    Restore();
                    return 0;
                }
            }
        }
    }
    if (refit && GetFunctionValue(core_, 504) != 1) SetZoomRateToFit(core_);
    // The document paper is chosen last, after the output side and the zoom have been prepared for
    // it; a refusal undoes them all.
    if (!Choose(functionId_, paperId)) {
        Restore();
        return 0;
    }
    return 1;
}

int CUIBasePaperSizeData::SetPaperSizeAttributes(UICore::CCoreBaseInfo* item, const PaperMargins& margins,
                                                 DWORD width, DWORD height, int metric) {
    if (item == nullptr) return 0;
    // c and D keep the size as given; the clamping below affects only the printable size.
    item->SetAttributeInt(nullptr, u"c", LONG(width));
    item->SetAttributeInt(nullptr, u"D", LONG(height));
    const UserIF::CConvUnit unit(600);
    LONG w = unit.TenthsMmToDots(LONG(width)), h = unit.TenthsMmToDots(LONG(height));
    ClampCustomPaperSize(core_, &w, &h);
    item->SetAttributeInt(nullptr, u"I", w - (LONG(margins.left) + LONG(margins.right)));
    item->SetAttributeInt(nullptr, u"F", h - (LONG(margins.top) + LONG(margins.bottom)));
    item->SetAttributeInt(nullptr, u"Y", 0);
    item->SetAttributeInt(nullptr, u"J", 0);
    item->SetAttributeInt(nullptr, u"an", metric ? 1 : 0);
    return 1;
}

std::unique_ptr<UICore::CCoreItemInfo> CUIBasePaperSizeData::MakePaperItem(const PaperMargins& margins,
                                                                           const std::u16string& name, DWORD width,
                                                                           DWORD height, int mode) {
    UICore::CUICore* xml = XmlCore();
    // The custom paper serves as the template: from 200 for a document copy (mode 1 or 2), from
    // 203 for an output copy (mode 0).
    const UICore::CCoreItemInfo* model = xml != nullptr ? xml->FindItem(mode != 0 ? 200 : 203, kCustomPaper) : nullptr;
    if (model == nullptr) return nullptr;
    auto item = std::make_unique<UICore::CCoreItemInfo>();
    if (!item->CopyFrom(model)) return nullptr;
    // next_ is not advanced here, so two copies made in a row share one id, as RegisterPaper
    // needs.
    item->SetAttributeInt(nullptr, u"a", LONG(next_));
    // With j at 0, GetItemText falls through to the z text set below instead of a resource string.
    item->SetAttributeInt(nullptr, u"j", 0);
    item->RemoveAttribute(u"A");  // the copy is not the model's default
    if (!name.empty()) item->SetText(u"z", name.c_str());
    item->SetAttribute(nullptr, u"h", u"l");
    SetPaperSizeAttributes(item.get(), margins, width, height, mode == 1 ? 1 : 0);
    // An even N keeps the new paper out of the callback branch of SelectPaper.
    item->SetAttribute(nullptr, u"N", u"0x0");
    return item;
}

int CUIBasePaperSizeData::InsertPaper(DWORD functionId, UICore::CCoreItemInfo* item) {
    UICore::CUICore* xml = XmlCore();
    // After a success the list owns the item and the caller must release its pointer; after a
    // failure the caller still owns it.
    return xml != nullptr ? xml->InsertItemAt(functionId, kCustomPaper, item, 1, 0) : 0;
}

int CUIBasePaperSizeData::RemovePaper(DWORD functionId, DWORD paperId) {
    UICore::CUICore* xml = XmlCore();
    return xml != nullptr ? xml->RemoveItemById(functionId, paperId, 0) : 0;
}

void CUIBasePaperSizeData::StoreBoth() {
    UICore::CUICore* xml = XmlCore();
    if (xml == nullptr) return;
    xml->StoreItemsToModel(LONG(functionId_));
    // When the binding itself serves 203, the first call has already stored that list.
    if (functionId_ != 203) xml->StoreItemsToModel(203);
}

// Returns 0 when registered, 1 when the name is taken and 2 on any other failure.
int CUIBasePaperSizeData::RegisterPaper(const PaperMargins& margins, const std::u16string& name, int unit,
                                        DWORD width, DWORD height) {
    UICore::CUICore* xml = XmlCore();
    if (xml == nullptr) return 2;
    std::vector<UICore::CCoreItemInfo*> items;
    xml->GetItems(functionId_, items);
    for (UICore::CCoreItemInfo* i : items) {
        std::u16string text;
        // Displayed texts are compared, so the name of a built-in paper counts as taken too.
        if (GetItemText(i, &text) && text == name) return 1;
    }
    // Both copies are made before either list changes, so a missing
    // template changes nothing.
    std::unique_ptr<UICore::CCoreItemInfo> document = MakePaperItem(margins, name, width, height, unit == 1 ? 1 : 2);
    std::unique_ptr<UICore::CCoreItemInfo> output = MakePaperItem(margins, name, width, height, 0);
    if (document == nullptr || output == nullptr) return 2;
    const DWORD id = next_;
    if (!InsertPaper(functionId_, document.get())) return 2;
    document.release();
    // The two lists must agree, so if the output list refuses its copy, the document's copy is
    // taken out again.
    if (!InsertPaper(203, output.get())) {
        RemovePaper(functionId_, id);
        return 2;
    }
    output.release();
    StoreBoth();
    // Without this, the next registration would reuse the id just inserted.
    Renumber();
    return 0;
}

int CUIBasePaperSizeData::UpdatePaper(const PaperMargins& margins, DWORD paperId, const std::u16string& name,
                                      int unit, DWORD width, DWORD height) {
    UICore::CUICore* xml = XmlCore();
    // Only the custom paper and user papers may be edited; built-in sizes are refused.
    if (xml == nullptr || (paperId != kCustomPaper && paperId < kFirstUserPaper)) return 0;
    UICore::CCoreItemInfo* document = xml->FindItem(functionId_, paperId);
    UICore::CCoreItemInfo* output = xml->FindItem(203, paperId);
    // Both items are looked up before either is edited, so a paper missing from one list changes
    // nothing.
    if (document == nullptr || output == nullptr) return 0;
    const bool user = paperId >= kFirstUserPaper;
    if (user && !name.empty()) {
        document->SetText(u"z", name.c_str());
        output->SetText(u"z", name.c_str());
    }
    SetPaperSizeAttributes(document, margins, width, height, unit == 1);
    SetPaperSizeAttributes(output, margins, width, height, unit == 1);
    // Changes to the custom paper stay in the core; only user papers are written to the model.
    if (user) StoreBoth();
    return 1;
}

int CUIBasePaperSizeData::DeletePaper(DWORD paperId, int* wasCurrent, int* needsReduce) {
    int was = 0, needs = 0;
    if (wasCurrent != nullptr) *wasCurrent = 0;
    if (needsReduce != nullptr) *needsReduce = 0;
    UICore::CUICore* xml = XmlCore();
    UICore::CCoreItemInfo* paper = xml != nullptr ? xml->FindItem(functionId_, paperId) : nullptr;
    if (paper == nullptr) return 0;
    // What puts the document list and the selections back if a later step
    // fails: a copy of the paper, the item it stood before, a snapshot.
    auto copy = std::make_unique<UICore::CCoreItemInfo>();
    if (!copy->CopyFrom(paper)) return 0;
    DWORD anchor = kCustomPaper;
    {
        std::vector<UICore::CCoreItemInfo*> items;
        xml->GetItems(functionId_, items);
        auto at = std::find(items.begin(), items.end(), paper);
        // In a list A, P, B, deleting P gives B as the anchor; for the last paper the custom paper
        // remains the anchor.
        if (at != items.end() && at + 1 != items.end()) anchor = DWORD(PaperIdOf(*(at + 1)));
    }
    CBackupUICore backup(core_);
    if (!backup.Backup(kPaperBackupSlot)) return 0;

    // The selection is moved off the paper before it is removed, whether it is current as document
    // or as output.
    if (GetFunctionValue(core_, 203) == paperId || GetFunctionValue(core_, functionId_) == paperId) {
        if (!xml->ReapplySelectedItem(functionId_)) return 0;
        was = 1;
    }
    auto undo = [&]() {
        // The paper goes back into the list before the selections are restored, since the snapshot
        // may select it. The insert is skipped while a copy is still present.
        if (xml->FindItem(functionId_, paperId) == nullptr && xml->InsertItemAt(functionId_, anchor, copy.get(), 1, 0))
            copy.release();
        Restore();
        return 0;
    };
    // Damaged user data may hold one id twice: every copy goes.
    if (!RemovePaper(functionId_, paperId)) return undo();
    while (xml->FindItem(functionId_, paperId) != nullptr)
        if (!RemovePaper(functionId_, paperId)) return undo();
    if (was) {
        LONG n = 0;
        UICore::CCoreItemInfo* current = xml->GetCurrentItem(functionId_);
        if (current == nullptr || !HasAttr(current, u"N", &n)) return undo();
        // An odd N on the replacement paper leaves the next step to the caller, reported through
        // needsReduce; otherwise the output side is brought into line here.
        if ((n & 1) != 0) {
            needs = 1;
        } else {
            // The output paper takes the id of the new document paper, followed by its companions
            // and a reset zoom.
            if (!Choose(503, 2) || !Choose(203, DWORD(PaperIdOf(current)))) return undo();
            LONG bf = 0;
            if (HasAttr(xml->GetCurrentItem(203), u"bf", &bf) && !FollowCompanions(DWORD(bf))) return undo();
            if (!Choose(504, 2) || !ResetZoomRate(core_)) return undo();
        }
    }
    // A paper the output list lacks (the user's data may be damaged) has
    // nothing to remove there.
    while (xml->FindItem(203, paperId) != nullptr)
        if (!RemovePaper(203, paperId)) return undo();
    // Reached only when every step before it succeeded, so a failed deletion does not store the
    // lists.
    StoreBoth();
    Renumber();
    // The results are set only on success; after a failure both remain 0.
    if (wasCurrent != nullptr) *wasCurrent = was;
    if (needsReduce != nullptr) *needsReduce = needs;
    return 1;
}

}  // namespace UIProc
