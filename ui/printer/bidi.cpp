// DDI::CBidi: the bidirectional channel client.
#include "ui/printer/bidi.h"

#include <cstring>
#include <new>

#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "ui/ddi/qkapidll.h"
#include "ui/printer/snmpclient.h"
#include "ui/printer/statusreply.h"
#include "ui/printer/totalstatus.h"
#include "common/snmp/client.h"

namespace DDI {

namespace {

// Two codes count as "call again with a buffer of this size". A plain 0 does not, so a size query
// that succeeds without announcing a size is treated as a failure by the callers.
bool IsSizeAnswer(LONG r) { return r == Printer::kQkMoreData || r == Printer::kQkMoreDataAlt; }

// A buffer of an announced size, or false when memory runs out.
bool Allocate(std::vector<BYTE>& v, size_t size) {
    try {
        // Zero filling means that bytes the library leaves unwritten read as 0. Only bad_alloc is
        // caught; the callers cap the size at kMaxLibraryAnswer first.
        v.assign(size, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

HWND IBidiManager::ShowWaitWindow(int messageId) {
    (void)messageId;
    // By default there is no window. CloseWaitWindow accepts null, so the two calls can be paired
    // without a test.
    return nullptr;
}

void IBidiManager::CloseWaitWindow(HWND window) {
    if (window != nullptr) DestroyWindow(window);
}

template <typename Fn>
Fn CBidi::Export(const char* name) const {
    // Answers null when the library was not taken, is not loaded or lacks the export, so callers
    // test the pointer instead of the library.
    if (library == nullptr || library->Module() == nullptr) return nullptr;
    return reinterpret_cast<Fn>(GetProcAddress(library->Module(), name));
}

CBidi::~CBidi() {
    // Initialize sets the flag only after QKInitialize succeeded, which keeps the release paired
    // with it.
    if (initialised && library != nullptr) library->Release();
}

int CBidi::Initialize(IBidiManager* manager, HWND owner, int showMessages) {
    // A repeated call succeeds without looking at its manager, so the client stays bound to the
    // first library it prepared.
    if (initialised == 1) return 1;
    library = manager != nullptr ? manager->Library() : nullptr;
    // Preset so that a missing library or a missing export takes the same failure path as a
    // refusal by QKInitialize.
    LONG result = Printer::kQkMissing;
    if (library != nullptr) {
        auto init = Export<PFN_QKInitialize>("QKInitialize");
        if (init != nullptr) result = init();
        if (result == 0) {
            initialised = 1;
            return 1;
        }
    }
    // Cleared so that later calls find no exports and a new Initialize starts afresh.
    library = nullptr;
    if (showMessages && manager != nullptr) {
        if (result == -21)
            ShowMessage(nullptr, manager, kCaptionDriver, kTextLibraryBusy, MB_OK);
        else
            ShowMessage(owner, manager, kCaptionRefusal, kTextLibraryFailed, MB_OK | MB_ICONWARNING);
    }
    return 0;
}

int CBidi::OpenChannel(IBidiManager* manager, const char* printer, HANDLE* handle, DWORD mask, DWORD* type,
                       BYTE* error, int listKind) {
    // Stores the code, if wanted, and returns 0 for the caller to pass on. On failure *handle is
    // left as it was, though *type may already be set when only the opening failed.
    auto fail = [&](BYTE code) {
        if (error != nullptr) *error = code;
        return 0;
    };
    if (manager == nullptr || printer == nullptr || handle == nullptr) return fail(kBidiNoInput);
    if (library == nullptr) return fail(kBidiLibraryFailed);
    auto deviceId = Export<PFN_QKGetDeviceID>("QKGetDeviceID");
    auto channels = Export<PFN_QKGetAvailableChannel>("QKGetAvailableChannel");
    auto open = Export<PFN_QKOpenChannel>("QKOpenChannel");
    if (deviceId == nullptr || channels == nullptr || open == nullptr) return fail(kBidiLibraryFailed);

    // The device's model.
    DWORD size = 0;
    // The first call passes no buffer and only learns the size, which is capped before anything is
    // allocated.
    if (!IsSizeAnswer(deviceId(1, printer, nullptr, &size)) || size > Printer::kMaxLibraryAnswer)
        return fail(kBidiLibraryFailed);
    std::vector<BYTE> id;
    if (!Allocate(id, size)) return fail(kBidiNoMemory);
    DWORD got = size;
    if (deviceId(1, printer, id.data(), &got) != 0) return fail(kBidiLibraryFailed);
    std::u16string wideModel = manager->ModelName();
    if (wideModel.size() > 260) wideModel.resize(260);
    const std::string model = zv::U16ToMb(wideModel);
    // Checked before any channel is opened, so a different model on the port receives no request.
    if (!ModelMatches(id.data(), id.size(), model)) return fail(kBidiWrongModel);

    // The channel list and the choice.
    size = 0;
    if (!IsSizeAnswer(channels(1, printer, nullptr, &size)) || size > Printer::kMaxLibraryAnswer)
        return fail(kBidiLibraryFailed);
    std::vector<BYTE> list;
    if (!Allocate(list, size)) return fail(kBidiNoMemory);
    got = size;
    const LONG count = channels(1, printer, list.data(), &got);
    // The return value counts entries of 8 bytes: a 24-byte list allows at most 3, and a count of
    // 4 is refused. Dividing the size instead of multiplying the count rules out an overflow.
    if (count < 0 || size_t(count) > list.size() / 8) return fail(kBidiNoChannel);
    DWORD chosen = 0;
    if (!ChooseChannel(list.data(), size_t(count), mask, listKind, chosen)) return fail(kBidiNoChannel);
    if (type != nullptr) *type = chosen;

    const LONG h = open(1, printer, LONG(chosen));
    if (h < 0) return fail(kBidiLibraryFailed);
    *handle = Printer::ChannelHandle(h);
    return 1;
}

int CBidi::OpenPrinterChannel(IBidiManager* manager, HANDLE* handle, DWORD mask, DWORD* type, BYTE* error) {
    std::string printer;
    int kind = 3;
    if (manager != nullptr) {
        printer = zv::U16ToMb(manager->PrinterName());
        // Kind 2 needs bit 0x8 set in the printer's flags and clear in the UI's: 0x8 with 0x0
        // gives 2, 0x8 with 0x8 stays 3. A null manager is left for OpenChannel to refuse.
        if ((manager->PrinterInfoFlags() & 0x8) != 0 && (manager->UIInfoFlags() & 0x8) == 0) kind = 2;
    }
    return OpenChannel(manager, printer.c_str(), handle, mask, type, error, kind);
}

DWORD CBidi::ReadStatus(std::vector<BYTE>& out, HANDLE* handle) {
    out.clear();
    if (handle == nullptr) return 0;
    DWORD result = 0;
    DWORD size = 0;
    // The order of the tests matters: the buffer is allocated only after the size has been
    // announced and checked.
    if (library != nullptr && IsSizeAnswer(library->GetStatus(*handle, nullptr, &size)) && size > 0 &&
        size <= Printer::kMaxLibraryAnswer && Allocate(out, size)) {
        DWORD got = size;
        // The result is the announced size, equal to out.size(), even if the library reports fewer
        // bytes in got.
        if (library->GetStatus(*handle, out.data(), &got) >= 0) result = size;
    }
    if (result == 0) out.clear();
    CloseChannel(*handle);
    *handle = nullptr;
    return result;
}

int CBidi::SendReceive(HANDLE handle, const BYTE* request, DWORD length, std::vector<BYTE>& reply,
                       DWORD* replyLength) {
    reply.clear();
    if (replyLength != nullptr) *replyLength = 0;
    auto send = Export<PFN_QKSend>("QKSend");
    auto receive = Export<PFN_QKReceive>("QKReceive");
    // Each attempt can make two receive calls with this time-out, so up to six waits can add up.
    const DWORD timeout = Printer::CurrentTimeouts().bidiReceiveMs;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each continue starts over with a new send, so the printer may get the same request three
        // times; it must be one that can be repeated.
        if (send == nullptr || send(handle, request, length) < 0) continue;
        if (receive == nullptr) continue;
        DWORD size = 0;
        const LONG probe = receive(handle, nullptr, &size, timeout);
        if (probe < 0 && probe != Printer::kQkMoreData) continue;
        if (size == 0 || size > Printer::kMaxLibraryAnswer) continue;
        std::vector<BYTE> buffer;
        // Lack of memory ends the loop at once instead of using up the attempts.
        if (!Allocate(buffer, size)) return kSendReceiveNoMemory;
        DWORD got = size;
        if (receive(handle, buffer.data(), &got, timeout) < 0 || got > size) continue;
        // Trimmed to what arrived; reply is filled only after this and so stays empty on failure.
        buffer.resize(got);
        reply = std::move(buffer);
        if (replyLength != nullptr) *replyLength = got;
        return kSendReceiveOk;
    }
    return kSendReceiveFailed;
}

void CBidi::CloseChannel(HANDLE handle) {
    if (auto close = Export<PFN_QKCloseChannel>("QKCloseChannel")) close(handle);
}

int CBidi::ShowMessage(HWND owner, IBidiManager* manager, int caption, int body, UINT style) {
    std::u16string captionText, bodyText;
    if (manager == nullptr || !manager->Text(caption, captionText) || !manager->Text(body, bodyText)) return -1;
    return manager->MessageBox(owner, bodyText, captionText, style);
}

int CBidi::Initialize(UIProc::CUIProcMgr* manager, HWND owner, int showMessages) {
    std::unique_ptr<IBidiManager> view = ManagerView(manager);
    // The view dies on return. Only the library pointer is kept, so the binding has to outlive the
    // view.
    return Initialize(view.get(), owner, showMessages);
}

std::unique_ptr<CTotalStatus> CBidi::GetTotalStatus(HWND owner, UIProc::CUIProcMgr* manager) {
    std::unique_ptr<IBidiManager> view = ManagerView(manager);
    return GetTotalStatus(view.get(), owner);
}

std::unique_ptr<CTotalStatus> CBidi::GetTotalStatus(IBidiManager* manager, HWND owner) {
    // Message display is off: a failed preparation just yields null.
    if (manager == nullptr || !Initialize(manager, owner, 0)) return nullptr;
    HANDLE handle = nullptr;
    DWORD type = 0;
    BYTE error = 0;
    if (!OpenPrinterChannel(manager, &handle, 3, &type, &error)) return nullptr;
    const bool jobLanguage = type == kChannelJobLanguage;  // every other channel carries SNMP
    const std::string community = Printer::ReadCommunityFor(zv::U16ToMb(manager->DriverName()));
    std::unique_ptr<CTotalStatus> result;
    // This path goes through SendReceive and its retries for each block, while the single reply
    // below is sent for once.
    if (!jobLanguage && (manager->UIInfoFlags() & 0x40) != 0) {
        std::vector<BYTE> blocks;
        const bool ok = AssembleTotalStatusBlocks(
            [&](const std::vector<BYTE>& request, std::vector<BYTE>& reply) {
                DWORD got = 0;
                return SendReceive(handle, request.data(), DWORD(request.size()), reply, &got);
            },
            community, [] { return zv::snmp::NewRequestId(); }, blocks);
        if (ok) result = CreateTotalStatus(blocks.data(), blocks.size(), 0);
        CloseChannel(handle);
        return result;
    }
    // The id ties the SNMP reply to its request in the check below; the job language has no such
    // check, hence 0.
    const int32_t id = jobLanguage ? 0 : zv::snmp::NewRequestId();
    const std::vector<BYTE> request = jobLanguage ? TotalStatusInquiry() : TotalStatusBlockRequest(community, id, 1);
    size_t head = jobLanguage ? kTotalStatusJobHead : kTotalStatusSnmpHead;
    auto send = Export<PFN_QKSend>("QKSend");
    auto receive = Export<PFN_QKReceive>("QKReceive");
    const DWORD timeout = Printer::CurrentTimeouts().totalStatusMs;
    DWORD size = 0;
    std::vector<BYTE> reply;
    if (!request.empty() && send != nullptr && receive != nullptr &&
        send(handle, request.data(), DWORD(request.size())) >= 0) {
        const LONG probe = receive(handle, nullptr, &size, timeout);
        if ((probe >= 0 || probe == Printer::kQkMoreData) && size > 0 && size <= Printer::kMaxLibraryAnswer &&
            Allocate(reply, size)) {
            DWORD got = size;
            if (receive(handle, reply.data(), &got, timeout) >= 0 && got <= size) {
                reply.resize(got);
                if (!jobLanguage) head = CheckSingleTotalStatusReply(reply, id, request.size());
                // For SNMP, head is now the checked reply's own text offset, with 0 meaning
                // refused. A head of 40 would need at least 240 bytes.
                if (head != 0 && got >= head + kMinTotalStatusText)
                    result = CreateTotalStatus(reply.data(), reply.size(), head);
            }
        }
    }
    // Each failure above falls through to here, so the channel is closed exactly once on this
    // path.
    CloseChannel(handle);
    return result;
}

void InstallBidiClient() {
    // Each call of the factory makes a new CBidi with its own library state.
    SetBidiClientFactory([]() -> std::unique_ptr<IBidiClient> { return std::make_unique<CBidi>(); });
}

}  // namespace DDI
