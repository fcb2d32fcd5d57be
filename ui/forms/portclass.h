// The port classification of a printer: its port name by the rules of the
// platform, and, when the name does not tell, a probe of the channels the
// bidirectional library offers for it.  With the printer's IPv4 address
// read over SNMP.
#pragma once

#include <cstddef>
#include <string>

#include "platform/base/types.h"
#include "ui/printer/formchannel.h"

namespace Forms {

// The port name of a printer (level 2 of the spooler's record); false when
// the printer cannot be opened or read.
bool GetPrinterPortName(const char* printer, char* port, size_t capacity);

// The printer's driver name (the model's key of the settings store); empty
// when the printer cannot be opened or read.
std::string GetPrinterDriverName(const char* printer);

// kPortNone, kPortLocal or kPortNetwork (portnames.h).  libraryPath: the
// full path of the bidirectional library, or null for no probe.  With an
// address buffer a network port needs its address, else the result is 0.
int ClassifyPrinterPort(const char* printer, const char16_t* libraryPath, char* address, size_t capacity,
                        int platformKind);

// The printer's address over SNMP as "a.b.c.d" (capacity at least 16); 1 or 0.
int GetSnmpPrinterAddress(const char* printer, Printer::QkapiBinding& binding, char* address, size_t capacity);

}  // namespace Forms
