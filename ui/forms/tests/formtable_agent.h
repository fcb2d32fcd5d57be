// net-snmp's agent serving the printer's form table (testmachine.h's pass
// script) on a loopback port with the community "kestrl".
#pragma once

#include <filesystem>
#include <sstream>
#include <string>

#include "common/snmp/testsupport/snmpd.h"
#include "ui/forms/tests/testmachine.h"

namespace formtest {

// Starts it in dir with the python3 at `python`; false with the reason in
// the agent's Error().
inline bool StartFormTableAgent(snmptest::Snmpd& agent, const std::filesystem::path& dir, const std::string& python) {
    std::ostringstream config;
    config << "rocommunity kestrl 127.0.0.1\npass_persist .1.3.6.1.4.1.32473 " << python << " "
           << (dir / "forms.py").string() << "\n";
    return agent.Start(dir, config.str(), "kestrl", "1.3.6.1.4.1.32473.1.2.2.41.1.1.3.1",
                       {{"forms.py", kFormTableScript}});
}

}  // namespace formtest
