// The notifier through which the playback worker shows the manual-duplex
// message ("turn the sheets over"). It never blocks without limit: the
// default waits the customary 1,000 ms before the message, then, with no one
// on this system to answer a message box, logs the message and lets the job
// go on. Tests install a scripted notifier that answers at once.
#pragma once

#include <functional>
#include <string>

#include "platform/base/types.h"

namespace zv::spl {

// (message text, caption, the window the message belongs to: the one the
// job arranger set on the job through ZVSetOwnerWindow, or none). Returns
// when the message is answered or given up.
using SplNotifier = std::function<void(const std::u16string& text, const std::string& caption, HWND owner)>;

// Replaces the notifier (an empty one restores the default).
void SetSplNotifier(SplNotifier notifier);
void SplNotify(const std::u16string& text, const std::string& caption, HWND owner = nullptr);

}  // namespace zv::spl
