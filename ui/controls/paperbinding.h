// The bindings with behaviour of their own: display names that users give
// (CUINameRegistData and its stamp variant), the paper-source texts with the
// tray annotation (CUIDataForPaperSource) and the paper-size bindings
// (CUIBasePaperSizeData, CUILogicalPaperSizeData): user paper sizes
// numbered, registered, updated and deleted, and a paper selected together
// with its output paper, the companion functions 996 and 995, the
// reduce/enlarge switch (503) and the zoom rate.
//
// A user paper lives in two lists: the document paper sizes (200, the bound
// function) and the output paper sizes (203).  Registration and deletion
// change both or neither: a failure after the first list changed puts that
// list back, and the lists are stored into the user's data only when both
// have changed.
#pragma once

#include <memory>
#include <string>

#include "ui/controls/uidata.h"

namespace UICore {
class CCoreItemInfo;
}

namespace UIProc {

// Items that users name keep the name in the child "z"; preset items show
// the UI string of their "j".
class CUINameRegistData : public CUIData {
public:
    int GetItemText(UICore::CCoreBaseInfo* item, std::u16string* out) override;  // 3
};

// The stamp and tint lists: items from 768 on carry the registered name.
class CUINameRegistDataForStamp : public CUIData {
public:
    int GetItemText(UICore::CCoreBaseInfo* item, std::u16string* out) override;  // 3
};

// The paper-source texts, with what the tray holds appended.
class CUIDataForPaperSource : public CUIData {
public:
    int GetItemText(UICore::CCoreBaseInfo* item, std::u16string* out) override;  // 3
};

// Appends " (<"bl" up to its first blank><"bm"> <"bn">)" to the text when
// the item has "bl" and "bn" both nonzero ("bm" only when nonzero).
void AppendTrayAnnotation(CUIData& binding, const UICore::CCoreBaseInfo* item, std::u16string* text);

// The four unprintable margins of the model in 600-dpi dots.
struct PaperMargins {
    WORD left = 0;
    WORD top = 0;
    WORD right = 0;
    WORD bottom = 0;
};

// Asked before a paper that needs reduce/enlarge is chosen: nonzero to go on.
using PaperConfirmCallback = int (*)(void* data);

inline constexpr DWORD kCustomPaper = 256;
inline constexpr DWORD kFirstUserPaper = 1000;  // ids from here on are user papers
inline constexpr LONG kPaperBackupSlot = 999;

class CUIBasePaperSizeData : public CUINameRegistData {
public:
    // Slot 1: the item in the bound function, then its "bf" in 996 and 995
    // and the zoom refitted unless 504 is 1; everything undone on failure.
    int SelectItem(UICore::CCoreBaseInfo* item, int propagate) override;
    // Slot 2: the item of that id through slot 1.
    int SelectItemById(DWORD itemId, int propagate) override;
    // Slot 5: for 203 with mode 1 the warnings of the paper and of its "bf"
    // in 996 shown together (1 when declined); else the common behaviour.
    int CheckMessages(HWND window, int mode, DWORD value, int* propagate) override;

    // Binds to a function of a UI core directly (a binding without a
    // control: the user paper-size dialog opened on its own), renumbered.
    int BindFunction(UICore::IUICore* core, CUIPageResource* strings, DWORD functionId);
    // The next user paper number: the smallest from 1001 that no item has.
    int Renumber();
    DWORD NextUserNumber() const { return next_; }
    // The custom-size limits of functions 304 (width) and 305 (height) in
    // the unit (1 millimetres "ch"/"ci", 0 inches "cj"/"ck"): 1 when read.
    int GetSizeLimits(int unit, DWORD* maxWidth, DWORD* maxHeight, DWORD* minWidth, DWORD* minHeight);
    // Shows the warnings of one item: 1 when the user declined them.
    int ConfirmMessages(HWND window, DWORD functionId, DWORD itemId);

    int SelectPaper(HWND window, DWORD paperId, PaperConfirmCallback callback, void* data, int force);
    // 0 registered, 1 the name is taken, 2 failure (nothing changed).
    int RegisterPaper(const PaperMargins& margins, const std::u16string& name, int unit, DWORD width, DWORD height);
    // 1 updated, 0 refused.
    int UpdatePaper(const PaperMargins& margins, DWORD paperId, const std::u16string& name, int unit, DWORD width,
                    DWORD height);
    // 1 deleted, 0 failure (nothing changed).
    int DeletePaper(DWORD paperId, int* wasCurrent, int* needsReduce);

    // A copy of item 256 of 200 (mode 1 millimetres, 2 inches) or of 203
    // (mode 0) as user paper number NextUserNumber(); null without it.
    std::unique_ptr<UICore::CCoreItemInfo> MakePaperItem(const PaperMargins& margins, const std::u16string& name,
                                                         DWORD width, DWORD height, int mode);
    // "c", "D", "I", "F", "Y", "J" and "an" of a paper item.
    int SetPaperSizeAttributes(UICore::CCoreBaseInfo* item, const PaperMargins& margins, DWORD width, DWORD height,
                               int metric);

protected:
    // The list edits, without storing (the core takes the item on success).
    virtual int InsertPaper(DWORD functionId, UICore::CCoreItemInfo* item);
    virtual int RemovePaper(DWORD functionId, DWORD paperId);

private:
    // Selects the item, keeping the refusal's message: 1 when selected.
    int Choose(DWORD functionId, DWORD itemId);
    // The "bf" of the current item of 203 into 996, then 995 (nothing
    // without one): 1 unless a selection failed.
    int FollowCompanions(DWORD bf);
    void Restore();
    void StoreBoth();

    DWORD next_ = 1001;
};

// The document paper-size combo's binding.
class CUILogicalPaperSizeData : public CUIBasePaperSizeData {};

}  // namespace UIProc
