// zvarrange's one argument, "key,printer,user" or "key,printer,user,keyword":
// the key runs to the first comma, the printer name to the second, the user
// name to the third comma or the end, the rest is the keyword. In the printer
// name every exclamation mark stands for a double quote. The instance name
// (the single-instance mutex) is "key,printer,user" with every backslash a
// comma.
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
