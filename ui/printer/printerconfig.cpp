/*
 * Turns a printer's status reply into selections and attributes of a UI core.
 * CBidi::GetFromPrinter prepares the library and shows the wait window; AcquireAndApply opens the
 * channel, reads and parses the status block, and ApplyPrinterConfiguration writes the outcome to
 * the core. The paper sources first become a table of six entries, which then drives both the
 * optional units and the paper details of the sources. Functions of optional units are reset
 * before the reported units are switched on, so the order of those steps matters.
 */
#include "ui/printer/printerconfig.h"

#include <map>

#include "platform/window/menu.h"

#include "ui/printer/bidi.h"
#include "ui/printer/statusreply.h"
#include "ui/printer/storedstatus.h"

namespace DDI {

namespace {

constexpr LONG kItemOn = 1;
constexpr LONG kItemOff = 2;
constexpr LONG kItemNone = 399;

void SwitchIfPresent(IConfigurationCore& core, DWORD function, LONGLONG on) {
    if (!core.HasFunction(function)) return;
    // Off comes first so that a zero option ends switched off; nonzero values, negative ones too,
    // end on.
    core.Select(function, kItemOff);
    if (on != 0) core.Select(function, kItemOn);
}

// The reset of a function of optional units: a multiple-choice one switches
// every linked function (on for item 399, off for the others); any other
// selects item 399.
void ResetUnits(IConfigurationCore& core, DWORD function) {
    if (core.FunctionKind(function) == 1) {
        for (LONG item : core.Items(function)) {
            auto linked = core.Attribute(function, item, u"g");
            if (linked && *linked != 0) core.Select(DWORD(*linked), item == kItemNone ? kItemOn : kItemOff);
        }
    } else {
        core.Select(function, kItemNone);
    }
}

// Undoes the link of item 399 that ResetUnits switched on, once a real unit is present.
void SwitchNoneOff(IConfigurationCore& core, DWORD function) {
    auto linked = core.Attribute(function, kItemNone, u"g");
    if (linked && *linked != 0) core.Select(DWORD(*linked), kItemOff);
}

}  // namespace

PaperSourceTable BuildPaperSourceTable(const CRequestStatus_Ver177& r) {
    static constexpr int32_t kItems[6] = {261, 258, 259, 260, 268, 269};
    PaperSourceTable table{};
    for (int s = 1; s <= 6; ++s) {
        auto& e = table[s - 1];
        e.sourceItem = kItems[s - 1];
        e.installed = r.TrayInstalled(s) ? 1 : 0;
        e.sizeCode = BYTE(r.TraySizeCode(s));
        e.feedState = r.TrayFeedKnown(s) == 0 ? 255 : BYTE(r.TrayFeedValue(s));
        e.mediaCode = BYTE(r.TrayMediaCode(s));
    }
    return table;
}

int ApplyOptionUnits(IConfigurationCore& core, const PaperSourceTable& table) {
    ResetUnits(core, 900);
    // Both arrays are indexed by "Z", 0 to 8: the highest rank so far in the group, and the linked
    // function that was switched on for it.
    LONG best[9] = {};
    LONG chosen[9] = {};
    bool changed = false;
    for (const auto& e : table) {
        if (!e.installed || !core.HasItem(201, e.sourceItem)) continue;
        auto unit = core.Attribute(201, e.sourceItem, u"ay1");
        if (!unit || !core.HasItem(900, *unit)) continue;
        const LONG linked = core.Attribute(900, *unit, u"g").value_or(0);
        if (linked == 0) {
            core.Select(900, *unit);
            continue;
        }
        const LONG z = core.Attribute(900, *unit, u"Z").value_or(0);
        if (z < 0 || z > 8) continue;  // no such group: ignored
        const LONG rank = core.Attribute(900, *unit, u"ae").value_or(0);
        // A rank must be strictly greater to win, so a tie keeps the earlier source and a rank of
        // 0 is passed over. In one group, ranks 1 then 3 switch the first unit on, then the second
        // on and the first off; ranks 3 then 1 leave the first on.
        if (rank <= best[z]) continue;
        core.Select(DWORD(linked), kItemOn);
        best[z] = rank;
        // Two units may share a linked function; without the second test it would be switched off
        // right after being switched on.
        if (chosen[z] != 0 && chosen[z] != linked) core.Select(DWORD(chosen[z]), kItemOff);
        chosen[z] = linked;
        changed = true;
    }
    if (changed && core.FunctionKind(900) == 1) SwitchNoneOff(core, 900);
    return 1;
}

int ApplyTrayPaperInfo(IConfigurationCore& core, const PaperSourceTable& table) {
    // Both maps are filled before any attribute is written, so a missing "M" or "bf" returns 0
    // with the sources untouched. emplace keeps the first item when an "M" occurs twice.
    std::map<LONG, LONG> sizes, media;
    for (LONG item : core.Items(200)) {
        auto m = core.Attribute(200, item, u"M");
        if (!m) return 0;
        // Item 256 alone may supply the key -1, and size code 255 finds it there, since int8_t
        // turns 255 into -1.
        if (*m == -1 && item != 256) continue;
        sizes.emplace(*m, core.Attribute(200, item, u"j").value_or(0));
    }
    for (LONG item : core.Items(202)) {
        auto m = core.Attribute(202, item, u"M");
        auto bf = core.Attribute(202, item, u"bf");
        if (!m || !bf) return 0;
        media.emplace(*m, *bf);
    }
    for (const auto& e : table) {
        if (e.sizeCode == 0 || e.mediaCode == 0 || !core.HasItem(201, e.sourceItem)) continue;
        auto size = sizes.find(LONG(int8_t(e.sizeCode)));
        // An unknown size skips the feed and media as well; an unknown media further down leaves
        // just "bn" as it was.
        if (size == sizes.end()) continue;
        core.SetAttribute(201, e.sourceItem, u"bl", size->second);
        core.SetAttribute(201, e.sourceItem, u"bm",
                          e.feedState == 255 ? 0 : (e.feedState == 0 ? kTextFeedValue0 : kTextFeedValue1));
        auto m = media.find(LONG(e.mediaCode));
        if (m != media.end()) core.SetAttribute(201, e.sourceItem, u"bn", m->second);
    }
    return 1;
}

int ApplyOption906(IConfigurationCore& core, const CRequestStatus_Ver177& reply) {
    ResetUnits(core, 906);
    // The reset has already run, so without item 377 the function stays in its reset state.
    if (reply.Item377Present() == 0) return 1;
    if (core.HasItem(906, 377)) {
        auto linked = core.Attribute(906, 377, u"g");
        if (linked && *linked != 0) core.Select(DWORD(*linked), kItemOn);
    }
    if (core.FunctionKind(906) == 1) SwitchNoneOff(core, 906);
    return 1;
}

int ApplyPrinterConfiguration(IConfigurationCore& core, const CRequestStatus_Ver177& reply) {
    const PaperSourceTable table = BuildPaperSourceTable(reply);
    ApplyOptionUnits(core, table);
    ApplyTrayPaperInfo(core, table);
    if (core.HasFunction(221)) {
        // Both sides are cut to 16 bits, so an attribute of -1 matches code 65535. The first match
        // wins, and no match leaves the selection alone.
        const auto code = uint16_t(reply.ConfigurationCode());
        for (LONG item : core.Items(221)) {
            auto af = core.Attribute(221, item, u"af");
            if (af && uint16_t(*af) == code) {
                core.Select(221, item);
                break;
            }
        }
    }
    SwitchIfPresent(core, 541, reply.Option541());
    SwitchIfPresent(core, 538, reply.Option538());
    SwitchIfPresent(core, 534, reply.Option534());
    ApplyOption906(core, reply);
    if (core.HasFunction(542)) {
        // 595 is switched on in state 3 alone, together with 542; a state outside 1 to 3 changes
        // neither.
        switch (reply.State542()) {
        case 1: core.Select(542, kItemOff); core.Select(595, kItemOff); break;
        case 2: core.Select(542, kItemOn); core.Select(595, kItemOff); break;
        case 3: core.Select(542, kItemOn); core.Select(595, kItemOn); break;
        default: break;
        }
    }
    SwitchIfPresent(core, 539, reply.Option539());
    SwitchIfPresent(core, 514, reply.Option514());
    return 1;
}

int CBidi::AcquireAndApply(IBidiManager* manager) {
    // From here to the parsed reply, a failure returns 0 before this method has changed the core.
    IConfigurationCore* core = manager != nullptr ? manager->ConfigurationCore() : nullptr;
    if (core == nullptr) return 0;
    HANDLE handle = nullptr;
    if (!OpenPrinterChannel(manager, &handle, 4, nullptr, nullptr)) return 0;
    std::vector<BYTE> block;
    if (ReadStatus(block, &handle) == 0) return 0;
    auto reply = CreateRequestStatus(block.data(), block.size());
    if (!reply) return 0;
    return ApplyPrinterConfiguration(*core, *reply);
}

int CBidi::GetFromPrinter(UIProc::CUIProcMgr* manager) {
    auto view = ManagerView(manager);
    return GetFromPrinter(view.get());
}

int CBidi::GetFromPrinter(IBidiManager* manager) {
    IConfigurationCore* core = manager != nullptr ? manager->ConfigurationCore() : nullptr;
    if (core == nullptr) return 0;
    // Item 2 stands until Initialize succeeds, so a failure there returns with 596 on 2 and no
    // selection made in 805. A manager without a library skips Initialize and goes on.
    core->Select(596, 2);
    if (manager->Library() != nullptr && !Initialize(manager, nullptr, 1)) return 0;
    core->Select(805, 1);
    core->Select(596, 1);
    HWND wait = manager->ShowWaitWindow(kTextWaitForPrinter);
    // The result is kept so that the wait window closes on success and failure alike, and before
    // the message appears.
    const int applied = AcquireAndApply(manager);
    manager->CloseWaitWindow(wait);
    if (applied) return 1;
    ShowMessage(nullptr, manager, kCaptionDriver, kTextLibraryBusy, MB_OK);
    return 0;
}

}  // namespace DDI
