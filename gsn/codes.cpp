// The mapping of internal results to exported codes.
#include "gsn/codes.h"

#include "gsn/gsn.h"

namespace zv::gsn {

// Folds the local channel's small negative codes and the -101 to -109 range into the exported set.
// The numberings differ: the channel's -5, buffer too small, leaves as -4.
int32_t MapResult(int r) {
  switch (r) {
    case 0: return GSN_OK;
    case kGsnRefused:
    case -1: return GSN_REFUSED;
    case -2: return GSN_OFFLINE;
    case kGsnNoCommandChannel:
    case -19:
    case -3: return GSN_NO_COMMAND_CHANNEL;
    case kGsnBufferTooSmall:
    case -5: return GSN_BUFFER_TOO_SMALL;
    case kGsnInvalidArgument:
    case -7: return GSN_INVALID_ARGUMENT;
    case kGsnNoObject:
    case -8: return GSN_OUT_OF_MEMORY;
    case -9: return GSN_EXCHANGE_FAILED;
    case kGsnTimeout:
    case -10: return GSN_TIMEOUT;
    case kGsnWrongType: return GSN_WRONG_TYPE;
    case kGsnSnmpFailed: return GSN_SNMP_FAILED;
    case kGsnThread:
    case -15:
    case -14:
    case -13:
    case -12:
    case -11:
    case -6:
    case -4: return GSN_OTHER;
    // Other values pass unchanged. Map a result once only: a second pass would turn that -4 into
    // -100.
    default: return r;
  }
}

}  // namespace zv::gsn
