// The library object and the dispatch of the queries.
#include "gsn/main.h"

#include <cstring>
#include <new>
#include <string>

#include "gsn/codes.h"
#include "gsn/ports.h"

namespace zv::gsn {

// Builds the object and answers both queries along one path. The queue's port name is looked up
// first: a local port sends the query over the printer's channel by queue name, while another port
// is resolved to an address that is asked through the SNMP wrapper. Either way the internal code
// is mapped at the single exit. The log and the wrapper are made in advance because the query
// objects, built later, are handed their raw pointers.
int CGSNMain::Create(std::unique_ptr<CGSNMain>& out) {
  out.reset();
  // The constructor is private, so make_unique cannot be used here; the nothrow form turns a
  // failed allocation into a null pointer.
  std::unique_ptr<CGSNMain> m(new (std::nothrow) CGSNMain());
  if (!m) return -6;  // the object itself: out of memory
  try {
    ReadSettings(m->logSettings_, m->snmpSettings_);
    m->wrapper_ = std::make_unique<CSnmpWrapper>(kSnmpTimeoutMs, m->snmpSettings_.port, m->snmpSettings_.community);
    m->log_ = std::make_unique<CGSNLog>(m->logSettings_.flagMask, m->logSettings_);
  } catch (const std::bad_alloc&) {
    return kGsnNoObject;
  }
  out = std::move(m);
  return 0;
}

// Without these resets the members would go in reverse order of declaration, log_ first, although
// tcpip_ and local_ were given its raw pointer.
CGSNMain::~CGSNMain() {
  // The network query first, the local one (every printer's channel closed),
  // then the wrapper (its socket), then the log.
  tcpip_.reset();
  local_.reset();
  wrapper_.reset();
  log_.reset();
}

int32_t CGSNMain::GetDeviceID(const char* printer, unsigned char* buffer, uint32_t* length) {
  return Dispatch(true, printer, buffer, length);
}

int32_t CGSNMain::GetSerialNumber(const char* printer, unsigned char* buffer, uint32_t* length) {
  return Dispatch(false, printer, buffer, length);
}

int32_t CGSNMain::Dispatch(bool deviceId, const char* printer, unsigned char* buffer, uint32_t* length) {
  const std::string fn = deviceId ? "CGSNMain::GetDeviceID" : "CGSNMain::GetSerialNumber";
  CGSNLog* log = log_.get();
  LogStep(log, (fn + " - Start").c_str(), nullptr, 0);
  int rc = 0;
  if (!printer || !length) {
    rc = kGsnInvalidArgument;
  } else {
    std::optional<std::string> port = GetPrinterPortName(printer);
    rc = port ? 0 : kGsnInvalidArgument;
    LogStep(log, (fn + " - PortName").c_str(), port ? port->c_str() : nullptr, rc);
    if (port && IsLocalPortName(port->c_str())) {
      if (!local_) local_.reset(new (std::nothrow) CGSNLocal(log));
      if (!local_)
        rc = kGsnNoObject;
      else
        rc = deviceId ? local_->GetDeviceID(printer, buffer, length) : local_->GetSerialNumber(printer, buffer, length);
    } else if (port) {
      char address[kAddressSize] = {};
      // The first lookup only classifies the port, the second fills the buffer. A known port whose
      // address cannot be read leaves address[0] at 0, which is why that byte is tested too.
      if (LookupPortAddress(port->c_str(), nullptr) != PORTCHECK_KNOWN ||
          LookupPortAddress(port->c_str(), address) != PORTCHECK_KNOWN || !address[0]) {
        // No known network monitor, or no address to ask: refused, nothing written.
        rc = kGsnRefused;
        LogStep(log, (fn + " - Invalid Connection").c_str(), "nRC", rc);
      } else {
        if (!tcpip_) {
          tcpip_.reset(new (std::nothrow) CGSNTcpip(log, wrapper_.get()));
        }
        if (!tcpip_)
          rc = kGsnNoObject;
        else
          rc = deviceId ? tcpip_->GetDeviceID(address, buffer, length) : tcpip_->GetSerialNumber(address, buffer, length);
      }
    }
  }
  int32_t mapped = MapResult(rc);
  LogStep(log, (fn + " - End").c_str(), "nRC", mapped);
  if (mapped == 0 && buffer && length) {
    std::string data(reinterpret_cast<const char*>(buffer), strnlen(reinterpret_cast<const char*>(buffer), *length));
    LogStep(log, (fn + (deviceId ? " - DeviceID Data" : " - SerialNumber Data")).c_str(), data.c_str(), 0);
  }
  return mapped;
}

}  // namespace zv::gsn
