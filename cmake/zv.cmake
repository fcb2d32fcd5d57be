# Shared build conventions of the package.

add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
add_compile_definitions(_FILE_OFFSET_BITS=64)

# Debug information is line tables only in the flavours that carry it: enough
# for readable sanitizer reports and profiles, and a good part cheaper to
# compile than full information. -DZV_DEBUG_INFO=-g gives a debugger's locals.
set(ZV_DEBUG_INFO -g1 CACHE STRING "Debug information flag of the Debug and RelWithDebInfo builds")
foreach(lang C CXX)
  foreach(cfg DEBUG RELWITHDEBINFO)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1${ZV_DEBUG_INFO}\\2" CMAKE_${lang}_FLAGS_${cfg} "${CMAKE_${lang}_FLAGS_${cfg}}")
  endforeach()
endforeach()
# The product code of the RelWithDebInfo flavours (normal, 32-bit, tsan) is
# optimised at -O1: a fifth cheaper to compile with GCC than -O2, and the
# longest tests took as much CPU time either way (docs/design/build.md). The
# separate fuzz build keeps -O2 for longer fuzzing by hand; benchmarks are
# Release. -DZV_OPT=-O2 gives the build of before.
if(ZV_FUZZ)
  set(ZV_OPT_DEFAULT -O2)
else()
  set(ZV_OPT_DEFAULT -O1)
endif()
set(ZV_OPT ${ZV_OPT_DEFAULT} CACHE STRING "Optimisation flag of the RelWithDebInfo builds")
foreach(lang C CXX)
  string(REGEX REPLACE "(^| )-O2( |$)" "\\1${ZV_OPT}\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
endforeach()

if(ZV_M32)
  add_compile_options(-m32 -msse2 -mfpmath=sse)
  add_link_options(-m32)
endif()

if(ZV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The product code (libraries, modules, tools) is optimised a little: its
  # tests are mostly product code at work under the sanitizers, several times
  # faster at -O1 than at -O0. Test programs and their support libraries
  # stay at -O0, which compiles cheaper (zv_optimise_product_code); the fuzz
  # drivers take this optimisation too (zv_add_fuzzer).
  set(ZV_SANITIZE_OPT -O1 CACHE STRING "Optimisation of the product code in the sanitizer build")
  # The sanitizer build also makes every fuzz target a libFuzzer program, run
  # briefly over its seeds as the test <name>_run (label "fuzz") as in the
  # fuzz build: the product libraries and modules and the fuzz drivers carry
  # libFuzzer's coverage instrumentation there, so the fuzz runs need no build of the
  # tree of their own. Test programs are not instrumented; the sanitizer
  # runtime answers the instrumented libraries' coverage calls in them.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    option(ZV_SANITIZE_FUZZERS "Build the fuzz targets as libFuzzer programs in the sanitizer build too" ON)
  else()
    set(ZV_SANITIZE_FUZZERS OFF)
  endif()
endif()

if(ZV_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(ZV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZV_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The linker: mold where the compiler can use it for this flavour, else lld,
# else the compiler's own (the GNU linker). Linking several hundred programs
# and modules with the sanitizers' runtimes is a good part of a cold build;
# both are several times faster than the GNU linker. -DZV_LINKER=<name> picks
# one (bfd for the GNU linker).
set(ZV_LINKER "" CACHE STRING "Linker for -fuse-ld= (mold, lld, gold, bfd); empty: mold or lld where usable")
if(ZV_LINKER)
  add_link_options(-fuse-ld=${ZV_LINKER})
else()
  include(CheckCXXSourceCompiles)
  # The check builds a program with the flavour's own options (32-bit, the
  # sanitizers' runtimes).
  get_directory_property(zv_compile_flags COMPILE_OPTIONS)
  get_directory_property(zv_link_flags LINK_OPTIONS)
  list(JOIN zv_compile_flags " " CMAKE_REQUIRED_FLAGS)
  set(CMAKE_REQUIRED_QUIET ON)
  foreach(ld mold lld)
    set(CMAKE_REQUIRED_LINK_OPTIONS ${zv_link_flags} -fuse-ld=${ld})
    check_cxx_source_compiles("int main() { return 0; }" ZV_LINKER_${ld}_WORKS)
    if(ZV_LINKER_${ld}_WORKS)
      message(STATUS "Linker: ${ld}")
      add_link_options(-fuse-ld=${ld})
      break()
    endif()
  endforeach()
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  unset(CMAKE_REQUIRED_QUIET)
endif()

# Shared modules are linked with every symbol resolved, so that a missing
# function shows at build time rather than at load time. Not where clang links
# the sanitizers (the fuzz and sanitizer builds): it puts the sanitizer and
# coverage runtimes into the executable only, so a module's references to them
# are resolved when it is loaded.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (ZV_FUZZ OR ZV_SANITIZE))
  set(ZV_NO_UNDEFINED "")
else()
  set(ZV_NO_UNDEFINED -Wl,--no-undefined)
endif()

# GoogleTest: the distribution's build for the native build, built from the
# distribution's sources for the 32-bit build (no 32-bit binaries are shipped).
if(ZV_M32)
  if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  endif()
  set(ZV_GTEST_LIBS gtest gtest_main gmock)
else()
  find_package(GTest REQUIRED)
  set(ZV_GTEST_LIBS GTest::gtest GTest::gtest_main GTest::gmock)
endif()

# A test that runs longer than this is stopped as hung. The sanitizer build's
# longest tests (whole documents printed through the host tool, product code
# at -O0 under the sanitizers) take minutes on two cores and several times
# that on a loaded machine, so the limit is higher there.
if(ZV_SANITIZE)
  set(ZV_TEST_TIMEOUT 1500 CACHE STRING "Seconds after which a test is stopped as hung")
else()
  set(ZV_TEST_TIMEOUT 600 CACHE STRING "Seconds after which a test is stopped as hung")
endif()

# The longest tests carry their running time as COST, so that ctest starts them
# first (cmake/test_costs.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/test_costs.cmake)
function(zv_test_cost name)
  list(FIND ZV_TEST_COSTS ${name} at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET ZV_TEST_COSTS ${at} cost)
    set_tests_properties(${name} PROPERTIES COST ${cost})
  endif()
endfunction()

# Test programs are compiled for quick builds rather than speed: their own
# sources (not the libraries under test, which keep the flavour's flags) at
# -O0 with line tables only in every flavour, and GoogleTest's headers
# precompiled once per build tree and shared by every test program.
set(ZV_TEST_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo,Release>:-O0 ${ZV_DEBUG_INFO}>)
# In a unity batch the sources are included files, and GCC warns of every test
# whose fixture lives in an anonymous namespace of such a file: the tests of
# one program are one executable, so the warning says nothing there.
# Test programs whose own code does the heavy work of their checks (decoding
# and comparing whole pages pixel by pixel, counting inks over a sheet) are
# compiled at -O1 instead (zv_add_test's FAST): at -O0 such a loop over a
# page, each pixel going through the standard containers' uninlined
# accessors, took most of an end-to-end case's time, and several times that
# under the sanitizers.
set(ZV_FAST_TEST_COMPILE_OPTIONS -O1 ${ZV_DEBUG_INFO})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND ZV_TEST_COMPILE_OPTIONS $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  list(APPEND ZV_FAST_TEST_COMPILE_OPTIONS $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()
# Test programs are compiled as unity builds (their sources a few to a
# translation unit), which shares the parsing of headers and the code of
# templates used by every case; sources of one program therefore keep their
# file-local names distinct.
option(ZV_UNITY_TESTS "Compile each test program's sources as a unity build" ON)
set(ZV_TEST_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per translation unit of the test programs' unity builds (0: a program's all)")
# Test programs whose sources share file-local names (helpers, fixtures and
# constants of the same name in several files) are compiled file by file when
# listed here; none is at present (a source that collides is named after SOLO
# in its program's zv_add_test instead).
set(ZV_NO_UNITY_TESTS)
set(ZV_TEST_PCH_DIR ${CMAKE_BINARY_DIR}/_test_pch)
file(WRITE ${ZV_TEST_PCH_DIR}/pch_anchor.cpp "int main() { return 0; }\n")
add_executable(zv_test_pch EXCLUDE_FROM_ALL ${ZV_TEST_PCH_DIR}/pch_anchor.cpp)
set_target_properties(zv_test_pch PROPERTIES ZV_TEST_CODE ON)
target_link_libraries(zv_test_pch PRIVATE ${ZV_GTEST_LIBS} Threads::Threads)
target_compile_options(zv_test_pch PRIVATE ${ZV_TEST_COMPILE_OPTIONS})
target_precompile_headers(zv_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
# The same for the FAST test programs (a header precompiled at one
# optimisation level does not serve another).
add_executable(zv_test_pch_fast EXCLUDE_FROM_ALL ${ZV_TEST_PCH_DIR}/pch_anchor.cpp)
set_target_properties(zv_test_pch_fast PROPERTIES ZV_TEST_CODE ON)
target_link_libraries(zv_test_pch_fast PRIVATE ${ZV_GTEST_LIBS} Threads::Threads)
target_compile_options(zv_test_pch_fast PRIVATE ${ZV_FAST_TEST_COMPILE_OPTIONS})
target_precompile_headers(zv_test_pch_fast PRIVATE <gtest/gtest.h> <gmock/gmock.h>)

# zv_register_test(<name> <dir> <program> [<arg>...])
# Registers a test that runs <program> (a target) in <dir> through
# cmake/run-test.sh, which removes the test's machine root when it passes
# (ZV_KEEP_TEST_ROOTS=1 in the environment keeps them).
function(zv_register_test name wd program)
  add_test(NAME ${name} COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/run-test.sh $<TARGET_FILE:${program}> ${ARGN}
    WORKING_DIRECTORY ${wd})
endfunction()

# zv_add_test(<name> [FAST] LABELS <label>... SOURCES <src>... [SOLO <src>...] [LIBS <lib>...] [WORKDIR <dir>])
# One GoogleTest executable registered as one CTest test carrying its labels.
# Tests get a private ZV_ROOT below the build tree unless they make their own.
# SOLO names sources (also in SOURCES) compiled file by file rather than in the
# program's unity batches: they share a file-local name with another source.
# FAST compiles the program's own sources at -O1 (ZV_FAST_TEST_COMPILE_OPTIONS).
function(zv_add_test name)
  cmake_parse_arguments(T "FAST" "WORKDIR" "LABELS;SOURCES;SOLO;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES ZV_TEST_CODE ON)
  # zv_test_regex: regular expressions for the checks (platform/base/tests/regex.h).
  target_link_libraries(${name} PRIVATE ${T_LIBS} zv_test_regex ${ZV_GTEST_LIBS} Threads::Threads)
  if(T_FAST)
    target_compile_options(${name} PRIVATE ${ZV_FAST_TEST_COMPILE_OPTIONS})
    target_precompile_headers(${name} REUSE_FROM zv_test_pch_fast)
  else()
    target_compile_options(${name} PRIVATE ${ZV_TEST_COMPILE_OPTIONS})
    target_precompile_headers(${name} REUSE_FROM zv_test_pch)
  endif()
  if(ZV_UNITY_TESTS AND NOT name IN_LIST ZV_NO_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZV_TEST_UNITY_BATCH_SIZE})
    if(T_SOLO)
      set_source_files_properties(${T_SOLO} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set(wd ${CMAKE_CURRENT_BINARY_DIR})
  if(T_WORKDIR)
    set(wd ${T_WORKDIR})
  endif()
  zv_register_test(${name} ${wd} ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${ZV_TEST_TIMEOUT}
    ENVIRONMENT "ZV_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZV_BINARY_DIR=${CMAKE_BINARY_DIR};ZV_ROOT=${CMAKE_CURRENT_BINARY_DIR}/${name}.root;TEST_TMPDIR=${CMAKE_CURRENT_BINARY_DIR}/${name}.tmp/;${T_ENV}")
  zv_test_cost(${name})
endfunction()

# zv_test_groups(<program> <suffix>|<patterns>...)
# Runs groups of a test program's cases as tests of their own,
# <program>_<suffix>, so that ctest runs a program's long cases in parallel; the
# program's own test keeps the other cases. <patterns> are GoogleTest's
# positive patterns (separated by ':'); a case goes to the first group that
# names it. Each group gets its own machine root; the rest of the test's
# environment is the program's.
function(zv_test_groups program)
  get_test_property(${program} ENVIRONMENT env)
  get_test_property(${program} LABELS labels)
  get_test_property(${program} WORKING_DIRECTORY wd)
  list(FILTER env EXCLUDE REGEX "^(ZV_ROOT|TEST_TMPDIR)=")
  set(all "")
  foreach(group IN LISTS ARGN)
    string(REPLACE "|" ";" parts "${group}")
    list(GET parts 0 suffix)
    list(GET parts 1 filter)
    set(name ${program}_${suffix})
    set(own "${filter}")
    if(all)
      string(APPEND own "-${all}")
    endif()
    zv_register_test(${name} ${wd} ${program})
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${ZV_TEST_TIMEOUT}
      ENVIRONMENT "${env};ZV_ROOT=${CMAKE_CURRENT_BINARY_DIR}/${name}.root;TEST_TMPDIR=${CMAKE_CURRENT_BINARY_DIR}/${name}.tmp/;GTEST_FILTER=${own}")
    zv_test_cost(${name})
    if(all)
      string(APPEND all ":${filter}")
    else()
      set(all "${filter}")
    endif()
  endforeach()
  set_property(TEST ${program} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${all}")
endfunction()

# zv_add_test_library(<name> SOURCES <src>... [LIBS <lib>...])
# Test support code shared by several test programs (fixtures, fakes), compiled
# once as a static library with the test programs' options.
function(zv_add_test_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  set_target_properties(${name} PROPERTIES ZV_TEST_CODE ON)
  target_link_libraries(${name} PUBLIC ${L_LIBS} ${ZV_GTEST_LIBS} Threads::Threads)
  target_compile_options(${name} PRIVATE ${ZV_TEST_COMPILE_OPTIONS})
  # No shared precompiled header: it is made for executables (position-
  # independent executable code), a library's code is compiled otherwise.
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# zv_add_module(<name> SOURCES <src>... [LIBS <lib>...])
# A deliverable loaded at run time: a shared library whose file name is the
# deliverable's own name (no "lib" prefix), exporting only what it marks ZV_EXPORT.
function(zv_add_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${M_SOURCES})
  target_link_libraries(${name} PRIVATE ${M_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules)
  target_link_options(${name} PRIVATE ${ZV_NO_UNDEFINED})
  # The static libraries linked into a module are compiled with default
  # visibility (they go into programs and tests too): without this, every
  # function, vtable and type information of theirs was exported, and the
  # loader bound each of the module's own references to them through a
  # lookup over every loaded object (the UI module exported 10,151 symbols).
  # Its ZV_EXPORT entry points are in its own sources, which stay exported.
  # Not in the fuzz build, whose platform libraries are static copies in
  # every module that find their one shared state through exported symbols.
  if(NOT ZV_FUZZ)
    target_link_options(${name} PRIVATE LINKER:--exclude-libs,ALL)
  endif()
endfunction()

# How long each fuzz target runs over its seeds in the fuzz build's tests.
set(ZV_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz target runs in the fuzz build's tests")

# zv_add_fuzzer(<name> LABELS <label>... SOURCES <src>... [LIBS <lib>...] [CORPUS <dir>]
#               [UNCOUNTED_DRIVER])
# With ZV_FUZZ the target is a libFuzzer binary. Otherwise it is built with a
# small driver that replays every file of the seed corpus, registered as a test
# so that the seeds (and any crash reproducers added to them) run in every build.
# UNCOUNTED_DRIVER: the target's own sources (the driver and what it compiles
# of its own) carry no coverage instrumentation in the libFuzzer builds (edge
# counters, comparison tracing, stack depth), for drivers whose loops and
# checks only follow the product's state: their counters made features of
# their own that libFuzzer's rare-feature bookkeeping looked up for every
# input, rewarding nothing the product's counters do not show. The product's
# libraries keep theirs.
function(zv_add_fuzzer name)
  cmake_parse_arguments(F "SAMPLES;UI_RESOURCES;UNCOUNTED_DRIVER" "CORPUS" "LABELS;SOURCES;LIBS;DEFINES" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  # SAMPLES: the sample tree's folder as ZV_SAMPLE_DIR; UI_RESOURCES: the UI
  # resource module, built first, as ZV_UI_RESOURCES; DEFINES: more.
  if(F_SAMPLES)
    list(APPEND F_DEFINES ZV_SAMPLE_DIR="${CMAKE_SOURCE_DIR}/samples")
  endif()
  if(F_UI_RESOURCES)
    add_dependencies(${name} zvbmp)
    list(APPEND F_DEFINES ZV_UI_RESOURCES="$<TARGET_FILE:zvbmp>")
  endif()
  if(F_DEFINES)
    target_compile_definitions(${name} PRIVATE ${F_DEFINES})
  endif()
  if(ZV_FUZZ)
    zv_libfuzzer_program(${name} "${F_CORPUS}")
  elseif(ZV_SANITIZE_FUZZERS)
    # A libFuzzer program of the sanitizer build: its seeds replayed by
    # libFuzzer itself (-runs=0: every seed and the empty input once, nothing
    # written), and the brief run of the fuzz build. The replays carry the
    # label "seeds" as well: the brief runs replay the same seeds first, so
    # scripts/test.sh leaves the replays out where the runs follow.
    # The driver is compiled at the product's optimisation: it is linked
    # first, so the linker keeps its copies of the inline functions it
    # shares with the product (the standard library's strings, containers
    # and trees), and at -O0 the product's calls of them ran the unoptimised
    # copies, each of their comparisons traced (docs/design/build.md).
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link ${ZV_SANITIZE_OPT})
    set_target_properties(${name} PROPERTIES ZV_TEST_CODE ON)
    zv_libfuzzer_program(${name} "${F_CORPUS}")
    if(F_CORPUS)
      add_test(NAME ${name} COMMAND sh -c "mkdir -p \"$2\" && exec sh \"$0\" \"$1\" -runs=0 \"$2\" \"$3\""
        ${CMAKE_SOURCE_DIR}/cmake/run-test.sh $<TARGET_FILE:${name}> ${CMAKE_CURRENT_BINARY_DIR}/${name}.replayed ${F_CORPUS}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${name} PROPERTIES LABELS "${F_LABELS};seeds" TIMEOUT ${ZV_TEST_TIMEOUT}
        ENVIRONMENT "ZV_ROOT=${CMAKE_CURRENT_BINARY_DIR}/${name}.root")
      zv_test_cost(${name})
    endif()
  else()
    if(NOT TARGET zv_fuzz_replay)
      # The seed-replay driver, compiled once for every fuzz target.
      add_library(zv_fuzz_replay STATIC ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    endif()
    target_link_libraries(${name} PRIVATE zv_fuzz_replay)
    set_target_properties(${name} PROPERTIES ZV_TEST_CODE ON)
    if(F_CORPUS)
      zv_register_test(${name} ${CMAKE_CURRENT_BINARY_DIR} ${name} ${F_CORPUS})
      set_tests_properties(${name} PROPERTIES LABELS "${F_LABELS}" TIMEOUT ${ZV_TEST_TIMEOUT}
        ENVIRONMENT "ZV_ROOT=${CMAKE_CURRENT_BINARY_DIR}/${name}.root")
      zv_test_cost(${name})
    endif()
  endif()
  # After the libFuzzer options, which the removal must follow.
  if(F_UNCOUNTED_DRIVER AND (ZV_FUZZ OR ZV_SANITIZE_FUZZERS))
    target_compile_options(${name} PRIVATE
      -fno-sanitize-coverage=inline-8bit-counters,indirect-calls,trace-cmp,pc-table,stack-depth)
  endif()
  target_link_libraries(${name} PRIVATE ${F_LIBS} Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  # The folder's drivers share one precompiled header (zv_fuzz_folder_header).
  set_property(TARGET ${name} PROPERTY ZV_FUZZ_LIBS ${F_LIBS})
  get_property(drivers DIRECTORY PROPERTY ZV_FUZZ_DRIVERS)
  if(NOT drivers AND ZV_FUZZ_PCH)
    cmake_language(DEFER CALL zv_fuzz_folder_header)
  endif()
  set_property(DIRECTORY APPEND PROPERTY ZV_FUZZ_DRIVERS ${name})
endfunction()

# The fuzz drivers of a folder are programs of one source each (and a few
# product sources some of them test), and most of their compile time is the
# parsing of the headers of the area they drive, the same for every driver of
# the folder. In the clang builds (the sanitizer tree, where they are
# libFuzzer programs, and the fuzz build) the headers a folder's drivers
# include (those above a driver's first conditional line, but the fuzz
# folder's own helpers, which hold file-local code) are precompiled once a
# folder, by a stub program that links the drivers' libraries (for their
# include folders and definitions) and is compiled with the drivers' own
# options; every driver of the folder compiles with that header. A driver's
# own definitions (DEFINES, the sample folder) are not in it: the tree's
# headers do not use them. GCC's precompiled headers are loaded whole (some
# 70 to 140 MB a folder), which cost more than the parsing they save, so the
# GCC builds compile each driver on its own (docs/design/build.md).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(ZV_FUZZ_PCH_DEFAULT ON)
else()
  set(ZV_FUZZ_PCH_DEFAULT OFF)
endif()
option(ZV_FUZZ_PCH "One precompiled header for the fuzz drivers of each folder" ${ZV_FUZZ_PCH_DEFAULT})
function(zv_fuzz_folder_header)
  get_property(drivers DIRECTORY PROPERTY ZV_FUZZ_DRIVERS)
  list(LENGTH drivers count)
  if(count LESS 2)
    return()
  endif()
  set(headers "")
  set(libs "")
  foreach(t IN LISTS drivers)
    get_target_property(tlibs ${t} ZV_FUZZ_LIBS)
    if(tlibs)
      list(APPEND libs ${tlibs})
    endif()
    get_target_property(srcs ${t} SOURCES)
    foreach(src IN LISTS srcs)
      if(NOT src MATCHES "\\.cpp$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      file(STRINGS ${src} lines REGEX "^[ \t]*#[ \t]*(include|if)")
      foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*#[ \t]*if")
          break()
        endif()
        if(line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
          set(h ${CMAKE_MATCH_1})
          if(NOT h MATCHES "^fuzz/")
            list(APPEND headers <${h}>)
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  list(REMOVE_DUPLICATES libs)
  if(NOT headers)
    return()
  endif()
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(MAKE_C_IDENTIFIER "${folder}" tag)
  set(owner zv_fuzz_pch_${tag})
  add_executable(${owner} EXCLUDE_FROM_ALL ${ZV_TEST_PCH_DIR}/pch_anchor.cpp)
  set_target_properties(${owner} PROPERTIES ZV_TEST_CODE ON)
  target_link_libraries(${owner} PRIVATE ${libs} Threads::Threads)
  target_include_directories(${owner} PRIVATE ${CMAKE_SOURCE_DIR})
  if(ZV_SANITIZE_FUZZERS)
    target_compile_options(${owner} PRIVATE -fsanitize=fuzzer-no-link ${ZV_SANITIZE_OPT})
  endif()
  target_precompile_headers(${owner} PRIVATE ${headers})
  foreach(t IN LISTS drivers)
    target_precompile_headers(${t} REUSE_FROM ${owner})
  endforeach()
endfunction()

# zv_libfuzzer_program(<name> <corpus>): links the fuzz target <name> with
# libFuzzer; zv_fuzzers builds every such program, and each runs briefly over
# the seeds of <corpus> as the test <name>_run (label "fuzz"), new inputs
# going to the build tree only.
function(zv_libfuzzer_program name corpus)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT TARGET zv_fuzzers)
    add_custom_target(zv_fuzzers)
  endif()
  add_dependencies(zv_fuzzers ${name})
  if(corpus)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.found)
    # The simulated machine of a run on a memory file system where there is
    # one: the targets that write the settings store flush every write.
    string(MD5 tag "${CMAKE_BINARY_DIR}")
    set(fuzzRoot ${CMAKE_CURRENT_BINARY_DIR}/${name}.root)
    if(IS_DIRECTORY /dev/shm)
      set(fuzzRoot /dev/shm/zvfuzz-${tag}/${name}.root)
    endif()
    # The rare features of libFuzzer's input scheduling are pruned once a
    # feature has been met more than 8 times rather than 255: a run of a few
    # hundred inputs never meets one 255 times, so every feature stayed
    # "rare" and each run updated the frequencies of all the features it
    # touched (a fifth to over a third of a slow target's run). The seeds
    # still run first and the run as long (docs/design/build.md).
    # cmake/run-fuzz.sh keeps libFuzzer's output and artifacts beside the
    # found inputs and shows a failed run's end and its artifacts.
    add_test(NAME ${name}_run COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/run-test.sh
      sh ${CMAKE_SOURCE_DIR}/cmake/run-fuzz.sh $<TARGET_FILE:${name}> ${work} ${corpus} ${ZV_FUZZ_SECONDS})
    set_tests_properties(${name}_run PROPERTIES LABELS fuzz TIMEOUT ${ZV_TEST_TIMEOUT}
      ENVIRONMENT "ZV_ROOT=${fuzzRoot};ZV_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endif()
endfunction()

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# Further conventions contributed by areas of the tree (resources and the like).
file(GLOB ZV_CMAKE_EXTRA CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/zv-*.cmake)
foreach(f IN LISTS ZV_CMAKE_EXTRA)
  include(${f})
endforeach()

# zv_product_targets(<var>): every target of the tree that is product code
# (libraries, modules, tools: not test code, which carries the property
# ZV_TEST_CODE), made by the tree's own directories.
function(zv_product_targets var)
  set(found "")
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
      # Not the folders of outside sources built here (GoogleTest's own in
      # the 32-bit build).
      cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${sub}" NORMALIZE ours)
      if(ours)
        list(APPEND dirs ${sub})
      endif()
    endforeach()
    get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      get_target_property(test ${t} ZV_TEST_CODE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$" AND NOT test)
        list(APPEND found ${t})
      endif()
    endforeach()
  endwhile()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# zv_optimise_product_code(): in the sanitizer build, every product target
# (zv_product_targets) is compiled with ZV_SANITIZE_OPT. Called once, after
# every directory has made its targets; the test code (test programs and
# their support libraries) keeps the build type's -O0, the fuzz drivers get
# it in zv_add_fuzzer.
function(zv_optimise_product_code)
  if(NOT ZV_SANITIZE)
    return()
  endif()
  zv_product_targets(targets)
  foreach(t IN LISTS targets)
    set_property(TARGET ${t} APPEND PROPERTY COMPILE_OPTIONS ${ZV_SANITIZE_OPT})
    # Programs (the host tool, the stand-ins' and tools' executables) are
    # linked into no fuzz target, which can link only libraries and load
    # modules, so their own code carries no coverage instrumentation: it cost
    # their compiles and every test that runs them, and fed no fuzzer. A fuzz
    # target that tests a program's source compiles that source itself.
    get_target_property(type ${t} TYPE)
    if(ZV_SANITIZE_FUZZERS AND NOT type STREQUAL "EXECUTABLE")
      set_property(TARGET ${t} APPEND PROPERTY COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
      # A target whose loops compare per pixel (ZV_UNTRACED_COMPARES) keeps
      # libFuzzer's edge counters but not its comparison tracing, a call per
      # compare that costs more than the drawing, except in the sources that
      # read outside data (ZV_TRACED_SOURCES, absolute paths), whose
      # comparisons guide the fuzzing.
      get_target_property(untraced ${t} ZV_UNTRACED_COMPARES)
      if(untraced)
        set_property(TARGET ${t} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
        get_target_property(traced ${t} ZV_TRACED_SOURCES)
        if(traced)
          set_source_files_properties(${traced} TARGET_DIRECTORY ${t} PROPERTIES COMPILE_OPTIONS
            -fsanitize-coverage=trace-cmp)
        endif()
      endif()
    endif()
  endforeach()
endfunction()

# The product code (libraries, modules, tools) is compiled as unity builds
# too, ZV_UNITY_BATCH_SIZE sources to a translation unit, in every flavour:
# the headers every source of a library includes (the platform layer's, the
# standard library's) are parsed once a batch rather than once a source.
# Sources of one target therefore keep their file-local names (anonymous
# namespaces, static functions, macros left defined) distinct; a source that
# must stand alone is marked SKIP_UNITY_BUILD_INCLUSION in its folder's
# CMakeLists, with the reason. -DZV_UNITY=OFF compiles file by file;
# -DZV_UNITY_BATCH_SIZE=0 puts each target's sources into one translation
# unit, which shows every pair of colliding names at once (scripts/unity-check.sh).
option(ZV_UNITY "Compile the product code (libraries, modules, tools) as unity builds" ON)
set(ZV_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per translation unit of the product code's unity builds (0: a target's all)")
# Product targets compiled file by file all the same (none at present).
set(ZV_NO_UNITY "" CACHE STRING "Product targets compiled file by file in spite of ZV_UNITY")

# zv_unity_product_code(): every product target (zv_product_targets) a unity
# build when ZV_UNITY is on. Called once, after every directory has made its
# targets; the test programs have their own switch (ZV_UNITY_TESTS).
# The target zv_product_code builds every product target and nothing else
# (scripts/unity-check.sh).
function(zv_unity_product_code)
  zv_product_targets(targets)
  add_custom_target(zv_product_code)
  foreach(t IN LISTS targets)
    get_target_property(excluded ${t} EXCLUDE_FROM_ALL)
    if(NOT excluded)
      add_dependencies(zv_product_code ${t})
    endif()
    if(ZV_UNITY AND NOT t IN_LIST ZV_NO_UNITY)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZV_UNITY_BATCH_SIZE})
      # In a batch the sources are included files, and GCC warns of a class
      # of one source whose member's type lives in that source's anonymous
      # namespace: the class is that source's own, so the warning says
      # nothing there (as with the test programs).
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${t} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
      endif()
      # Clang warns of a private field no member function uses only where
      # one translation unit holds every member function of the class, which
      # a batch makes happen for some classes and not others; file by file
      # it never did, so the warning stays off as before.
      if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${t} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-unused-private-field>)
      endif()
    endif()
  endforeach()
endfunction()

# A test loads modules at run time that it does not link (players, engines,
# the UI module, stand-ins); building the test alone must build them too.
# Their folders may be configured after the test's, and some flavours build
# only part of the tree, so the dependencies are added once every folder is
# configured, for the modules that exist in the flavour.
function(zv_depend_on_modules target)
  # A deferred call's arguments are expanded when it runs: put the values in.
  string(JOIN " " modules ${ARGN})
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY \"${CMAKE_SOURCE_DIR}\" CALL zv_depend_on_built_modules ${target} ${modules})")
endfunction()
function(zv_depend_on_built_modules target)
  foreach(m IN LISTS ARGN)
    if(TARGET ${m})
      add_dependencies(${target} ${m})
    endif()
  endforeach()
endfunction()
