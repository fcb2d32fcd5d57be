// UserIF::CConvUnit: lengths between tenths of a millimetre, hundredths of
// an inch and printer dots at one resolution.  Every conversion goes through
// whole dots and rounds half away from zero; the print settings and the user
// paper-size dialog all convert through it at 600 dots per inch.
#pragma once

#include "platform/base/types.h"

namespace UserIF {

class CConvUnit {
public:
    explicit CConvUnit(LONG dotsPerInch = 600) : resolution_(dotsPerInch) {}
    virtual ~CConvUnit() = default;

    LONG Resolution() const { return resolution_; }

    // One step each: the value times the ratio, rounded half away from zero.
    LONG TenthsMmToDots(LONG tenths) const;
    LONG DotsToTenthsMm(LONG dots) const;
    LONG HundredthsInchToDots(LONG hundredths) const;
    LONG DotsToHundredthsInch(LONG dots) const;

    // Between the two length units through whole dots (the dot count taken
    // as an unsigned 32-bit number, as the dialog's sizes are).
    DWORD TenthsMmToHundredthsInch(DWORD tenths) const;
    DWORD HundredthsInchToTenthsMm(DWORD hundredths) const;

    // x rounded half away from zero.
    static LONG Nearest(double x);

private:
    LONG resolution_;
};

}  // namespace UserIF
