# Project-wide compiler settings and the two helpers every folder uses.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
# Line tables only: enough for backtraces and sanitizer reports, and a third of the disk that
# full debug information takes in three build trees (a Debug build has it all).
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
# Measured on the live program's busiest steady state (the closed notch with the bars moving, old
# and new builds run side by side) and the frame benchmarks, none of these gained beyond the
# noise (about 5 %): link-time optimisation (a third less code, but the program's link 15 times
# slower), -O3 for the drawing and sound libraries, -fno-plt, -fno-semantic-interposition, a
# program that is not position-independent, dropping unused sections, and even a profile of
# that state fed back to the compiler (which a build could not repeat anyway). The program's own
# code is under a third of its time there; the kernel, Cairo, pixman and the C library the rest.

option(PELKO_WERROR "Treat warnings as errors" OFF)
option(PELKO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(PELKO_FUZZ "Build the fuzz targets for libFuzzer (clang; scripts/fuzz sets this)" OFF)

add_compile_options(-Wall -Wextra)
if(PELKO_WERROR)
  add_compile_options(-Werror)
endif()
# AddressSanitizer ends the process at its first report. UndefinedBehaviorSanitizer goes on (so
# that its reports land in the log files that scripts/test --sanitize reads, also those of a
# child whose standard error is dropped); the fuzz targets stop at its first report too.
if(PELKO_SANITIZE OR PELKO_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
# GCC's sanitizer instrumentation makes -Wmaybe-uninitialized see uninitialised values where
# there are none (in the standard library's own std::function and std::regex).
if(PELKO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-maybe-uninitialized)
endif()
if(PELKO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PELKO_FUZZ needs clang: run scripts/fuzz")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link -fno-sanitize-recover=all)
  add_link_options(-fno-sanitize-recover=all)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

include(GoogleTest)
find_package(GTest REQUIRED)

# pelko_library(name SOURCES a.cpp ... LINKS target ...)
function(pelko_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# pelko_module(name SOURCES ... LINKS ...): lib<name>.so, a part of the program that it loads
# on first use (platform/loaded_module.h). It carries what it links and exports only its entry.
function(pelko_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  # Under clang's sanitizers their runtime is in the program that loads the module, not in it.
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (PELKO_SANITIZE OR PELKO_FUZZ)))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# pelko_tests(name SOURCES a_test.cpp ... LINKS target ...): one GoogleTest binary per folder.
function(pelko_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} pelko_test_support GTest::gmock GTest::gtest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "PELKO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# pelko_fuzz_target(name LINKS target ...): the parser's fuzz target <name>_fuzz.cpp beside the
# call, with its seed corpus in corpus/<name>/. A fuzz build (PELKO_FUZZ) links it with
# libFuzzer; every other build links it with a driver that replays the corpus, as a test.
function(pelko_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "fuzz target ${name} has no seed corpus in ${corpus}")
  endif()
  add_executable(fuzz_${name} ${name}_fuzz.cpp)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LINKS})
  if(PELKO_FUZZ)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(pelko_fuzz_targets fuzz_${name})
  else()
    target_link_libraries(fuzz_${name} PRIVATE pelko_fuzz_replay)
    add_test(NAME fuzz_corpus.${name} COMMAND fuzz_${name} ${corpus})
  endif()
  set_property(GLOBAL APPEND PROPERTY PELKO_FUZZ_TARGETS ${name})
endfunction()
