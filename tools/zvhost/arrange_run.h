// zvhost arrange run: the job arranger started as the spooler hook starts
// it, played from a script and drawn to PNG files.
#pragma once

#include <string>
#include <vector>

namespace zvhost {

extern const char kArrangeRunUsage[];
int ArrangeRun(const std::vector<std::string>& a);

}  // namespace zvhost
