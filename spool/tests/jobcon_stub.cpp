// A job-control module for the binding tests: five entries by ordinal (with
// ZV_STUB_WITHOUT_3, ordinal 3 is missing). The calls do nothing.
#include "platform/base/types.h"

extern "C" {
ZV_EXPORT uint64_t JcBegin(const void*, void*, int, int) { return 1; }
ZV_EXPORT BOOL JcEnd(uint64_t) { return TRUE; }
ZV_EXPORT void JcBound() {}
ZV_EXPORT BOOL JcPage(uint64_t, const char*, int, const void*) { return TRUE; }
ZV_EXPORT uint64_t JcReBegin(uint64_t, const void*, void*, int, int, int, int) { return 1; }
}

ZV_EXPORT const ZvOrdinal zv_ordinals[] = {
    {1, reinterpret_cast<void*>(&JcBegin)},
    {2, reinterpret_cast<void*>(&JcEnd)},
#ifndef ZV_STUB_WITHOUT_3
    {3, reinterpret_cast<void*>(&JcBound)},
#endif
    {4, reinterpret_cast<void*>(&JcPage)},
    {5, reinterpret_cast<void*>(&JcReBegin)},
    {0, nullptr},
};
