// The profile layer keeps the files it parsed (sixteen of them, by path and
// change time), so an INI file an input writes stays parsed after the input:
// the run's allocations outnumber its frees, and libFuzzer then runs the
// input again and scans the whole heap for a leak, after every input whose
// INI differs from the one before. A change of any profile file clears those
// parses: the targets that write INI files end each input with one to a
// scratch file of their own, so every input also starts with nothing parsed.
#pragma once

#include "platform/base/ini.h"

namespace fuzz_profiles {

// `scratch` is a Windows path in a folder that exists.
inline void ForgetParsed(const char16_t* scratch) {
    static bool flip = false;
    flip = !flip;
    WritePrivateProfileStringW(u"fuzz", u"n", flip ? u"1" : u"0", scratch);
}

}  // namespace fuzz_profiles
