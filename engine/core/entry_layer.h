// The exported C entry layer of an engine module, made from the entry-point
// list of immd_api.h. The one source of a module that is its entry layer:
//
//   1. reopens namespace immd_module and there gives each entry it answers
//      itself, under the entry's own name:
//        - a function of the entry's exact type,
//        - IMMD_ROUTE(name, target): the entry goes to a function of the
//          entry's exact type elsewhere in the module,
//        - IMMD_ANSWER(name, status): the entry answers status, whatever it
//          is given;
//      every other entry goes to the engine core (immd::<name>), DllMain to
//      this layer's own (which keeps the module handle);
//   2. defines IMMD_OMIT_<name> as IMMD_OMITTED for each entry of the list
//      the module does not export;
//   3. writes IMMD_EXPORT_ENTRIES(extra) once, extra being an X-list of the
//      module's entries beyond the list (IMMD_NO_EXTRA_ENTRIES for none).
//
// The layer exports ZV_EXPORT functions named as the entries and the
// zv_ordinals table of the exported ones, in the order of the lists. A
// module's own entry of the wrong type does not compile.
#pragma once

#include "engine/core/immd.h"
#include "platform/base/types.h"

// The layer's defaults: the engine core, and a DllMain that keeps the
// module's handle on process attach and does nothing else.
namespace immd_layer {
using namespace immd;

// The one source that includes this header is the module's entry layer, so
// these are the module's own (static: declared here, not in an unnamed
// namespace, they hide the core's DllMain).
static HMODULE g_moduleHandle = nullptr;

static int32_t DllMain(void* module, uint32_t reason, void*) {
  if (reason == 1) g_moduleHandle = static_cast<HMODULE>(module);
  return 1;
}

// An entry that answers Status, whatever it is given.
template <class Pfn, ImmdStatus Status>
struct Answer;
template <class... Args, ImmdStatus Status>
struct Answer<ImmdStatus (*)(Args...), Status> {
  static ImmdStatus Call(Args...) { return Status; }
};

}  // namespace immd_layer

// The module's own entries; names it does not declare are found in the
// layer's defaults.
namespace immd_module {
using namespace immd_layer;
}  // namespace immd_module

#define IMMD_ROUTE(name, target) constexpr PFN_##name name = &target
#define IMMD_ANSWER(name, status) \
  constexpr PFN_##name name = &::immd_layer::Answer<PFN_##name, status>::Call

// IMMD_OMIT_<name> defined as IMMD_OMITTED leaves the entry out.
#define IMMD_OMITTED ~, 1
#define IMMD_NO_EXTRA_ENTRIES(X)

#define IMMD_LAYER_CAT(a, b) IMMD_LAYER_CAT_(a, b)
#define IMMD_LAYER_CAT_(a, b) a##b
#define IMMD_LAYER_SECOND(a, b, ...) b
#define IMMD_LAYER_SECOND_OF(...) IMMD_LAYER_SECOND(__VA_ARGS__)
// 1 when IMMD_OMIT_<name> is IMMD_OMITTED, else 0.
#define IMMD_LAYER_OMITTED(name) IMMD_LAYER_SECOND_OF(IMMD_OMIT_##name, 0, )

// (T0, T1, ...) as the parameters (T0 a0, T1 a1, ...) and the arguments
// (a0, a1, ...); the list's entries take one to seven parameters.
#define IMMD_LAYER_COUNT(...) IMMD_LAYER_COUNT_(__VA_ARGS__, 7, 6, 5, 4, 3, 2, 1, )
#define IMMD_LAYER_COUNT_(t0, t1, t2, t3, t4, t5, t6, n, ...) n
#define IMMD_LAYER_PARAMS(params) IMMD_LAYER_PARAMS_ params
#define IMMD_LAYER_PARAMS_(...) (IMMD_LAYER_CAT(IMMD_LAYER_PARAMS_, IMMD_LAYER_COUNT(__VA_ARGS__))(__VA_ARGS__))
#define IMMD_LAYER_PARAMS_1(t0) t0 a0
#define IMMD_LAYER_PARAMS_2(t0, t1) t0 a0, t1 a1
#define IMMD_LAYER_PARAMS_3(t0, t1, t2) t0 a0, t1 a1, t2 a2
#define IMMD_LAYER_PARAMS_4(t0, t1, t2, t3) t0 a0, t1 a1, t2 a2, t3 a3
#define IMMD_LAYER_PARAMS_5(t0, t1, t2, t3, t4) t0 a0, t1 a1, t2 a2, t3 a3, t4 a4
#define IMMD_LAYER_PARAMS_6(t0, t1, t2, t3, t4, t5) t0 a0, t1 a1, t2 a2, t3 a3, t4 a4, t5 a5
#define IMMD_LAYER_PARAMS_7(t0, t1, t2, t3, t4, t5, t6) t0 a0, t1 a1, t2 a2, t3 a3, t4 a4, t5 a5, t6 a6
#define IMMD_LAYER_ARGS(params) IMMD_LAYER_ARGS_ params
#define IMMD_LAYER_ARGS_(...) (IMMD_LAYER_CAT(IMMD_LAYER_ARGS_, IMMD_LAYER_COUNT(__VA_ARGS__)))
#define IMMD_LAYER_ARGS_1 a0
#define IMMD_LAYER_ARGS_2 a0, a1
#define IMMD_LAYER_ARGS_3 a0, a1, a2
#define IMMD_LAYER_ARGS_4 a0, a1, a2, a3
#define IMMD_LAYER_ARGS_5 a0, a1, a2, a3, a4
#define IMMD_LAYER_ARGS_6 a0, a1, a2, a3, a4, a5
#define IMMD_LAYER_ARGS_7 a0, a1, a2, a3, a4, a5, a6

// One exported entry: it calls the module's own or the default, which must
// have the entry's exact type.
#define IMMD_LAYER_ENTRY(ord, name, ret, params) \
  IMMD_LAYER_CAT(IMMD_LAYER_ENTRY_, IMMD_LAYER_OMITTED(name))(name, ret, params)
#define IMMD_LAYER_ENTRY_1(name, ret, params)
#define IMMD_LAYER_ENTRY_0(name, ret, params)                  \
  ZV_EXPORT ret name IMMD_LAYER_PARAMS(params) {               \
    constexpr PFN_##name entry = ::immd_module::name;          \
    return entry IMMD_LAYER_ARGS(params);                      \
  }

#define IMMD_LAYER_ORDINAL(ord, name, ret, params) \
  IMMD_LAYER_CAT(IMMD_LAYER_ORDINAL_, IMMD_LAYER_OMITTED(name))(ord, name)
#define IMMD_LAYER_ORDINAL_1(ord, name)
#define IMMD_LAYER_ORDINAL_0(ord, name) {ord, reinterpret_cast<void*>(&name)},

#define IMMD_EXPORT_ENTRIES(extra)                                         \
  IMMD_ENTRY_POINTS(IMMD_LAYER_ENTRY)                                      \
  extra(IMMD_LAYER_ENTRY)                                                  \
  ZV_EXPORT const ZvOrdinal zv_ordinals[] = {                              \
      IMMD_ENTRY_POINTS(IMMD_LAYER_ORDINAL) extra(IMMD_LAYER_ORDINAL){0, nullptr}};
