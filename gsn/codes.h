// Result codes inside the serial-number library and their one mapping to the
// exported codes of gsn/gsn.h.
#pragma once

#include <cstdint>

namespace zv::gsn {

// Internal codes of the dispatcher and the network query; -1 to -19 come from
// the local channel.
constexpr int kGsnRefused = -101;          // SNMP error status, port of no known monitor, no address
constexpr int kGsnBufferTooSmall = -102;
constexpr int kGsnInvalidArgument = -103;
constexpr int kGsnNoObject = -104;         // an object could not be created
constexpr int kGsnThread = -105;
constexpr int kGsnTimeout = -106;
constexpr int kGsnNoCommandChannel = -107;
constexpr int kGsnWrongType = -108;
constexpr int kGsnSnmpFailed = -109;

// The SNMP wrapper's codes, each naming the step that failed.
enum _tagSNMPWRAPPER_ERROR : int {
  SNMPWRAPPER_OK = 0,
  SNMPWRAPPER_STARTUP = 4,      // the socket could not be made
  SNMPWRAPPER_ENTITY = 5,       // the address could not be used
  SNMPWRAPPER_SEND = 6,         // sending failed, or the address is not a loopback address
  SNMPWRAPPER_TIMEOUT = 7,      // no answer within the time-out (or the peer refused it)
  SNMPWRAPPER_CONTEXT = 8,      // the community
  SNMPWRAPPER_OID = 9,          // the object identifier text
  SNMPWRAPPER_VBL = 10,         // the binding list
  SNMPWRAPPER_PDU = 11,         // encoding the request
  SNMPWRAPPER_PDU_DATA = 12,    // the answer's fields malformed
  SNMPWRAPPER_VARBIND = 13,     // the answer's binding missing or malformed
};

// Internal result -> exported code.
int32_t MapResult(int internal);

}  // namespace zv::gsn
