// The form-overlay product's subcommands of zvhost forms (formproduct.cpp).
#pragma once

#include <string>
#include <vector>

namespace zvhost {

// caps, spec, fit, face and base.
bool IsFormProductCommand(const std::string& sub);
// a: PRINTER, the subcommand, its arguments.
int FormProductCommand(const std::vector<std::string>& a);

}  // namespace zvhost
