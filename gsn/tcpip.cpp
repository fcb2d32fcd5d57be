// The network query.
#include "gsn/tcpip.h"

#include <cstring>

namespace zv::gsn {

// Works in two calls: a null or short buffer gets the needed size, and a second call with that
// size gets the value. Failures other than a short buffer leave the length untouched.
int CGSNTcpip::SnmpGet(const char* address, const char* oid, unsigned char* buffer, uint32_t* length) {
  int rc = 0;
  if (!address || !*address || !length) {
    rc = kGsnInvalidArgument;
  } else {
    SnmpValue value;
    int32_t status = 0;
    // The null community selects the wrapper's default, taken from the settings.
    int w = wrapper_->Get(address, nullptr, oid, value, status);
    if (w == SNMPWRAPPER_OK && status != 0) {
      rc = kGsnRefused;
    } else if (w != SNMPWRAPPER_OK) {
      rc = kGsnSnmpFailed;
    } else if (value.syntax != 4) {
      rc = kGsnWrongType;
    } else {
      // The NUL counts: a ten-byte value needs 11, so a length of 10 is refused and set to 11.
      size_t need = value.bytes.size() + 1;
      if (!buffer || *length < need) {
        rc = kGsnBufferTooSmall;
      } else {
        // An empty vector may have a null data(), which memcpy must not be given.
        if (!value.bytes.empty()) std::memcpy(buffer, value.bytes.data(), value.bytes.size());
        buffer[value.bytes.size()] = 0;
      }
      *length = uint32_t(need);
    }
    if (w == SNMPWRAPPER_OK) wrapper_->ReleaseValue(value);
  }
  LogStep(log_, "CGSNTcpip::SnmpGet", "nRC", rc);
  return rc;
}

int CGSNTcpip::GetDeviceID(const char* address, unsigned char* buffer, uint32_t* length) {
  int rc = SnmpGet(address, kDeviceIdOid, buffer, length);
  LogStep(log_, "CGSNTcpip::GetDeviceID", "nRC", rc);
  return rc;
}

int CGSNTcpip::GetSerialNumber(const char* address, unsigned char* buffer, uint32_t* length) {
  int rc = SnmpGet(address, kSerialNumberOid, buffer, length);
  LogStep(log_, "CGSNTcpip::GetSerialNumber", "nRC", rc);
  return rc;
}

}  // namespace zv::gsn
