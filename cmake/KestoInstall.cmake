# Installation as a Linux desktop program, and the Debian package built from it:
# the program in bin/, its desktop entry in share/applications/ and its icons in the
# hicolor theme, named after the application identifier as the Freedesktop specifications
# expect. `cpack` (after building `talvo`) turns the same installation into a .deb.
include(GNUInstallDirs)

# The facts that the desktop entry and the package repeat are read from the program's own
# settings, so that the two cannot drift apart.
function(kesto_read_setting name output)
  file(STRINGS "${PROJECT_SOURCE_DIR}/src/config/AppSettings.h" lines
    REGEX "inline constexpr std::string_view ${name} = \"[^\"]+\"")
  if(NOT lines MATCHES "= \"([^\"]+)\"")
    message(FATAL_ERROR "src/config/AppSettings.h defines no ${name}")
  endif()
  set(${output} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
kesto_read_setting(PRODUCT_NAME KESTO_PRODUCT_NAME)
kesto_read_setting(APP_IDENTIFIER KESTO_APP_IDENTIFIER)
kesto_read_setting(APP_VERSION KESTO_APP_VERSION)
set(KESTO_PROGRAM_NAME talvo)

install(TARGETS talvo RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

set(desktop_entry "${CMAKE_CURRENT_BINARY_DIR}/${KESTO_APP_IDENTIFIER}.desktop")
configure_file("${PROJECT_SOURCE_DIR}/packaging/linux/com.talvo.tourmanagement.desktop.in" "${desktop_entry}" @ONLY)
install(FILES "${desktop_entry}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

# Each committed PNG goes to the hicolor folder of its size.
foreach(icon IN ITEMS "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES "${PROJECT_SOURCE_DIR}/icons/${file}"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps"
    RENAME "${KESTO_APP_IDENTIFIER}.png")
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${KESTO_PROGRAM_NAME}")
set(CPACK_PACKAGE_VERSION "${KESTO_APP_VERSION}")
set(CPACK_PACKAGE_VENDOR "Talvo")
set(CPACK_PACKAGE_CONTACT "Talvo desktop team <desktop@talvo.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${KESTO_PRODUCT_NAME}, the desktop program")
set(CPACK_PACKAGE_DESCRIPTION "One window showing the Talvo front end, with the native commands it calls.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://app.talvo.com/")
# The libraries the program links (GTK, X11, ICU, the C++ runtime) are found by
# dpkg-shlibdeps; the browser is run, not linked, so it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "chromium")
include(CPack)
