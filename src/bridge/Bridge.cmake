kesto_add_library(kesto_bridge "${CMAKE_CURRENT_LIST_DIR}" DEPENDS kesto_shell kesto_acl)
