// The local-port query: the device ID or the serial number of a printer on
// a local port (USB, IEEE 1394, parallel), asked through the spooler's
// bidirectional channel. Each answer is delivered directly on the caller's
// thread (no receive queue, no receive thread) under its request id.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gsn/log.h"
#include "gsn/printer_inf.h"

namespace zv::gsn {

constexpr size_t kMaxBlock = 2048;      // the largest answer one request may deliver
constexpr int kMaxConnectItems = 11;
inline constexpr char kUFNamePrefix[] = "UFName:";

// The subset of the maker's channel library that the query needs, over the
// per-printer objects.
class CSmallQKAPI {
 public:
  explicit CSmallQKAPI(CGSNLog* log) : log_(log) {}
  ~CSmallQKAPI();

  // "UFName:" + printer: the channel count, -19, or a code; the printer name into portName.
  int GetConnectInfo(const char* text, std::string& portName, uint8_t (*items)[8]);
  // 0 with the device ID's bytes, or a code.
  int ReadDeviceID(uint32_t requestId, const char* printer, std::vector<uint8_t>& data);
  // 28 with the inquiry's filtered answer (possibly empty), or a code.
  int SendSerialInquiry(uint32_t requestId, const char* printer, std::vector<uint8_t>& data);
  CPrinterInf* FindOrCreate(const std::string& printer);
  // Shutdown: every channel closed, every printer object freed.
  void Shutdown();
  size_t PrinterCount() const { return printers_.size(); }

 private:
  CGSNLog* log_;
  std::map<std::string, std::unique_ptr<CPrinterInf>> printers_;
};

class CGSNLocal {
 public:
  explicit CGSNLocal(CGSNLog* log) : log_(log), api_(log) {}
  ~CGSNLocal() { api_.Shutdown(); }

  // Internal codes (mapped by the dispatcher).
  int GetSerialNumber(const char* printer, unsigned char* buffer, uint32_t* length);
  int GetDeviceID(const char* printer, unsigned char* buffer, uint32_t* length);
  // "@RKP ANSWER SERIALNUMBER=" serial CR LF -> the serial and a NUL; 0, -102, -108.
  static int SetSerialNumber(const uint8_t* reply, size_t length, unsigned char* buffer, uint32_t* lengthInOut,
                             CGSNLog* log = nullptr);

  CSmallQKAPI& Api() { return api_; }

 private:
  int PreCommunicationProc(const char* printer, uint8_t (*items)[8], std::string& portName);
  uint32_t NextRequestId();

  CGSNLog* log_;
  CSmallQKAPI api_;
  uint32_t counter_ = 0;
};

}  // namespace zv::gsn
