// The printer's channel state and the serial inquiry.
#include "gsn/printer_inf.h"

#include <cstring>

#include "gsn/ports.h"
#include "platform/base/strings.h"
#include "platform/sync/sync.h"

namespace zv::gsn {

namespace {
// Talks to one printer by sending lists of requests over its channel, and keeps two caches.
// Refresh asks for the device ID, loads the profile and builds the channel table from both;
// GetConnectInf and GetDeviceID reuse the result until the profile's time runs out. SendCommand
// goes through Exchange, which frames the command and needs that table to report a usable command
// channel. FilterReply strips status and ID lines from the answer, and a reply the caller had no
// room for is held for a repeat of the same command.
constexpr char kStatusAnswer[] = "@RKP STATUS CODE=";
constexpr char kIdEcho[] = "@RKP ID\r\n";
constexpr size_t kIdEchoLength = 9;

void Append(std::vector<uint8_t>& v, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  v.insert(v.end(), b, b + n);
}
void AppendLe32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
}  // namespace

// The ID line follows the command, and FilterReply uses its last copy in the reply to cut the
// answer. For a 28-byte command the sum is 2 + 28 + 9 + 2 + 7 = 48 bytes.
std::vector<uint8_t> BuildCommandBlock(const uint8_t* command, size_t length) {
  std::vector<uint8_t> b = {0x1B, 0x01};
  Append(b, command, length);
  Append(b, kIdEcho, kIdEchoLength);
  b.push_back(0x1B);
  b.push_back(0x01);
  Append(b, "@RKP \r\n", 7);
  return b;
}

// Six little-endian words, two single bytes and two ID lines: 24 + 2 + 18 = 44 bytes.
std::vector<uint8_t> BuildTerminateBlock() {
  std::vector<uint8_t> b;
  for (uint32_t v : {1u, 1u, 0u, 9u, 9u, 0u}) AppendLe32(b, v);
  b.push_back(0x0C);
  b.push_back(0x0A);
  Append(b, kIdEcho, kIdEchoLength);
  Append(b, kIdEcho, kIdEchoLength);
  return b;
}

// Works on a copy of the reply, so a failed call leaves out and *size as they were.
int FilterReply(const CChannelTable& table, const uint8_t* reply, size_t length, uint8_t* out, uint32_t* size) {
  if (!reply || length == 0 || !size) return -7;
  std::vector<uint8_t> r(reply, reply + length);
  const size_t statusLen = sizeof(kStatusAnswer) - 1;
  while (table.FindCommandChannel() && !r.empty()) {
    const uint8_t* after = FindBytes(kStatusAnswer, statusLen, r.data(), r.size());
    if (!after) break;
    // FindBytes gives the position after the match, so the length of the text is taken off to
    // reach its start.
    size_t at = static_cast<size_t>(after - r.data()) - statusLen;
    size_t end = r.size();
    for (size_t k = at + statusLen; k < r.size(); ++k)
      if (r[k] == 0x0A) {
        end = k + 1;
        break;
      }
    r.erase(r.begin() + static_cast<ptrdiff_t>(at), r.begin() + static_cast<ptrdiff_t>(end));
  }
  if (!table.FindCommandChannel()) return -9;
  int echoes = 0;
  size_t last = 0;
  for (size_t from = 0; from < r.size();) {
    const uint8_t* after = FindBytes(kIdEcho, kIdEchoLength, r.data() + from, r.size() - from);
    if (!after) break;
    ++echoes;
    last = static_cast<size_t>(after - r.data()) - kIdEchoLength;
    from = last + kIdEchoLength;
  }
  if (echoes) {
    // Data, echo and 0C in that order leave the data alone. Bytes after the form feed are kept,
    // whereas without a form feed everything from the last echo on is dropped.
    size_t end = r.size();
    bool formFeed = false;
    for (size_t k = last + kIdEchoLength; k < r.size(); ++k)
      if (r[k] == 0x0C) {
        end = k + 1;
        formFeed = true;
        break;
      }
    if (formFeed) r.erase(r.begin() + static_cast<ptrdiff_t>(last), r.begin() + static_cast<ptrdiff_t>(end));
    else r.resize(last);
  }
  if (!r.empty()) {
    if (r.size() > *size || !out) return -9;
    std::memcpy(out, r.data(), r.size());
    *size = static_cast<uint32_t>(r.size());
    return 0;
  }
  // A lone echo is a valid empty answer; an empty rest without any echo is a failure.
  if (echoes == 1) {
    *size = 0;
    return 0;
  }
  return -9;
}

// Members are initialised in their declared order, so name_ is ready, already cut to 259
// characters, when wideName_ is converted from it.
CPrinterInf::CPrinterInf(const std::string& printer, CGSNLog* log)
    : name_(printer.substr(0, kMaxPortName)), wideName_(MbToU16(name_)), log_(log), channel_(log) {
  if (log_) log_->Line(kLogLifetime, 0, "new CPrinterInf", name_.c_str(), 0);
}

CPrinterInf::~CPrinterInf() {
  if (log_) log_->Line(kLogLifetime, 0, "delete CPrinterInf", name_.c_str(), 0);
}

// Returns rc unchanged, so callers can log and return in one statement, with or without a log.
int CPrinterInf::Log(const char* message, int rc, const void* data, size_t dataLength) {
  if (!log_) return rc;
  if (data && dataLength)
    log_->LineWithData(kLogPrinterInf, (rc ? kMarkError : 0) | kMarkData, data, dataLength, message, "rc", rc);
  else
    log_->Line(kLogPrinterInf, rc ? kMarkError : 0, message, "rc", rc);
  return rc;
}

int CPrinterInf::CheckSupportPort() {
  auto fail = [&](const char* reason, bool error) {
    if (log_) log_->Line(kLogPrinterInf, error ? kMarkError : 0, reason, nullptr, 0);
    return -1;
  };
  if (name_.empty()) return fail("CPrinterInf::CheckSupportPort Return (m_lpPrinterName is NULL)", true);
  auto port = GetPrinterPortName(name_.c_str());
  if (!port) return fail("CPrinterInf::CheckSupportPort Return (Failed to GetPortName)", true);
  if (!IsLocalPortName(port->c_str())) return fail("CPrinterInf::CheckSupportPort Return (Not Local port)", false);
  if (IsStandardTcpIpPort(port->c_str())) return fail("CPrinterInf::CheckSupportPort Return (TCP/IP port)", false);
  // A port can pass the prefix test and still be refused: LPT1 connected to a network share is
  // caught only here.
  if (IsNetLptPort(port->c_str())) return fail("CPrinterInf::CheckSupportPort Return (NetLPT port)", false);
  if (log_) log_->Line(kLogPrinterInf, 0, "CPrinterInf::CheckSupportPort Return", port->c_str(), 0);
  return 0;
}

// Unsigned subtraction stays right when the tick counter wraps: a stamp of 0xFFFFFF00 checked at
// 0x100 gives an age of 512 ms. The age must be strictly below the limit, so a limit of 0 turns
// the cache off.
bool CPrinterInf::Fresh() const {
  return haveDeviceId_ && profile_ && static_cast<DWORD>(GetTickCount() - deviceIdTick_) < profile_->devIdNoChkTime;
}

// Packs the id into bytes 0 to 3, the mode into 4 and 5, the reserved field into 6 and 7. The
// result is the table's full count even when maxItems ended the copy sooner, and -19 for an empty
// table.
int CPrinterInf::CopyItems(uint8_t (*items)[8], int maxItems) const {
  int n = table_.Count();
  if (n == 0) return -19;
  for (int i = 0; i < n && i < maxItems; ++i) {
    const ChannelInfo& e = table_.Entry(i);
    std::memcpy(items[i], &e.id, 4);
    std::memcpy(items[i] + 4, &e.mode, 2);
    std::memcpy(items[i] + 6, &e.reserved, 2);
  }
  return n;
}

// The cached ID is dropped before the request, so a failed refresh cannot leave an old one looking
// current. The table is not cleared and keeps its last build.
int CPrinterInf::Refresh() {
  deviceId_.clear();
  haveDeviceId_ = false;
  deviceIdTick_ = 0;
  std::vector<uint8_t> buffer(kMaxDeviceId);
  uint32_t size = kMaxDeviceId;
  BidiRequestItem items[2];
  items[0].schema = kSchemaSetPrinterName;
  items[0].input = wideName_.c_str();
  items[0].inputSize = static_cast<uint32_t>((wideName_.size() + 1) * 2);
  items[1].schema = kSchemaGetDeviceID;
  items[1].output = buffer.data();
  items[1].outputSize = &size;
  int rc = channel_.SendRecvBidiContainer(wideName_, items, 2);
  if (rc) return rc;
  if (size == 0) return -2;
  deviceId_.assign(buffer.begin(), buffer.begin() + size);
  haveDeviceId_ = true;
  deviceIdTick_ = GetTickCount();
  // Loaded at the first successful request and reused, so later changes to its file are not seen
  // while this object holds it.
  if (!profile_) profile_ = std::make_unique<ChannelProfile>(ReadProfile(name_.c_str()));
  if (profile_->read) {
    auto port = GetPrinterPortName(name_.c_str());
    table_.Build(*profile_, port ? port->c_str() : nullptr, deviceId_.data(), deviceId_.size());
  } else {
    profile_.reset();
  }
  return 0;
}

int CPrinterInf::GetConnectInf(uint8_t (*items)[8], int maxItems) {
  Log("CPrinterInf::GetConnectInf Enter", 0);
  if (Fresh()) return Log("CPrinterInf::GetConnectInf Exist DevID Return", CopyItems(items, maxItems));
  int rc = Refresh();
  if (rc == 0) rc = CopyItems(items, maxItems);
  else if (rc == QKPER_SEND) {
    Log("CPrinterInf::GetConnectInf Change QKPER_SEND to QKPER_NOTSUPPORT", rc);
    rc = QKPER_NOTSUPPORT;
  }
  return Log("CPrinterInf::GetConnectInf Return", rc);
}

int CPrinterInf::GetDeviceID(uint8_t* buffer, uint32_t* size) {
  Log("CPrinterInf::GetDeviceID Enter", 0);
  if (!size) return -7;
  bool fresh = Fresh();
  if (!fresh) {
    int rc = Refresh();
    if (rc) return Log("CPrinterInf::GetDeviceID Return", rc);
  }
  // With a null or short buffer *size still gets the needed length and the ID stays cached, so a
  // retry within the cache time copies it without asking the printer again.
  int rc = 0;
  if (buffer && *size >= deviceId_.size()) std::memcpy(buffer, deviceId_.data(), deviceId_.size());
  else rc = -5;
  *size = static_cast<uint32_t>(deviceId_.size());
  return Log(fresh ? "CPrinterInf::GetDeviceID Exist DevID Return" : "CPrinterInf::GetDeviceID Return", rc,
             rc ? nullptr : deviceId_.data(), rc ? 0 : deviceId_.size());
}

int CPrinterInf::Exchange(const uint8_t* command, size_t length) {
  // The old reply and command go before any check, so after a failed exchange SendCommand finds
  // nothing stored to hand out.
  storedReply_.clear();
  haveReply_ = false;
  lastCommand_.clear();
  uint32_t capacity = profile_ ? profile_->ReceiveBufferSize() : kDefaultRcvBuffSize;
  std::vector<uint8_t> receive(capacity);
  if (!table_.CommandChannelUsable()) return -3;
  std::vector<uint8_t> block = BuildCommandBlock(command, length);
  std::vector<uint8_t> terminate = BuildTerminateBlock();
  uint32_t received = capacity;
  BidiRequestItem items[3];
  items[0].schema = kSchemaSetPrinterName;
  items[0].input = wideName_.c_str();
  items[0].inputSize = static_cast<uint32_t>((wideName_.size() + 1) * 2);
  items[1].schema = kSchemaSendCommand;
  items[1].input = block.data();
  items[1].inputSize = static_cast<uint32_t>(block.size());
  items[1].output = receive.data();
  items[1].outputSize = &received;
  items[2].schema = kSchemaSetTerminateInf;
  items[2].input = terminate.data();
  items[2].inputSize = static_cast<uint32_t>(terminate.size());
  int rc = channel_.SendRecvBidiContainer(wideName_, items, 3);
  if (rc == -2) rc = -9;
  if (rc) return rc;
  storedReply_.assign(received, 0);
  uint32_t filtered = received;
  rc = FilterReply(table_, receive.data(), received, storedReply_.data(), &filtered);
  if (rc) {
    storedReply_.clear();
    return rc;
  }
  storedReply_.resize(filtered);
  lastCommand_.assign(command, command + length);
  haveReply_ = filtered != 0;
  if (!haveReply_) lastCommand_.clear();
  return 0;
}

// A caller may ask for the size first: the first call sends the command and returns -5 with the
// length, and a second call with the same bytes and enough room gets the held reply without
// another send. Delivery empties the store, so a further call sends again.
int CPrinterInf::SendCommand(uint32_t channel, const uint8_t* command, size_t length, uint8_t* buffer,
                             uint32_t* size) {
  (void)channel;  // the inquiry's channel; its use is checked against the table
  Log("CPrinterInf::SendCommand Enter", 0, command, length);
  if (!command || !size) return -7;
  if (haveReply_ && lastCommand_.size() == length && std::memcmp(lastCommand_.data(), command, length) == 0) {
    if (!buffer || *size < storedReply_.size()) {
      *size = static_cast<uint32_t>(storedReply_.size());
      return Log("CPrinterInf::SendCommand Return", -5);
    }
    std::memcpy(buffer, storedReply_.data(), storedReply_.size());
    *size = static_cast<uint32_t>(storedReply_.size());
    storedReply_.clear();
    haveReply_ = false;
    lastCommand_.clear();
    return Log("CPrinterInf::SendCommand Exist RecvData Return", 0, buffer, *size);
  }
  int rc = Exchange(command, length);
  if (rc) return Log("CPrinterInf::SendCommand Return", rc);
  if (haveReply_ && (!buffer || *size < storedReply_.size())) {
    *size = static_cast<uint32_t>(storedReply_.size());
    return Log("CPrinterInf::SendCommand Return", -5);
  }
  if (haveReply_) {
    std::memcpy(buffer, storedReply_.data(), storedReply_.size());
    *size = static_cast<uint32_t>(storedReply_.size());
    storedReply_.clear();
    haveReply_ = false;  // the last command stays
  } else {
    *size = 0;
  }
  return Log("CPrinterInf::SendCommand Return", 0, buffer, *size);
}

}  // namespace zv::gsn
