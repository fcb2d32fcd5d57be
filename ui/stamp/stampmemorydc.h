// The owner of one memory DC: deleted when the owner goes or takes another.
#pragma once

#include "platform/gdi/gdi.h"
#include "ui/core/errortrap.h"

namespace Stamp {

class CMemoryDC : public CErrorTrap {
public:
    CMemoryDC() = default;
    explicit CMemoryDC(HDC dc) : dc_(dc) {}
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
    ~CMemoryDC() override { Reset(nullptr); }

    // A memory DC compatible with `like` (null: with the screen) in place of
    // the one held; false when none could be made.
    bool Create(HDC like) {
        Reset(CreateCompatibleDC(like));
        return dc_ != nullptr;
    }
    void Reset(HDC dc) {
        if (dc_) DeleteDC(dc_);
        dc_ = dc;
    }
    HDC Get() const { return dc_; }
    operator HDC() const { return dc_; }

private:
    HDC dc_ = nullptr;
};

}  // namespace Stamp
