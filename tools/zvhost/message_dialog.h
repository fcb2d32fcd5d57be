// `zvhost dialog PRINTER 1243 --message ID`: the notice the user can hide,
// opened as the settings pages open it.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/window/input.h"

namespace UIProc {
class CUIProcMgr;
}

namespace zvhost {

// Runs the notice of the message id with the dialog input already set
// (scripted: true when a script was given, else the notice is shown and
// closed with OK); renders it to png when given.  The exit code of the
// command.
int RunHideableMessage(UIProc::CUIProcMgr& manager, int messageId, const std::string& png, bool scripted);

}  // namespace zvhost
