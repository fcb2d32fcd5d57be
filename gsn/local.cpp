// The local-port query.
#include "gsn/local.h"

#include <cstring>

#include "gsn/codes.h"

namespace zv::gsn {

namespace {
// Answers two questions about a local printer, its device ID and its serial number, through one
// kept object per printer name. A query first fetches the connect items by way of GetConnectInfo;
// the serial number then needs a command channel that is both written and read, while the device
// ID does not look at the items. The answer arrives in a vector, is held against the block limit
// and is copied to the caller's buffer. A negative code ends a query at the step that produced it.
constexpr char kAnswerPrefix[] = "@RKP ANSWER SERIALNUMBER=";
// Counted without the NUL. The 26 and 27 in SetSerialNumber are this length plus one and plus two,
// so they must change with it.
constexpr size_t kAnswerPrefixLength = 25;
}  // namespace

CSmallQKAPI::~CSmallQKAPI() { Shutdown(); }

void CSmallQKAPI::Shutdown() {
  // Channels are closed before their objects are freed. A second call finds the map empty, as when
  // CGSNLocal's destructor has shut down api_ and the member's own destructor follows.
  for (auto& [name, p] : printers_) p->CloseChannel();
  printers_.clear();
}

CPrinterInf* CSmallQKAPI::FindOrCreate(const std::string& printer) {
  auto it = printers_.find(printer);
  if (it != printers_.end()) return it->second.get();
  try {
    auto p = std::make_unique<CPrinterInf>(printer, log_);
    // Taken before the move empties p; the map owns the object, and the pointer holds until
    // Shutdown.
    CPrinterInf* raw = p.get();
    printers_.emplace(printer, std::move(p));
    return raw;
  } catch (const std::exception&) {
    return nullptr;
  }
}

int CSmallQKAPI::GetConnectInfo(const char* text, std::string& portName, uint8_t (*items)[8]) {
  if (!text || !items) return -7;
  const size_t prefix = sizeof(kUFNamePrefix) - 1;
  if (std::strncmp(text, kUFNamePrefix, prefix) != 0 || std::strlen(text) <= prefix) return -1;
  std::string printer = text + prefix;
  CPrinterInf* p = FindOrCreate(printer);
  if (!p) return -1;
  if (int rc = p->CheckSupportPort()) return rc;
  int count = p->GetConnectInf(items, kMaxConnectItems);
  // The name is handed back for -19 too, although callers here treat that as a failure; with 0
  // channels portName stays as it was.
  if (count > 0 || count == -19) {
    if (printer.size() > 259) return -1;
    portName = printer;
  }
  return count;
}

int CSmallQKAPI::ReadDeviceID(uint32_t requestId, const char* printer, std::vector<uint8_t>& data) {
  (void)requestId;
  if (!printer) return -7;
  CPrinterInf* p = FindOrCreate(printer);
  if (!p) return -1;
  if (int rc = p->CheckSupportPort()) return rc;
  uint32_t size = 0;
  // The first call passes no buffer and is expected to fail with -5 while reporting the size; the
  // second fills a vector of that size, then trimmed to what was written.
  int rc = p->GetDeviceID(nullptr, &size);
  if (rc == -5 && size == 0) return -5;
  if (rc == -5) {
    data.assign(size, 0);
    rc = p->GetDeviceID(data.data(), &size);
    if (rc == 0) data.resize(size);
  }
  if (rc) data.clear();
  return rc;
}

int CSmallQKAPI::SendSerialInquiry(uint32_t requestId, const char* printer, std::vector<uint8_t>& data) {
  (void)requestId;
  if (!printer) return -7;
  CPrinterInf* p = FindOrCreate(printer);
  if (!p) return -1;
  if (int rc = p->CheckSupportPort()) return rc;
  const auto* inquiry = reinterpret_cast<const uint8_t*>(kSerialInquiry);
  uint32_t size = 0;
  int rc = p->SendCommand(kCommandChannel, inquiry, kSerialInquiryLength, nullptr, &size);
  // Same two-step pattern as ReadDeviceID, but 0 on the first call means that the printer had
  // nothing to say. A -5 without a size falls through and is returned as an error.
  if (rc == -5 && size) {
    data.assign(size, 0);
    rc = p->SendCommand(kCommandChannel, inquiry, kSerialInquiryLength, data.data(), &size);
    if (rc == 0) data.resize(size);
  } else if (rc == 0) {
    data.clear();  // an empty answer
  }
  if (rc) {
    data.clear();
    return rc;
  }
  return static_cast<int>(kSerialInquiryLength);
}

uint32_t CGSNLocal::NextRequestId() {
  // Ids start at 1. After 0xFFFFFFFF the counter gives 0, which both queries refuse with -7.
  counter_ = counter_ == 0xFFFFFFFFu ? 0 : counter_ + 1;
  return counter_;
}

int CGSNLocal::PreCommunicationProc(const char* printer, uint8_t (*items)[8], std::string& portName) {
  std::string text = std::string(kUFNamePrefix) + printer;
  int rc = api_.GetConnectInfo(text.c_str(), portName, items);
  LogStep(log_, "CGSNLocal::CallGetConnectInfo", "nRC", rc);
  LogStep(log_, "CGSNLocal::PreCommunicationProc", "nRC", rc);
  return rc;
}

int CGSNLocal::SetSerialNumber(const uint8_t* reply, size_t length, unsigned char* buffer, uint32_t* lengthInOut,
                               CGSNLog* log) {
  int rc = 0;
  if (!reply || length < kAnswerPrefixLength + 2 || std::memcmp(reply, kAnswerPrefix, kAnswerPrefixLength) != 0 ||
      reply[length - 2] != '\r' || reply[length - 1] != '\n') {
    rc = kGsnWrongType;
  } else {
    // The size needed is the serial plus a NUL. For an 8-character serial the reply is 25 + 8 + 2
    // = 35 bytes, so need is 9, 8 bytes are copied and the NUL lands at index 8.
    const uint32_t need = static_cast<uint32_t>(length - 26);
    if (!buffer || *lengthInOut < need) {
      rc = kGsnBufferTooSmall;
    } else {
      std::memcpy(buffer, reply + kAnswerPrefixLength, length - 27);
      buffer[length - 27] = 0;
    }
    *lengthInOut = need;
  }
  LogStep(log, "CGSNLocal::SetSerialNumber", "nRC", rc);
  return rc;
}

int CGSNLocal::GetSerialNumber(const char* printer, unsigned char* buffer, uint32_t* length) {
  uint8_t items[kMaxConnectItems][8] = {};
  std::string portName;
  int rc = PreCommunicationProc(printer, items, portName);
  if (rc < 0) return rc;
  bool usable = false;
  for (int i = 0; i < rc && i < kMaxConnectItems; ++i) {
    uint32_t id;
    uint16_t mode;
    // An item holds the id in bytes 0 to 3 and the mode in bytes 4 and 5; memcpy reads them
    // without relying on the byte array's alignment.
    std::memcpy(&id, items[i], 4);
    std::memcpy(&mode, items[i] + 4, 2);
    if (id == kCommandChannel && (mode & 3) == 3) usable = true;
  }
  LogStep(log_, "CGSNLocal::CheckChnlInfo", "bRC", usable ? 1 : 0);
  if (!usable) return kGsnNoCommandChannel;
  uint32_t id = NextRequestId();
  if (id == 0) return -7;
  std::vector<uint8_t> reply;
  rc = api_.SendSerialInquiry(id, portName.c_str(), reply);
  if (rc < 0) {
    LogStep(log_, "CGSNLocal::GetSerialNumber", "nRC", rc);
    return rc;
  }
  // Delivered directly: an empty answer has nothing to wait for.
  if (reply.empty()) rc = kGsnTimeout;
  else if (reply.size() > kMaxBlock) rc = -5;
  else rc = SetSerialNumber(reply.data(), reply.size(), buffer, length, log_);
  LogStep(log_, "CGSNLocal::GetSerialNumber", "nRC", rc);
  return rc;
}

int CGSNLocal::GetDeviceID(const char* printer, unsigned char* buffer, uint32_t* length) {
  uint8_t items[kMaxConnectItems][8] = {};
  std::string portName;
  int rc = PreCommunicationProc(printer, items, portName);
  if (rc < 0) return rc;
  uint32_t id = NextRequestId();
  if (id == 0) return -7;
  std::vector<uint8_t> data;
  rc = api_.ReadDeviceID(id, printer, data);
  if (rc == 0) {
    if (data.size() > kMaxBlock) {
      rc = -5;
    } else {
      // Unlike the serial number, the device ID is copied as it came, with no NUL added or
      // counted.
      if (buffer && *length >= data.size()) std::memcpy(buffer, data.data(), data.size());
      else rc = kGsnBufferTooSmall;
      *length = static_cast<uint32_t>(data.size());
    }
  }
  LogStep(log_, "CGSNLocal::GetDeviceID", "nRC", rc);
  return rc;
}

}  // namespace zv::gsn
