// zvhost printer-info: the printer's status and configuration as the driver
// UI acquires them.  A UI process manager is opened for the printer (its UI
// core, its settings-store record, the bidirectional library its driver INI
// names) and the channel client does one step: read the status block (and
// apply it to the UI core as the get-from-printer button does), ask for the
// total status, request and store the status, say whether an acquisition is
// due, show or drop the stored record.  The message boxes are printed with
// the answer the window system gave; the wait-message dialog can be drawn as
// it stands while the exchange runs.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/gdi/measure.h"
#include "platform/window/render.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/printer_comm.h"
#include "tools/zvhost/window_events.h"
#include "ui/core/iuicore.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/printer/bidi.h"
#include "ui/printer/printerconfig.h"
#include "ui/printer/statusreply.h"
#include "ui/printer/storedstatus.h"

namespace zvhost {
namespace {

const char kPrinterInfoUsage[] =
    "usage: zvhost printer-info PRINTER (--get-config [--apply] | --total-status [--blocks] | --acquire | --due |\n"
    "       --stored | --discard) [--png-wait FILE]";

// The manager's view with what the tool adds: block mode asked for on the
// command line, and the wait dialog drawn when it is shown.
class ToolView : public DDI::IBidiManager {
public:
    // Takes ownership of the wrapped manager and forwards to it. IBidiManager has default versions
    // of several methods (ToolManager does without them), so a method added there needs a
    // forwarder here; otherwise the default would answer in place of the real manager, without a
    // compile error.
    ToolView(std::unique_ptr<DDI::IBidiManager> inner, DWORD extraUiFlags, std::string png)
        : in_(std::move(inner)), extra_(extraUiFlags), png_(std::move(png)) {}
    std::u16string PrinterName() override { return in_->PrinterName(); }
    std::u16string ModelName() override { return in_->ModelName(); }
    std::u16string DriverName() override { return in_->DriverName(); }
    UIProc::CQkapiDll* Library() override { return in_->Library(); }
    DWORD PrinterInfoFlags() override { return in_->PrinterInfoFlags(); }
    // The extra bit is added to the manager's flags and cannot clear one: 0 leaves them as they
    // are, and 0x40 asks for blocks even where the manager does not.
    DWORD UIInfoFlags() override { return in_->UIInfoFlags() | extra_; }
    bool Text(int id, std::u16string& out) override { return in_->Text(id, out); }
    int MessageBox(HWND owner, const std::u16string& body, const std::u16string& caption, UINT style) override {
        return in_->MessageBox(owner, body, caption, style);
    }
    bool HasCore() override { return in_->HasCore(); }
    DDI::IConfigurationCore* ConfigurationCore() override { return in_->ConfigurationCore(); }
    bool CurrentItem(DWORD function, int* item) override { return in_->CurrentItem(function, item); }
    bool StatusUtilityFound() override { return in_->StatusUtilityFound(); }
    void LocalTime(SYSTEMTIME* now) override { in_->LocalTime(now); }
    bool ReadStoredRecord(BYTE record[52]) override { return in_->ReadStoredRecord(record); }
    bool WriteStoredRecord(const BYTE record[52]) override { return in_->WriteStoredRecord(record); }
    bool DeleteStoredRecord() override { return in_->DeleteStoredRecord(); }
    // The picture must be drawn here, between the inner call that creates the window and the
    // return to the client, which then runs the exchange and closes the window. A null window is
    // reported and passed on. If the dialog is shown more than once, each picture is written to
    // the same file name.
    HWND ShowWaitWindow(int messageId) override {
        HWND w = in_->ShowWaitWindow(messageId);
        ++waits_;
        if (w == nullptr) {
            std::printf("Wait dialog: none (the dialog templates have no dialog 1240)\n");
        } else if (!png_.empty()) {
            // Read only for the size in the message; the zeroed rectangle prints 0 x 0 if the call
            // fails.
            RECT r{};
            GetWindowRect(w, &r);
            if (zv::RenderWindowPng(w, png_)) {
                std::printf("Wait dialog: text %d, rendered %ld x %ld pixels to %s\n", messageId,
                            long(r.right - r.left), long(r.bottom - r.top), png_.c_str());
                // Stays set once one picture was written. PrinterInfo turns a false value into
                // exit code 3 when a picture was asked for.
                rendered_ = true;
            } else {
                std::printf("Wait dialog: cannot render to %s\n", png_.c_str());
            }
        } else {
            std::printf("Wait dialog: text %d\n", messageId);
        }
        return w;
    }
    void CloseWaitWindow(HWND window) override { in_->CloseWaitWindow(window); }

    int Waits() const { return waits_; }
    bool Rendered() const { return rendered_; }

private:
    std::unique_ptr<DDI::IBidiManager> in_;
    DWORD extra_;
    std::string png_;
    int waits_ = 0;
    bool rendered_ = false;
};

// What the get-from-printer step can change: the current item of every
// function and the paper sources' annotations.
struct CoreState {
    // Function id to item id. A function without a current item has no entry, which keeps "none"
    // apart from item 0.
    std::map<DWORD, DWORD> current;
    std::map<LONG, std::map<std::string, LONG>> notes;  // paper-source item -> "bl"/"bm"/"bn"
};

// Copies the values out of the core, so a snapshot does not change when the core does; that is
// what makes a comparison before and after possible. Both pointers must be non-null, which
// PrinterInfo checks first.
CoreState Snapshot(UICore::IUICore* core, DDI::IConfigurationCore* config) {
    CoreState s;
    std::vector<DWORD> ids;
    core->GetFunctionIds(ids);
    for (DWORD f : ids) {
        DWORD item = 0;
        if (core->GetCurrentItemId(f, &item)) s.current[f] = item;
    }
    // 201 is the function whose items carry the annotations. A missing attribute gets no entry, so
    // it can be told from one with the value 0.
    for (LONG item : config->Items(201))
        for (const char16_t* name : {u"bl", u"bm", u"bn"})
            if (auto v = config->Attribute(201, item, name)) s.notes[item][zv::ToUtf8(name)] = *v;
    return s;
}

// Walks the later snapshot and looks each entry up in the earlier one. With function 201 at item 1
// before and 4 after, it prints "Function 201: item 1 -> 4"; with no earlier entry it prints "none
// -> 4". The counter covers both loops, so the closing line appears only when neither printed
// anything.
void PrintChanges(const CoreState& before, const CoreState& after) {
    int changes = 0;
    for (const auto& [f, item] : after.current) {
        auto was = before.current.find(f);
        if (was != before.current.end() && was->second == item) continue;
        std::printf("Function %u: item %s -> %u\n", unsigned(f),
                    was == before.current.end() ? "none" : std::to_string(was->second).c_str(), unsigned(item));
        ++changes;
    }
    for (const auto& [item, notes] : after.notes)
        for (const auto& [name, value] : notes) {
            auto it = before.notes.find(item);
            // had must be tested before each at() below, which throws for a missing key. An
            // annotation that appears with the value 0 counts as a change for the same reason.
            const bool had = it != before.notes.end() && it->second.count(name) != 0;
            if (had && it->second.at(name) == value) continue;
            std::printf("Paper source %ld: \"%s\" %s -> %ld\n", long(item), name.c_str(),
                        had ? std::to_string(it->second.at(name)).c_str() : "none", long(value));
            ++changes;
        }
    if (changes == 0) std::printf("No change in the UI core\n");
}

// Levels are printed as signed numbers, so a negative one is shown as it was stored and not as a
// large count.
void PrintRecord(const DDI::TonerAndPhotoStatusRecord& r) {
    const SYSTEMTIME& t = r.acquired;
    std::printf("Acquired: %04u-%02u-%02u %02u:%02u:%02u.%03u\n", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, t.wMilliseconds);
    std::printf("Levels:");
    for (int32_t level : r.levels) std::printf(" %d", int(level));
    std::printf("\nFlags: 0x%04X\n", unsigned(r.flags));
}

// Checks the arguments, opens the manager, and then runs one branch for the chosen step. The
// stored-record steps only use the settings store, while the others talk to the printer. Exit code
// 1 is a usage error and 3 a step that failed or a picture that was asked for and not drawn.
int PrinterInfo(const std::vector<std::string>& a) {
    // The printer's name must come first: rfind from position 0 tests only for a leading "--", so
    // "printer-info --due" is refused and not taken for a printer of that name.
    if (a.empty() || a[0].rfind("--", 0) == 0) Fail(1, kPrinterInfoUsage);
    std::string mode, png;
    bool apply = false, blocks = false;
    for (size_t i = 1; i < a.size(); ++i) {
        const std::string& x = a[i];
        if (x == "--apply") {
            apply = true;
        } else if (x == "--blocks") {
            blocks = true;
        } else if (x == "--png-wait" && i + 1 < a.size()) {
            // Takes the next word whatever it looks like. As the last word, --png-wait has no file
            // and falls through to the unknown argument message.
            png = a[++i];
        } else if (x == "--get-config" || x == "--total-status" || x == "--acquire" || x == "--due" ||
                   x == "--stored" || x == "--discard") {
            if (!mode.empty()) Fail(1, "printer-info: one of the steps at a time\n" + std::string(kPrinterInfoUsage));
            mode = x;
        } else {
            Fail(1, "printer-info: unknown argument '" + x + "'\n" + kPrinterInfoUsage);
        }
    }
    if (mode.empty()) Fail(1, kPrinterInfoUsage);
    if (apply && mode != "--get-config") Fail(1, "printer-info: --apply goes with --get-config");
    if (blocks && mode != "--total-status") Fail(1, "printer-info: --blocks goes with --total-status");
    // Only these two steps get as far as showing the dialog; elsewhere the option could produce no
    // file, and the command would look successful without one.
    if (!png.empty() && !(mode == "--acquire" || (mode == "--get-config" && apply)))
        Fail(1, "printer-info: the wait dialog is shown by --get-config --apply and --acquire only");
    // Set before the manager is opened, so that no text of the run is measured the other way. Runs
    // without a picture keep the default.
    if (!png.empty()) zv::SetTextMetricsKind(zv::TextMetricsKind::Fonts);

    // Comes before the manager is built, because the manager's client is expected below to be a
    // DDI::CBidi.
    DDI::InstallBidiClient();
    const std::u16string name = ToU16(a[0]);
    Printer pr(name);
    UIProc::CUIProcMgr manager(name.c_str(), pr.get(), 0, 0);
    if (!manager.Initialize(nullptr, 1))
        Fail(3, "printer-info: the UI process manager of '" + a[0] +
                    "' cannot be opened (its model data, string data, dialog templates or dependency data are missing)");
    // Null both when there is no client and when it is of another class. The manager owns the
    // client, so it is used only while manager is alive and is not deleted here.
    auto* client = dynamic_cast<DDI::CBidi*>(manager.BidiClient());
    if (client == nullptr) Fail(3, "printer-info: the manager holds no channel client");
    // The client is given this view in every call, not the manager's own; a call made with another
    // view would miss the block flag and the picture.
    ToolView view(DDI::ManagerView(&manager), blocks ? 0x40 : 0, png);
    int code = 0;
    // Prints the message boxes seen so far before the error, since they often hold the reason. It
    // only sets code: each caller has to return by itself.
    auto failed = [&](const std::string& why) {
        PrintWindowEvents({});
        std::fprintf(stderr, "zvhost: printer-info: %s\n", why.c_str());
        code = 3;
    };

    if (mode == "--stored" || mode == "--discard" || mode == "--due") {
        DDI::TonerAndPhotoStatusRecord record{};
        // Only 1 means that a record was read. The record is zeroed beforehand and must not be
        // printed when stored is false.
        const bool stored = client->ReadStoredStatus(&view, &record) == 1;
        // Here a missing record is a normal answer, not an error: the step exits with 0 whether an
        // acquisition is due or not, and the result is in the printed line.
        if (mode == "--due") {
            int interval = 0;
            if (view.CurrentItem(DDI::kFunctionAcquireInterval, &interval))
                std::printf("Interval (function 245): %d\n", interval);
            else
                std::printf("Interval (function 245): not in the model\n");
            if (stored) PrintRecord(record);
            else std::printf("No stored status\n");
            std::printf("IsAcquisitionDue: %d\n", client->IsAcquisitionDue(&view));
            return 0;
        }
        // For --stored and --discard there is nothing to show or delete, so the same absence is a
        // failure with exit code 3.
        if (!stored) {
            failed("no stored status of '" + a[0] + "'");
            return code;
        }
        // Printed before the deletion, so the output keeps what --discard removes.
        PrintRecord(record);
        if (mode == "--discard") {
            // No return is needed after failed here: the code it sets is returned just below.
            if (client->DiscardStoredStatus(&view) != 1) failed("the stored status could not be deleted");
            else std::printf("Discarded\n");
        }
        return code;
    }

    if (mode == "--total-status") {
        auto t = client->GetTotalStatus(&view, nullptr);
        if (!t) {
            failed("no total status (library, channel, exchange or reply refused)");
            return code;
        }
        PrintTotalStatusFields(*t);
        return 0;
    }

    if (mode == "--acquire") {
        // The library has to be prepared before RequestStatus uses it; a failure stops the step
        // before anything is stored.
        if (!client->Initialize(&view, nullptr, 1)) {
            failed("the bidirectional library did not initialise");
            return code;
        }
        if (client->RequestStatus(&view) != 1) {
            failed("RequestStatus: nothing stored (channel or status read failed)");
            return code;
        }
        DDI::TonerAndPhotoStatusRecord record{};
        std::printf("RequestStatus: stored\n");
        // Read back from the store, so the lines show what was really kept. If this read fails the
        // record is left out, and the exit code does not change.
        if (client->ReadStoredStatus(&view, &record) == 1) PrintRecord(record);
        PrintWindowEvents({});
        // The status is stored by now; a missing picture still gives 3, so a script does not go on
        // to use a file that was not written.
        return !png.empty() && !view.Rendered() ? 3 : 0;
    }

    // --get-config
    if (!client->Initialize(&view, nullptr, 1)) {
        failed("the bidirectional library did not initialise");
        return code;
    }
    HANDLE handle = nullptr;
    DWORD type = 0;
    BYTE error = 0;
    if (!client->OpenPrinterChannel(&view, &handle, 4, &type, &error)) {
        failed("OpenChannel: error " + std::to_string(error));
        return code;
    }
    // ReadStatus sizes and fills this buffer; the reply below is built from its bytes.
    std::vector<BYTE> block;
    if (client->ReadStatus(block, &handle) == 0) {
        failed("ReadStatus: no status block");
        return code;
    }
    auto reply = DDI::CreateRequestStatus(block.data(), block.size());
    // Stricter than the bidi command, which prints such a block as bytes: this step has only the
    // named fields to show.
    if (!reply) {
        failed("the status block is not of version 177");
        return code;
    }
    // Held back until the block was read and recognised, so a failed run does not print a channel
    // line with no fields after it.
    std::printf("Channel: 0x%08X\n", unsigned(type));
    PrintStatusFields(*reply);
    // Without --apply the step ends here and GetFromPrinter is not called.
    if (!apply) return 0;
    UICore::IUICore* core = manager.Core();
    DDI::IConfigurationCore* config = view.ConfigurationCore();
    // Both are needed: core gives the current items and config the paper sources' annotations.
    if (core == nullptr || config == nullptr) {
        failed("the printer has no UI core to apply the configuration to");
        return code;
    }
    // Has to be taken before GetFromPrinter, which changes the core in place; afterwards the old
    // items could no longer be read.
    const CoreState before = Snapshot(core, config);
    // Gets the view and not the reply parsed above, so what is applied does not come from the
    // fields just printed by way of this function.
    const int applied = client->GetFromPrinter(&view);
    PrintWindowEvents({});
    std::printf("GetFromPrinter: %d\n", applied);
    if (applied != 1) {
        // Written directly and not through failed, which would print the window events a second
        // time.
        std::fprintf(stderr, "zvhost: printer-info: GetFromPrinter failed; the UI core is unchanged\n");
        return 3;
    }
    // The second snapshot uses the same two pointers, so both sides describe the same core.
    PrintChanges(before, Snapshot(core, config));
    return !png.empty() && !view.Rendered() ? 3 : 0;
}

CommandRegistrar printerInfoCmd{
    {"printer-info",
     "  printer-info PRINTER --get-config [--apply] | --total-status [--blocks] | --acquire |\n"
     "       --due | --stored | --discard [--png-wait FILE]\n"
     "                      the printer's status as the UI acquires it: the status\n"
     "                      block's fields (--apply: what the get-from-printer step\n"
     "                      changed in the printer's UI core), the ten total-status\n"
     "                      fields (--blocks: nine SNMP blocks), the status requested\n"
     "                      and stored, whether it is due again, the stored record,\n"
     "                      or its deletion; --png-wait draws the wait dialog as it\n"
     "                      stands during the exchange\n",
     41, true, PrinterInfo}};

}  // namespace
}  // namespace zvhost
