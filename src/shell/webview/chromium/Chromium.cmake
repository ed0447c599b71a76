# The engine's own document scripts stay real .js files and are embedded at build time.
set(_chromium_generated "${CMAKE_CURRENT_BINARY_DIR}/generated/shell/webview/chromium")
kesto_embed_text_files(
  OUTPUT "${_chromium_generated}/EngineScripts.cpp"
  HEADER "${_chromium_generated}/EngineScripts.h"
  NAMESPACE kesto::webview::chromium::scripts
  FILES "${CMAKE_CURRENT_LIST_DIR}/EngineShim.js" "${CMAKE_CURRENT_LIST_DIR}/ApplicationInput.js")
target_sources(kesto_shell PRIVATE "${_chromium_generated}/EngineScripts.cpp")
target_include_directories(kesto_shell PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/generated")
