// Win32 error codes in words, for the messages of tools: the codes this
// platform gives, each in a short phrase; any other as "error N".
#pragma once

#include <string>

#include "platform/base/types.h"

namespace zv {

std::string ErrorText(DWORD code);

}  // namespace zv
