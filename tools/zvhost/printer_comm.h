// The printer's status replies as the host tool prints them (zvhost bidi and
// zvhost printer-info).
#pragma once

namespace DDI {
class CRequestStatus_Ver177;
class CTotalStatus;
}  // namespace DDI

namespace zvhost {

// The fields of a status block of version 177 by name.
void PrintStatusFields(const DDI::CRequestStatus_Ver177& r);
// The ten fields of a total status, one line each.
void PrintTotalStatusFields(const DDI::CTotalStatus& t);

}  // namespace zvhost
