# Options and compiler settings shared by every target of the project.
set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

set(_kesto_top_level OFF)
if(CMAKE_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
  set(_kesto_top_level ON)
endif()

option(KESTO_BUILD_TESTS "Build the test suites" ${_kesto_top_level})
# The sanitizer builds leave the end-to-end tests out: they drive the real browser, whose
# start dominates their time, and the test command runs them in the normal build.
option(KESTO_BUILD_END_TO_END_TESTS "Build the end-to-end tests (they need the browser to run)" ON)
option(KESTO_BUILD_BENCHMARKS "Build the benchmarks" ${_kesto_top_level})
option(KESTO_BUILD_FUZZERS "Build the libFuzzer targets (clang only)" OFF)
option(KESTO_DEVELOPMENT "Open windows at the development-server location" OFF)
# The example front end's buttons use window controls that the application's capability
# refuses; only this option, in a development build, grants them.
option(KESTO_EXAMPLE_CONTROLS "Grant the example front end's window controls (development builds only)" OFF)
if(KESTO_EXAMPLE_CONTROLS AND NOT KESTO_DEVELOPMENT)
  message(FATAL_ERROR "KESTO_EXAMPLE_CONTROLS needs KESTO_DEVELOPMENT: the released program keeps its single capability")
endif()
set(KESTO_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, address, or thread")

# ccache lets clean checkouts on the same machine (CI's clones, work trees) reuse objects
# already compiled; the set-up script installs it, and the build works without it.
find_program(KESTO_CCACHE ccache)
# Paths are hashed relative to the checkout, so a clone elsewhere hits the same objects.
if(KESTO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(_kesto_launcher "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}"
    CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=20G "${KESTO_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER ${_kesto_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_kesto_launcher})
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)

if(KESTO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KESTO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KESTO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KESTO_SANITIZE must be empty, address or thread")
endif()

find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(PkgConfig REQUIRED)
# Unicode data: UTS #46 processing for URL hosts, character properties (labels, event
# names) and case folding for the URL pattern matcher.
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
