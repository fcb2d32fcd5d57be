// The network query: the device ID or the serial number of a printer read
// from its SNMP agent.
#pragma once

#include "gsn/log.h"
#include "gsn/snmp_wrapper.h"

namespace zv::gsn {

inline constexpr char kDeviceIdOid[] = "1.3.6.1.4.1.32473.1.2.2.1.1.1.1.1";
inline constexpr char kSerialNumberOid[] = "1.3.6.1.4.1.32473.1.2.2.1.1.1.5.1";

class CGSNTcpip {
 public:
  // Neither is owned; both outlive this object.
  CGSNTcpip(CGSNLog* log, CSnmpWrapper* wrapper) : log_(log), wrapper_(wrapper) {}

  int GetDeviceID(const char* address, unsigned char* buffer, uint32_t* length);
  int GetSerialNumber(const char* address, unsigned char* buffer, uint32_t* length);
  // 0 with the string value and a NUL in the buffer; -101 (the agent's error
  // status), -102 (buffer too small), -103 (no address), -108 (not an octet
  // string), -109 (the exchange failed). The length gets the size needed
  // (value + NUL) on 0 and -102.
  int SnmpGet(const char* address, const char* oid, unsigned char* buffer, uint32_t* length);

 private:
  CGSNLog* log_;
  CSnmpWrapper* wrapper_;
};

}  // namespace zv::gsn
