// Whether the tests run in a build with the address sanitizer, where a page
// through the print path's programs costs seconds and a whole document
// minutes: the end-to-end tests that print cut their documents down there.
#pragma once

namespace zv::test {

inline constexpr bool kUnderSanitizers =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace zv::test
