// One change of a choice on the densest document page of the installed
// sample printer, as a person makes it: the combo box's selection moves and
// CBN_SELCHANGE reaches the page, whose combo control stores the item
// through the rules of the XML UI core and refreshes every control of the
// page (each refresh asks the rules for its function).  Side by side with
// CUPS doing the same work on a PPD made from the same model
// (bench/common/model_ppd.h): ppdMarkOption of the same option and choice,
// then ppdConflicts.  Prints both medians and the ratio.
//
// The dialogs run on the XML UI core (the UI process manager opens call
// type 0).  The UI-core share of the same change is also timed on both UI
// cores through their common face: the item selected with propagation, then
// what a refresh asks for every function bound on the page (visible,
// enabled, current item, each item's visibility); UI core 2 comes from the
// installed printer's cache (call type 25), as the conversions open it.
//   ZV_ROOT=/tmp/zvbench build/bench/bench/ui_controls/zvbench_controls [rounds]
// (run "zvhost install" into that root first).
#include <cups/ppd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/model_ppd.h"
#include "bench/common/timing.h"
#include "platform/gdi/measure.h"
#include "platform/spool/spool.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/propsheet.h"
#include "ui/controls/combo.h"
#include "ui/controls/factory.h"
#include "ui/controls/uidata.h"
#include "ui/core/iuicore.h"
#include "ui/datamgr/datamgr.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/uimgr.h"
#include "ui/framework/uiprocmgr.h"

namespace {

// The document pages of the sample.
constexpr WORD kPages[] = {1000, 1001, 1003, 1004, 1006, 1008};

size_t ControlCount(UIProc::CUIProcMgr* manager, WORD page) {
    const ControlTableEntry* e = UIProc::FindDialogResource(page, manager);
    size_t n = 0;
    for (; e != nullptr && e->controlId != 0; ++e) ++n;
    return n;
}

struct Page {
    std::unique_ptr<UIProc::CNormalDlg> dialog;
    PROPSHEETPAGEW psp{};
    HWND frame = nullptr, window = nullptr;
    ~Page() {
        if (window != nullptr) DestroyWindow(window);
        dialog.reset();
        if (frame != nullptr) DestroyWindow(frame);
    }
};

// The page as the sheet makes it: a child dialog of its template whose
// controls the factory makes.
bool Open(UIProc::CUIProcMgr* manager, WORD id, Page* page) {
    const BYTE* bytes = nullptr;
    size_t size = 0;
    if (!manager->Templates().GetDlgTemplate(&manager->Resources(), id, &bytes, &size)) return false;
    page->frame = zv::CreateTestWindow(nullptr, 1, 1, GetSysColor(COLOR_BTNFACE));
    page->dialog = std::make_unique<UIProc::CNormalDlg>(manager, id, -1);
    page->dialog->SetControlTable(UIProc::FindDialogResource(id, manager));
    page->window = zv::CreateDialogFromBytes(nullptr, bytes, size, page->frame, UIProc::ModalDlgProc,
                                             UIProc::DialogParam(page->dialog.get()));
    return page->window != nullptr;
}

// The UI-core share of one change and its refresh: the choice moves between
// two items of the function, then every bound function is asked what its
// control shows.
struct CoreQuestions {
    UICore::IUICore* core;
    DWORD function;
    DWORD items[2];
    std::vector<DWORD> functions;
    int turn = 0;
    long long answers = 0;
    void operator()() {
        turn ^= 1;
        core->SelectItemById(function, items[turn], 1, 0);
        std::vector<DWORD> ids;
        for (DWORD f : functions) {
            answers += core->IsFunctionVisible(f, 0) + core->IsFunctionEnabled(f, 0);
            DWORD current = 0;
            answers += core->GetCurrentItemId(f, &current);
            ids.clear();
            core->GetItemIds(f, ids);
            for (DWORD i : ids) answers += core->IsItemVisible(f, i, 1, 0);
        }
    }
};

// Two items of the function, or false.
bool TwoItems(UICore::IUICore* core, DWORD function, DWORD out[2]) {
    std::vector<DWORD> ids;
    if (core == nullptr || !core->GetItemIds(function, ids) || ids.size() < 2) return false;
    out[0] = ids[0];
    out[1] = ids[1];
    return true;
}

}  // namespace

// The page opened, the change timed beside CUPS: 0, 1 when a change takes
// 16 ms or more, 2 when the sample cannot be measured.
static int Measure(HANDLE printer, const std::u16string& name, int rounds) {
    int rc = 0;
    UIProc::CUIProcMgr manager(name.c_str(), printer, 0, 0);
    if (!manager.Initialize(nullptr, 1)) {
        std::fprintf(stderr, "the sample printer's UI process manager cannot be opened\n");
        return 2;
    }
    WORD densest = 0;
    size_t most = 0;
    for (WORD id : kPages)
        if (const size_t n = ControlCount(&manager, id); n > most) most = n, densest = id;
    Page page;
    if (densest == 0 || !Open(&manager, densest, &page)) {
        std::fprintf(stderr, "no document page can be opened\n");
        return 2;
    }
    // The first combo of the page over a function with two or more entries.
    UIProc::CCombo* combo = nullptr;
    HWND box = nullptr;
    for (UIProc::IComCtrl* c : page.dialog->Controls()) {
        auto* k = dynamic_cast<UIProc::CCombo*>(c);
        if (k == nullptr || k->Binding() == nullptr) continue;
        HWND w = GetDlgItem(page.window, k->GetCtrlId());
        if (w != nullptr && SendMessageW(w, CB_GETCOUNT, 0, 0) >= 2) {
            combo = k;
            box = w;
            break;
        }
    }
    if (combo == nullptr) {
        std::fprintf(stderr, "page %u has no combo box with two entries\n", unsigned(densest));
        return 2;
    }
    const DWORD function = combo->Binding()->FunctionId();
    const WORD control = combo->GetCtrlId();
    int index = 0;
    auto ours = [&] {
        index ^= 1;
        SendMessageW(box, CB_SETCURSEL, WPARAM(index), 0);
        SendMessageW(page.window, WM_COMMAND, MAKEWPARAM(control, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    };
    // The change reaches the UI core: two changes choose two items.
    DWORD before = 0, after = 0;
    ours();
    manager.Core()->GetCurrentItemId(function, &before);
    ours();
    manager.Core()->GetCurrentItemId(function, &after);
    if (before == after) {
        std::fprintf(stderr, "a change of combo %u does not reach function %lu\n", unsigned(control),
                     static_cast<unsigned long>(function));
        return 2;
    }
    // The same two choices of the same option on the PPD.
    const zvbench::Ppd ppd = zvbench::MakeModelPpd(ZV_SAMPLE_MODEL, "zvbench_controls.ppd");
    ppd_file_t* file = ppdOpenFile(ppd.file.c_str());
    ppd_option_t* option = file != nullptr ? ppdFindOption(file, ("F" + std::to_string(function)).c_str()) : nullptr;
    if (option == nullptr || option->num_choices < 2) {
        std::fprintf(stderr, "the PPD has no option F%lu with two choices\n", static_cast<unsigned long>(function));
        if (file != nullptr) ppdClose(file);
        return 2;
    }
    ppdMarkDefaults(file);
    int choice = 0;
    int conflicts = 0;
    auto theirs = [&] {
        choice ^= 1;
        ppdMarkOption(file, option->keyword, option->choices[choice].choice);
        conflicts += ppdConflicts(file);
    };
    const zvbench::RoundRatios r = zvbench::AlternateRatios(ours, theirs, rounds);
    std::printf("page %u (%zu controls), combo %u on function %lu, %d rounds\n", unsigned(densest), most,
                unsigned(control), static_cast<unsigned long>(function), rounds);
    std::printf("one change with the refresh (XML UI core): %.3f ms\n", r.ours);
    std::printf("CUPS ppdMarkOption + ppdConflicts:          %.3f ms\n", r.theirs);
    // AlternateRatios gives CUPS / ours per round; printed the other way.
    std::printf("ratio ours / CUPS: %.1f (per round %.1f .. %.1f)\n", r.ours / std::max(r.theirs, 1e-9),
                1.0 / std::max(r.high, 1e-9), 1.0 / std::max(r.low, 1e-9));

    // The UI-core share on both cores.
    std::vector<DWORD> functions;
    for (UIProc::IComCtrl* c : page.dialog->Controls())
        if (auto* k = dynamic_cast<UIProc::CComCtrl*>(c); k != nullptr && k->Binding() != nullptr)
            functions.push_back(k->Binding()->FunctionId());
    CoreQuestions xml{manager.Core(), function, {}, functions};
    UIProc::CDataMgr data;
    UICore::IUICore* core2 = nullptr;
    if (data.Initialize(printer, nullptr, 25, 0) && data.Manager().Creator().Core2Mode()) core2 = data.Core();
    CoreQuestions second{core2, function, {}, functions};
    if (TwoItems(xml.core, function, xml.items) && TwoItems(core2, function, second.items)) {
        const zvbench::RoundRatios q = zvbench::AlternateRatios(xml, second, rounds);
        std::printf("UI-core share of the change (%zu functions): XML UI core %.3f ms, UI core 2 %.3f ms, "
                    "ratio %.1f\n",
                    functions.size(), q.ours, q.theirs, q.ours / std::max(q.theirs, 1e-9));
    } else {
        std::printf("UI core 2: not in the root's cache (or function %lu lacks two items there)\n",
                    static_cast<unsigned long>(function));
    }
    if (r.ours >= 16.0) {
        std::printf("a change with its refresh takes 16 ms or more\n");
        rc = 1;
    }
    ppdClose(file);
    return rc;
}

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    UIProc::InstallControlFactory();
    std::u16string name = u"ZV-P4500";
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) {
        std::fprintf(stderr, "no sample printer in the root (run zvhost install)\n");
        return 2;
    }
    const int rc = Measure(printer, name, rounds);
    ClosePrinter(printer);
    return rc;
}
