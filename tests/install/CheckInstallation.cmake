# Installs the build into a fresh prefix, as `cmake --install` does for a user or a
# package, and checks what lands there: exactly the program, its desktop entry and its
# icons, each in its Freedesktop place; the entry valid and pointing at the installed
# program and icon; every icon a PNG of its folder's size.
#
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder to use> -DIDENTIFIER=<app id> -P CheckInstallation.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable IN ITEMS BUILD_DIR PREFIX IDENTIFIER)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

set(failures "")
macro(fail text)
  string(APPEND failures "\n  ${text}")
endmacro()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE installed OUTPUT_VARIABLE install_output ERROR_VARIABLE install_output)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${install_output}")
endif()

set(entry "share/applications/${IDENTIFIER}.desktop")
set(icon_sizes 32 128 256)
set(expected "bin/talvo" "${entry}")
foreach(size IN LISTS icon_sizes)
  list(APPEND expected "share/icons/hicolor/${size}x${size}/apps/${IDENTIFIER}.png")
endforeach()
list(SORT expected)

file(GLOB_RECURSE installed_files LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed_files)
if(NOT installed_files STREQUAL expected)
  fail("installed files: ${installed_files}; expected: ${expected}")
endif()

execute_process(COMMAND test -x "${PREFIX}/bin/talvo" RESULT_VARIABLE not_executable)
if(NOT not_executable EQUAL 0)
  fail("bin/talvo is not executable")
endif()

# Errors make the validator fail; warnings (deprecated or unknown keys) only print, and
# count here as well. Hints are suggestions, not faults.
execute_process(COMMAND desktop-file-validate --no-hints "${PREFIX}/${entry}"
  RESULT_VARIABLE validated OUTPUT_VARIABLE validation ERROR_VARIABLE validation)
if(NOT validated EQUAL 0 OR validation MATCHES "error|warning")
  fail("desktop-file-validate ${entry}: ${validation}")
endif()

file(STRINGS "${PREFIX}/${entry}" lines)
foreach(key_and_value IN ITEMS "Type=Application" "Exec=talvo" "Icon=${IDENTIFIER}" "Name=Talvo Tour Management Platform")
  if(NOT key_and_value IN_LIST lines)
    fail("${entry} has no line \"${key_and_value}\"")
  endif()
endforeach()

# The width and height of a PNG are the two big-endian words after the signature and
# the IHDR chunk's length and type.
foreach(size IN LISTS icon_sizes)
  set(icon "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${IDENTIFIER}.png")
  if(NOT EXISTS "${icon}")
    continue()
  endif()
  file(READ "${icon}" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 24 8 chunk)
  string(SUBSTRING "${header}" 32 8 width)
  string(SUBSTRING "${header}" 40 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT chunk STREQUAL "49484452" OR NOT width EQUAL size OR NOT height EQUAL size)
    fail("${icon} is not a ${size} × ${size} PNG (${width} × ${height})")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "installation into ${PREFIX} is wrong:${failures}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed and checked: ${expected}")
