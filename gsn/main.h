// The library object behind the exports: the log, the SNMP wrapper, the
// network and local queries made at their first use, and the dispatch of a query by the
// kind of the queue's port.
#pragma once

#include <memory>

#include "gsn/local.h"
#include "gsn/log.h"
#include "gsn/settings.h"
#include "gsn/snmp_wrapper.h"
#include "gsn/tcpip.h"

namespace zv::gsn {

class CGSNMain {
 public:
  // 0 with the object built; -6 when it cannot be allocated; -104 when a part
  // cannot be made (nothing is kept).
  static int Create(std::unique_ptr<CGSNMain>& out);
  ~CGSNMain();

  // Internal results are mapped here, once: these return exported codes.
  int32_t GetDeviceID(const char* printer, unsigned char* buffer, uint32_t* length);
  int32_t GetSerialNumber(const char* printer, unsigned char* buffer, uint32_t* length);

  CGSNLog* Log() { return log_.get(); }
  CGSNLocal* Local() { return local_.get(); }

 private:
  CGSNMain() = default;
  int32_t Dispatch(bool deviceId, const char* printer, unsigned char* buffer, uint32_t* length);

  std::unique_ptr<CSnmpWrapper> wrapper_;
  std::unique_ptr<CGSNTcpip> tcpip_;
  std::unique_ptr<CGSNLocal> local_;  // made at the first local query
  GSNLogSettings logSettings_;
  GSNSnmpSettings snmpSettings_;
  std::unique_ptr<CGSNLog> log_;
};

}  // namespace zv::gsn
