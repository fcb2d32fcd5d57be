// The serial-number library zvGSN as its callers bind it: four exports found
// by name in the module that the driver INI names under SmallQKAPIModule.
//
// Every export returns 0 for success or a negative exported code (GsnCode).
// The two queries follow a two-call protocol: on entry *length is the
// buffer's size in bytes (a missing buffer counts as size 0); on return it
// holds the size the answer needs, both on success and on GSN_BUFFER_TOO_SMALL,
// which leaves the buffer untouched. A network printer's answer is its SNMP
// string value followed by a NUL that the size counts.
#pragma once

#include <cstdint>

extern "C" {

enum GsnCode : int32_t {
  GSN_OK = 0,
  GSN_REFUSED = -1,              // SNMP error status, port of no known monitor, channel cannot use the port
  GSN_OFFLINE = -2,              // the channel reports the port's server or the device offline
  GSN_NO_COMMAND_CHANNEL = -3,   // the printer offers no usable command channel
  GSN_BUFFER_TOO_SMALL = -4,     // *length holds the size needed
  GSN_INVALID_ARGUMENT = -5,     // missing printer name, length pointer or port name
  GSN_OUT_OF_MEMORY = -6,        // memory, or an object could not be created
  GSN_EXCHANGE_FAILED = -7,      // the bidirectional exchange failed or its reply was not recognised
  GSN_TIMEOUT = -8,              // no answer within the time limit
  GSN_WRONG_TYPE = -9,           // the answer has the wrong type or form
  GSN_SNMP_FAILED = -10,         // the SNMP request failed (no answer, refused, malformed reply)
  GSN_NOT_INITIALIZED = -11,
  GSN_OTHER = -100,
};

typedef int32_t (*PFN_GSNInitialize)(void);
typedef int32_t (*PFN_GSNRelease)(void);
typedef int32_t (*PFN_GSNGetDeviceID)(const char* printerName, unsigned char* buffer, uint32_t* length);
typedef int32_t (*PFN_GSNGetSerialNumber)(const char* printerName, unsigned char* buffer, uint32_t* length);

}  // extern "C"
