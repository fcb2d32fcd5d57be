/*
 * Scales by the resolution over the units in an inch, 254 tenths of a millimetre or 100
 * hundredths, in double; the divisions answer 0 for a resolution of 0.
 */
#include "ui/core/convunit.h"

namespace UserIF {

LONG CConvUnit::Nearest(double x) { return x >= 0 ? LONG(x + 0.5) : LONG(x - 0.5); }

LONG CConvUnit::TenthsMmToDots(LONG tenths) const { return Nearest(double(tenths) * resolution_ / 254.0); }

LONG CConvUnit::DotsToTenthsMm(LONG dots) const {
    return resolution_ != 0 ? Nearest(double(dots) * 254.0 / resolution_) : 0;
}

LONG CConvUnit::HundredthsInchToDots(LONG hundredths) const {
    return Nearest(double(hundredths) * resolution_ / 100.0);
}

LONG CConvUnit::DotsToHundredthsInch(LONG dots) const {
    return resolution_ != 0 ? Nearest(double(dots) * 100.0 / resolution_) : 0;
}

// Rounds twice, once to dots and once to the target unit: 2100 tenths at 600 dpi are 4961 dots,
// which give 827 hundredths.
DWORD CConvUnit::TenthsMmToHundredthsInch(DWORD tenths) const {
    const DWORD dots = DWORD(Nearest(double(tenths) * resolution_ / 254.0));
    return resolution_ != 0 ? DWORD(Nearest(double(dots) * 100.0 / resolution_)) : 0;
}

DWORD CConvUnit::HundredthsInchToTenthsMm(DWORD hundredths) const {
    const DWORD dots = DWORD(Nearest(double(hundredths) * resolution_ / 100.0));
    return resolution_ != 0 ? DWORD(Nearest(double(dots) * 254.0 / resolution_)) : 0;
}

}  // namespace UserIF
