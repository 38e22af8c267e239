# What an installation holds beyond the libraries, headers and programs, and the Debian package:
#   the version of fdz, pkg-config files, the manual page fdz(1) made from fdz's own help,
#   bash completion, and `cpack -G DEB` giving qb3fdz_<version>_<arch>.deb.
# Included from the top-level CMakeLists.txt after the targets are defined.

target_compile_definitions(fdz PRIVATE QB3FDZ_VERSION="${PROJECT_VERSION}")

# ---------------------------------------------------------------- pkg-config
# Relocatable: the prefix is found from the .pc file's own folder, so the files hold for
# `cmake --install --prefix`, the package and a package unpacked anywhere.
set(QB3FDZ_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH QB3FDZ_PC_TO_PREFIX /root/${QB3FDZ_PKGCONFIG_DIR} /root)
string(REGEX REPLACE "/$" "" QB3FDZ_PC_TO_PREFIX "${QB3FDZ_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/qb3fdz-core.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/qb3fdz-core.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/qb3fdz-core.pc DESTINATION ${QB3FDZ_PKGCONFIG_DIR})
if(QB3FDZ_WITH_GUI)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/qb3fdz.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/qb3fdz.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/qb3fdz.pc DESTINATION ${QB3FDZ_PKGCONFIG_DIR})
endif()

# ---------------------------------------------------- manual page, completion
set(QB3FDZ_MAN_PAGE ${CMAKE_BINARY_DIR}/man/fdz.1)
find_program(QB3FDZ_GZIP gzip)
set(QB3FDZ_MAN_FILE ${QB3FDZ_MAN_PAGE})
set(QB3FDZ_MAN_COMPRESS)
if(QB3FDZ_GZIP)
  # Debian's manual pages are compressed, without a time stamp so the package is reproducible.
  set(QB3FDZ_MAN_FILE ${QB3FDZ_MAN_PAGE}.gz)
  set(QB3FDZ_MAN_COMPRESS COMMAND ${QB3FDZ_GZIP} -9nf ${QB3FDZ_MAN_PAGE})
endif()
add_custom_command(OUTPUT ${QB3FDZ_MAN_FILE}
  COMMAND ${CMAKE_COMMAND} -DFDZ=$<TARGET_FILE:fdz> -DOUT=${QB3FDZ_MAN_PAGE}
          -P ${CMAKE_CURRENT_LIST_DIR}/FdzManPage.cmake
  ${QB3FDZ_MAN_COMPRESS}
  DEPENDS fdz ${CMAKE_CURRENT_LIST_DIR}/FdzManPage.cmake
  COMMENT "Manual page fdz(1) from fdz --help" VERBATIM)
add_custom_target(qb3fdz-man ALL DEPENDS ${QB3FDZ_MAN_FILE})
install(FILES ${QB3FDZ_MAN_FILE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/fdz.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME fdz)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qb3fdz)

# ------------------------------------------------------------ Debian package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qb3fdz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QB3FDZ")
set(CPACK_PACKAGE_CONTACT "QB3FDZ maintainers <qb3fdz@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "settings of fault recorders: settings window, libraries and the fdz tool")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Reads a fault recorder's station configuration and settings file, derives default
settings (including transformer differential balance and compensation), lets a protection
engineer view, edit, print, export and import the settings, and hands them back to the host
application. Holds libqb3fdz_core (no Qt), libqb3fdz (the Qt settings window), their headers,
CMake and pkg-config files, the fdz command-line tool and the qb3fdz-host program.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)          # qb3fdz_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)           # Depends from the libraries the binaries link
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)     # shlibs and the ldconfig trigger
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-arphic-uming, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)

# ------------------------------------------------------------------- its test
if(QB3FDZ_BUILD_TESTS AND NOT QB3FDZ_SANITIZE)
  add_test(NAME DebianPackage.BuildsUnpacksAndRuns
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
            -DWORK_DIR=${CMAKE_BINARY_DIR}/package-check -DWITH_GUI=${QB3FDZ_WITH_GUI}
            -P ${CMAKE_SOURCE_DIR}/tests/tools/package_check.cmake)
  # A home of its own: what the unpacked programs remember stays in the run.
  set_tests_properties(DebianPackage.BuildsUnpacksAndRuns PROPERTIES LABELS core TIMEOUT 300
    ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/package-check/home;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/package-check/home/.config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/package-check/home/.local/share")
endif()
