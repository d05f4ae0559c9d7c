# CPack's settings for the Debian package attendance-loader_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME attendance-loader)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "loads attendance terminal records into the school's Firebird database")
set(CPACK_PACKAGE_DESCRIPTION
    "attendance-loader reads every record a fingerprint or face terminal on the
school network holds, maps each enrolment number to a teacher, marks late first
sign-ins and inserts the rows not there yet into the school database in one
transaction. It runs by hand or, headless, from the systemd timer the package
ships, or as a service that loads each sign-in as the terminal pushes it (both
disabled until enabled).")
set(CPACK_PACKAGE_CONTACT "attendance-loader maintainers <attendance-loader@localhost>"
    CACHE STRING "The package's Maintainer field")

# The paths of the install rules are whole paths under /.
set(CPACK_PACKAGING_INSTALL_PREFIX /)
# Only the package's own component, whatever else the tree may install.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};loader;/")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime packages, listed rather than computed from the programs, so that the list is the
# same on every build machine. libfbclient2 is the Firebird client, which the database layer
# uses directly; zlib1g writes and reads the archive. passwd provides useradd for postinst.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12), libqt6core6 (>= 6.4.0), \
libqt6gui6 (>= 6.1.2), libqt6widgets6 (>= 6.2.0), libqt6network6 (>= 6.1.2), \
libfbclient2 (>= 3.0), libx11-6, zlib1g (>= 1:1.2.0), passwd")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/postinst
    ${CMAKE_CURRENT_SOURCE_DIR}/prerm ${CMAKE_CURRENT_SOURCE_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
