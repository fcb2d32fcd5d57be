// The resident-form back end's own binding of the bidirectional library and
// its two raw exchanges: an SNMP datagram on the printer's SNMP channel and
// the form-list inquiry on the job-language channel.  The library is loaded,
// bound and initialised for one back-end operation and released at its end;
// every exchange opens its channel and closes it before it returns.
#pragma once

#include <functional>
#include <string>

#include "platform/base/types.h"
#include "ui/printer/qkapi.h"

namespace Printer {

struct QkapiBinding {
    HMODULE module = nullptr;
    DWORD reserved[2] = {0, 0};
    PFN_QKInitialize initialize = nullptr;
    PFN_QKRelease release = nullptr;
    PFN_QKGetDeviceID getDeviceId = nullptr;
    PFN_QKGetAvailableChannel getAvailableChannel = nullptr;
    PFN_QKOpenChannel openChannel = nullptr;
    PFN_QKCloseChannel closeChannel = nullptr;
    PFN_QKGetStatus getStatus = nullptr;
    PFN_QKSend send = nullptr;
    PFN_QKReceive receive = nullptr;
};

// Channel types of the back end.
constexpr LONG kFormChannelJobLanguage = 0x10010002;
constexpr LONG kFormChannelSnmp = 4;

// The form-list inquiry (18 bytes, no ESC 01 in front).
constexpr char kFormListInquiry[] = "@RKP SDC FORMLIST\n";

// The full path the library is loaded from: a name with a folder as it
// stands; a bare name joined to the driver's folder; no name the INI's
// library name there.  Empty when there is nothing to load (never a name for
// the loader to search).
std::u16string QkapiPath(const std::u16string& driverFolder, const std::u16string& name,
                         const std::u16string& iniModule);

// Loads the library from a full path into a zeroed binding: 1, or 0 when the
// path is not absolute or the module does not load.
int LoadQkapi(QkapiBinding& binding, const std::u16string& path);
// 1 when all nine exports were found and QKInitialize answered 0; otherwise
// the library is unloaded: 0 for a missing export, else the QKInitialize
// result (never 1).
LONG BindQkapi(QkapiBinding& binding);
// QKRelease; its nonzero result is returned and the library stays loaded; on
// 0 the library is unloaded, the binding zeroed and 1 returned.
LONG UnbindQkapi(QkapiBinding& binding);

// A channel handle (> 0) or a result <= 0: 10 attempts for the job-language
// channel, 1 for any other, back to back; -5 when no entry has the type.
LONG OpenPrinterChannel(QkapiBinding& binding, const char* printer, LONG type);

// Whether a datagram is the answer being waited for (false: wait for the
// next one on the same channel, within a bounded number of receives).
using ReplyFilter = std::function<bool(const BYTE* data, DWORD size)>;
// The most datagrams one exchange takes before it gives up waiting.
constexpr int kMaxForeignReplies = 16;

// Sends one SNMP datagram and receives the reply into `reply` (room for
// capacity + 1 bytes: a zero is written after the received bytes).  1 when
// a reply of at least one byte (that the filter accepts) arrived, else 0.
int SnmpSendReceive(const char* printer, QkapiBinding& binding, const BYTE* request, LONG length, BYTE* reply,
                    DWORD capacity, DWORD* received, const ReplyFilter& filter = nullptr);

// The form-list inquiry: 0 when a reply arrived (its length in *received),
// else the failing result with the size the library reported in *received
// (-4 and the needed size for a null buffer and capacity 0).
LONG SendFormListInquiry(const char* printer, QkapiBinding& binding, BYTE* reply, DWORD capacity, DWORD* received);

}  // namespace Printer
