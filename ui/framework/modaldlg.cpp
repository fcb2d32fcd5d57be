/*
 * Creates the modal dialogs of a process manager by template number and maps controls to those
 * numbers. CreateModalDialog prefers a maker that RegisterModalDialogClass put into a
 * mutex-guarded map; without one it builds a built-in class and, for CNormalDlg, adds the extra
 * state that ModalDialogExtra derives from the caller's parameter. GetSubDialogID is a separate
 * lookup from a control to its template.
 */
#include "ui/framework/modaldlg.h"

#include <map>
#include <mutex>
#include <new>

#include "ui/framework/uiprocmgr.h"

namespace UIProc {

namespace {

// A function-local static is built on first use, so makers can be registered during static
// initialization whatever the order of the source files.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
// An object of the library, destroyed when the library is unloaded (after
// every registrar, whose construction made it): a map kept on the heap for
// ever would be left behind by each unload of the module.
std::map<WORD, ModalDialogMaker>& Registry() {
    static std::map<WORD, ModalDialogMaker> r;
    return r;
}

}  // namespace

CNormalDlg::CNormalDlg(CUIProcMgr* manager, WORD templateId, LONG snapshotSlot)
    : CPsDlgObj(manager, templateId, snapshotSlot) {}

// The base class is set up before the controls are created; only the result of CreateControls is
// reported.
int CNormalDlg::InitDialog() {
    CPsDlgObj::InitDialog();
    return CreateControls();
}

CNormalDlg::Extra ModalDialogExtra(WORD templateId, LPARAM parameter) {
    CNormalDlg::Extra e;
    switch (templateId) {
    case 1207:  // the user paper-size dialog
        e.present = true;
        e.pointer = static_cast<uintptr_t>(parameter);
        e.values[0] = 0;
        e.values[1] = 1;
        break;
    case 1218:  // stamp, tint, form view: the mode flag
    case 1219:
    case 1258:
        e.present = true;
        // Keeps the low 32 bits, so a parameter of -1 becomes 0xFFFFFFFF.
        e.values[0] = static_cast<DWORD>(static_cast<uint64_t>(parameter) & 0xFFFFFFFFu);
        break;
    case 1242:  // the security string: the two values the parameter points to
        e.present = true;
        // A null parameter still marks the state as present and leaves the values as constructed.
        // Any other must point to two readable DWORDs.
        if (parameter != 0) {
            const auto* pair = reinterpret_cast<const DWORD*>(parameter);
            e.values[0] = pair[0];
            e.values[1] = pair[1];
        }
        break;
    default:
        break;
    }
    return e;
}

// A second registration for a template replaces the first, and an empty maker removes the entry.
void RegisterModalDialogClass(WORD templateId, ModalDialogMaker maker) {
    std::lock_guard g(RegistryMutex());
    if (maker)
        Registry()[templateId] = std::move(maker);
    else
        Registry().erase(templateId);
}

CPsDlgObj* CreateModalDialog(CUIProcMgr* manager, WORD templateId, LONG snapshotSlot, LPARAM parameter) {
    ModalDialogMaker maker;
    {
        std::lock_guard g(RegistryMutex());
        auto it = Registry().find(templateId);
        // The maker is copied under the lock and called after its release. It may therefore use
        // the registry itself without deadlock, and a concurrent removal cannot destroy it while
        // it runs.
        if (it != Registry().end()) maker = it->second;
    }
    try {
        if (maker) return maker(manager, templateId, snapshotSlot, parameter);
        if (templateId == 1226) return new CRkpCmdDlg(manager, templateId, snapshotSlot);
        auto* dialog = new CNormalDlg(manager, templateId, snapshotSlot);
        dialog->SetExtraState(ModalDialogExtra(templateId, parameter));
        // The caller receives a raw pointer, which is null when memory runs out; other exceptions
        // pass through.
        return dialog;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Gives 0 for a control without a sub-dialog. The variant matters only as zero or nonzero, and
// only for some controls: 10413 gives 1259 for variant 0 and 1255 for variant 2.
WORD GetSubDialogID(CUIMgr* manager, DWORD controlId, int variant) {
    const bool flag = variant != 0;
    switch (controlId) {
    case 10003: return 1229;
    case 10005: return flag ? 1248 : 1227;
    case 10006: return 1214;
    case 10101: return flag ? 1207 : 1206;
    case 10132: return 1209;
    case 10133: return 1208;
    case 10155: return 1236;
    case 10165: return 1246;
    case 10212: return 1201;
    case 10217: return 1203;
    case 10231: return 1228;
    case 10403: return 1204;
    // Template 1226 is chosen only when its resource is found; otherwise 1205 stands in. The flag
    // is tested first, so variant 0 does no lookup.
    case 10408: return flag && FindDialogResource(1226, manager) != nullptr ? 1226 : 1205;
    case 10409: return 1210;
    case 10410: return 1217;
    case 10411: return 1222;
    case 10413: return flag ? 1255 : 1259;
    case 10414: return flag ? 1256 : 1259;
    case 10415: return 1234;
    case 10601:
    case 15824: return 1218;
    case 10603: return 1220;
    case 10605: return 1221;
    case 10614: return flag ? 1252 : 1250;
    case 10615: return 1253;
    case 10710: return 1247;
    case 15505: return 1213;
    case 15822:
    case 15825: return 1219;
    case 16618:
    case 16621: return 1237;
    case 16713:
    case 16788: return 1242;
    case 16906: return 1239;
    case 19002:
    case 19323: return 1260;
    case 19006: return 1251;
    case 19021:
    case 19026: return 1258;
    case 19402: return 1257;
    default: return 0;
    }
}

}  // namespace UIProc
