// A guard over the objects a stamp operation selects into a DC: the object
// that was there before the first selection is selected back, and the
// objects the guard owns are deleted, on every path out of the operation.
#pragma once

#include "platform/gdi/gdi.h"

namespace Stamp {

template <class T>
class CStampGdiUtil {
public:
    // owns 1: the guard deletes the objects it selects.
    CStampGdiUtil(HDC dc, int owns) : owns_(owns), dc_(dc) {}
    CStampGdiUtil(const CStampGdiUtil&) = delete;
    CStampGdiUtil& operator=(const CStampGdiUtil&) = delete;

    // Selects the object; keepPrevious 1 remembers what it replaces as the
    // object to select back.  Replacing an object this guard selected and
    // owns deletes that object.  1 when the DC answered the object it had.
    int Select(T object, int keepPrevious) {
        if (!object) return 0;
        const HGDIOBJ previous = SelectObject(dc_, object);
        if (previous) {
            if (keepPrevious) {
                previous_ = previous;
            } else if (owns_ && last_ && previous == HGDIOBJ(last_) && last_ != object) {
                DeleteObject(last_);
            }
        }
        last_ = object;
        return previous ? 1 : 0;
    }

    ~CStampGdiUtil() {
        if (dc_ && previous_) SelectObject(dc_, previous_);
        if (last_ && owns_) DeleteObject(last_);
    }

private:
    int owns_;
    HDC dc_;
    HGDIOBJ previous_ = nullptr;
    T last_ = nullptr;
};

}  // namespace Stamp
