kesto_add_library(kesto_config "${CMAKE_CURRENT_LIST_DIR}" DEPENDS kesto_base)

# The default window icon's pixels are decoded from the committed PNG at build time; the
# tool fails the build unless the picture is 32 × 32.
set(default_icon_png "${PROJECT_SOURCE_DIR}/icons/32x32.png")
set(default_icon_source "${CMAKE_CURRENT_BINARY_DIR}/generated/config/DefaultIconPixels.cpp")
add_custom_command(
  OUTPUT "${default_icon_source}"
  COMMAND kesto_icon_pixels "${default_icon_png}" "${default_icon_source}" 32 32
  DEPENDS kesto_icon_pixels "${default_icon_png}"
  COMMENT "Decoding the default window icon"
  VERBATIM)
target_sources(kesto_config PRIVATE "${default_icon_source}")
