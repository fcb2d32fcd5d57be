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

// Beside the definition of a function that is called through a pointer (an
// export looked up by name or ordinal, a table entry, a test double): fails
// the compile unless the function has exactly the type Pfn that its callers
// call it through.
#define ZV_CHECK_PROC_TYPE(name, Pfn) \
  static_assert(std::is_same_v<decltype(&name), Pfn>, #name " is not defined with the type of " #Pfn)
