kesto_add_library(kesto_bridge "${CMAKE_CURRENT_LIST_DIR}" DEPENDS kesto_shell kesto_acl)

# The page scripts stay real .js files; the build turns each into a string function in
# kesto::bridge::embedded (scripts/transport.js → embedded::transport_js()).
file(GLOB kesto_bridge_script_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/scripts/*.js")
set(kesto_bridge_generated_dir "${CMAKE_CURRENT_BINARY_DIR}/bridge_generated")
kesto_embed_text_files(
  OUTPUT "${kesto_bridge_generated_dir}/bridge/EmbeddedScripts.cpp"
  HEADER "${kesto_bridge_generated_dir}/bridge/EmbeddedScripts.h"
  NAMESPACE kesto::bridge::embedded
  FILES ${kesto_bridge_script_files})
target_sources(kesto_bridge PRIVATE "${kesto_bridge_generated_dir}/bridge/EmbeddedScripts.cpp")
target_include_directories(kesto_bridge PRIVATE "${kesto_bridge_generated_dir}")

# The scripts' behaviour in a page, checked with Node's own test runner against the texts
# the native side renders (printed by tools/bridge_scripts).
if(KESTO_BUILD_TESTS)
  # This folder registers a test before the top level turns testing on.
  enable_testing()
  # Without node these tests would silently not run: a build with tests needs it.
  find_program(KESTO_NODE node)
  if(NOT KESTO_NODE)
    message(FATAL_ERROR "node not found: the page script tests need it (bash scripts/setup.sh installs it)")
  endif()
  file(GLOB kesto_bridge_js_tests CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/js/*.test.mjs")
  add_test(NAME js_bootstrap
    COMMAND ${CMAKE_COMMAND} -E env "KESTO_BRIDGE_SCRIPTS=$<TARGET_FILE:kesto_bridge_scripts>"
      ${KESTO_NODE} --test ${kesto_bridge_js_tests})
  set_tests_properties(js_bootstrap PROPERTIES LABELS unit)
endif()
