// The stamp objects a data manager makes for the stamp dialogs: a stamp
// manager for the watermarks (kind 0) and one for the security texts (kind
// 1), over the printer's file paths, its user data files and the UI
// resources, and the stamp page, the UI core's side of the stamp lists,
// which the XML UI core tells of every selection (CUICore::SetStampPage).
#pragma once

#include "ui/stamp/corestamppage.h"
#include "ui/stamp/stampmanager.h"

namespace UIProc {

inline constexpr int kStampManagerStamps = Stamp::kWatermarkManager;
inline constexpr int kStampManagerTints = Stamp::kSecurityTextManager;

using IStampManager = Stamp::CStampManager;
using IStampPage = UICore::CCoreStampPage;

}  // namespace UIProc
