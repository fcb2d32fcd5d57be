// zvarrange's one argument, "key,printer,user" or "key,printer,user,keyword":
// the key runs to the first comma, the printer name to the second, the user
// name to the third comma or the end, the rest is the keyword. In the printer
// name and in the key (the driver name, which the printer-settings page's
// job-arranger button writes with its quotes made "!" as well) every
// exclamation mark stands for a double quote. The instance name
// (the single-instance mutex) is "key,printer,user", each field made
// file-safe as the job exchange store makes names (spl::FileSafeName: a
// backslash, a double quote and the other characters a file name cannot hold
// become commas).
#pragma once

#include <string>

namespace zv::arr {

struct ArrangerArgument {
  std::string key, printer, user, keyword;
  bool idDisplay = false;  // the keyword is exactly "Eazfnfdfi"
  std::string instanceName;
};

// False when a field is empty.
bool ParseArrangerArgument(const std::string& text, ArrangerArgument* out);

}  // namespace zv::arr
