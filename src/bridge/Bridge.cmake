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
