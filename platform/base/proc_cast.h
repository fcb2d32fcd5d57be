// Converting a procedure address to the function type it really has.
//
// Entry points travel through tables and loader calls as one generic
// function-pointer type (FARPROC, PFN, a slot type) and are called through
// their real type. The conversion goes by way of `void (*)()`, the type the
// language sets aside for holding any function address, so compilers take it
// as intended rather than as an accidental mismatch. Calling the result is
// right only when To is the type the function was defined with.
#pragma once

#include <type_traits>

namespace zv {

template <typename To, typename From>
inline To ProcCast(From f) noexcept {
  static_assert(std::is_pointer_v<To> && std::is_function_v<std::remove_pointer_t<To>>,
                "ProcCast converts to a function pointer");
  static_assert(std::is_pointer_v<From> && std::is_function_v<std::remove_pointer_t<From>>,
                "ProcCast converts from a function pointer");
  return reinterpret_cast<To>(reinterpret_cast<void (*)()>(f));
}

}  // namespace zv
