kesto_add_library(kesto_config "${CMAKE_CURRENT_LIST_DIR}" DEPENDS kesto_base)
