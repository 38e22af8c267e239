# What an installation holds beyond the libraries, headers and programs, and the Debian packages:
#   the version of fdz, pkg-config files, the manual pages (fdz(1) made from fdz's own help),
#   bash completion, the desktop entry, MIME types, AppStream data and icon, the sample station,
#   and `cpack -G DEB` giving libqb3fdz-core1, libqb3fdz1, libqb3fdz-dev and qb3fdz.
# Included from the top-level CMakeLists.txt after the targets are defined.

target_compile_definitions(fdz PRIVATE QB3FDZ_VERSION="${PROJECT_VERSION}")

# ---------------------------------------------------------------- pkg-config
# The prefix is the one the files are installed under (`cmake --install --prefix`, or /usr in
# the package), written at install time so that pkg-config prints plain paths.
set(QB3FDZ_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(QB3FDZ_PC_MODULES qb3fdz-core)
if(QB3FDZ_WITH_GUI)
  list(APPEND QB3FDZ_PC_MODULES qb3fdz)
endif()
# (Written straight into the destination: two installs of one tree at once never share a file.)
foreach(module ${QB3FDZ_PC_MODULES})
  install(CODE "
    set(QB3FDZ_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QB3FDZ_PKGCONFIG_DIR}/${module}.pc\")
    message(STATUS \"Installing: \${pc}\")
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/${module}.pc.in\" \"\${pc}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")"
    COMPONENT libqb3fdz-dev)
endforeach()

# ---------------------------------------------------- manual pages, completion
set(QB3FDZ_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(QB3FDZ_MAN_PAGE ${QB3FDZ_MAN_DIR}/fdz.1)
find_program(QB3FDZ_GZIP gzip)
# Debian's manual pages are compressed, without a time stamp so the package is reproducible.
function(qb3fdz_compressed out page)
  if(QB3FDZ_GZIP)
    set(${out} ${page}.gz PARENT_SCOPE)
    set(qb3fdz_compress COMMAND ${QB3FDZ_GZIP} -9nf ${page} PARENT_SCOPE)
  else()
    set(${out} ${page} PARENT_SCOPE)
    set(qb3fdz_compress PARENT_SCOPE)
  endif()
endfunction()
qb3fdz_compressed(QB3FDZ_MAN_FILE ${QB3FDZ_MAN_PAGE})
add_custom_command(OUTPUT ${QB3FDZ_MAN_FILE}
  COMMAND ${CMAKE_COMMAND} -DFDZ=$<TARGET_FILE:fdz> -DOUT=${QB3FDZ_MAN_PAGE}
          -P ${CMAKE_CURRENT_LIST_DIR}/FdzManPage.cmake
  ${qb3fdz_compress}
  DEPENDS fdz ${CMAKE_CURRENT_LIST_DIR}/FdzManPage.cmake
  COMMENT "Manual page fdz(1) from fdz --help" VERBATIM)
set(QB3FDZ_MAN_FILES ${QB3FDZ_MAN_FILE})
# The other programs' pages are written by hand, beside their sources.
set(QB3FDZ_HAND_PAGES ${CMAKE_SOURCE_DIR}/sample/qb3fdz-sample.1)
if(QB3FDZ_WITH_GUI)
  list(APPEND QB3FDZ_HAND_PAGES ${CMAKE_SOURCE_DIR}/host/qb3fdz-host.1)
endif()
foreach(source ${QB3FDZ_HAND_PAGES})
  get_filename_component(name ${source} NAME)
  qb3fdz_compressed(made ${QB3FDZ_MAN_DIR}/${name})
  add_custom_command(OUTPUT ${made}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${QB3FDZ_MAN_DIR}/${name}
    ${qb3fdz_compress}
    DEPENDS ${source} COMMENT "Manual page ${name}" VERBATIM)
  list(APPEND QB3FDZ_MAN_FILES ${made})
endforeach()
add_custom_target(qb3fdz-man ALL DEPENDS ${QB3FDZ_MAN_FILES})
install(FILES ${QB3FDZ_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT qb3fdz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/fdz.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME fdz COMPONENT qb3fdz)

# ------------------------------------------- the desktop, the sample station
set(QB3FDZ_DIST ${CMAKE_SOURCE_DIR}/dist)
install(FILES ${PROJECT_BINARY_DIR}/sample/station.scff ${PROJECT_BINARY_DIR}/sample/station.fdz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/qb3fdz/sample COMPONENT qb3fdz)
install(FILES ${QB3FDZ_DIST}/qb3fdz-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  RENAME qb3fdz.xml COMPONENT qb3fdz)
if(QB3FDZ_WITH_GUI)
  install(FILES ${QB3FDZ_DIST}/org.qb3fdz.host.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    COMPONENT qb3fdz)
  install(FILES ${QB3FDZ_DIST}/org.qb3fdz.host.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
    COMPONENT qb3fdz)
  install(FILES ${QB3FDZ_DIST}/org.qb3fdz.host.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    COMPONENT qb3fdz)
  install(FILES ${QB3FDZ_DIST}/lintian/libqb3fdz1 DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    COMPONENT libqb3fdz1)
endif()

# ------------------------------------------------------------ Debian packages
# As Debian's library policy splits a library: one package per runtime library, named after its
# SONAME; the development files; the programs and their data.
set(QB3FDZ_DEB_MAINTAINER "QB3FDZ maintainers <qb3fdz-maintainers@example.org>" CACHE STRING
  "Maintainer of the Debian packages (name <address>)")
set(QB3FDZ_DEB_RELEASE 1)
set(QB3FDZ_DEB_VERSION ${PROJECT_VERSION}-${QB3FDZ_DEB_RELEASE})
set(QB3FDZ_DEB_PACKAGES libqb3fdz-core1 libqb3fdz-dev qb3fdz)
if(QB3FDZ_WITH_GUI)
  list(INSERT QB3FDZ_DEB_PACKAGES 1 libqb3fdz1)
endif()

# Every package carries the copyright and the Debian changelog in /usr/share/doc/<package>/.
configure_file(${QB3FDZ_DIST}/copyright ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${QB3FDZ_DIST}/changelog ${CMAKE_BINARY_DIR}/debian/changelog.Debian @ONLY)
set(QB3FDZ_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog.Debian)
if(QB3FDZ_GZIP)
  execute_process(COMMAND ${QB3FDZ_GZIP} -9nf ${QB3FDZ_CHANGELOG})
  set(QB3FDZ_CHANGELOG ${QB3FDZ_CHANGELOG}.gz)
endif()
foreach(package ${QB3FDZ_DEB_PACKAGES})
  install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${QB3FDZ_CHANGELOG}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${package})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/qb3fdz COMPONENT qb3fdz)

# The libraries' ldconfig runs from a trigger: cmake/DebianTriggers.cmake replaces the maintainer
# scripts that CPack writes for them.


set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qb3fdz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QB3FDZ")
set(CPACK_PACKAGE_CONTACT "${QB3FDZ_DEB_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QB3FDZ_DEB_PACKAGES})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QB3FDZ_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)          # <package>_<version>-<release>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)           # Depends from the libraries the binaries link
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)     # the libraries' shlibs files
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_STRIP_FILES ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianTriggers.cmake)

set(CPACK_DEBIAN_LIBQB3FDZ-CORE1_PACKAGE_NAME libqb3fdz-core1)
set(CPACK_DEBIAN_LIBQB3FDZ-CORE1_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBQB3FDZ-CORE1_DESCRIPTION "settings files of fault recorders - core library
The file model of the fault-recorder settings module: a recorder's station
configuration (native and two legacy formats) and its settings file, the
default settings and transformer differential defaults derived from the
station, the settings list, the criterion table, the comparison, the
settings check, export and import, and the settings history (SQLite beside
the file, SHA-256 chained).

This package holds the shared library libqb3fdz_core, which needs no Qt.")

set(CPACK_DEBIAN_LIBQB3FDZ1_PACKAGE_NAME libqb3fdz1)
set(CPACK_DEBIAN_LIBQB3FDZ1_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBQB3FDZ1_PACKAGE_DEPENDS "libqb3fdz-core1 (= ${QB3FDZ_DEB_VERSION})")
set(CPACK_DEBIAN_LIBQB3FDZ1_PACKAGE_RECOMMENDS "fonts-arphic-uming | fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_LIBQB3FDZ1_DESCRIPTION "settings files of fault recorders - settings window library
The settings window of the fault-recorder settings module, on Qt 6: tabbed
tables of a recorder's start criteria, validation against each channel's
minimums, undo, compare marks and warnings, printing and preview, and the
instant help of each page. A host application opens it with ShowDZFrm or
SetQB3FDZFrm.

This package holds the shared library libqb3fdz and the help texts of the
window's pages.")

set(CPACK_DEBIAN_LIBQB3FDZ-DEV_PACKAGE_NAME libqb3fdz-dev)
set(CPACK_DEBIAN_LIBQB3FDZ-DEV_PACKAGE_SECTION libdevel)
set(QB3FDZ_DEV_DEPENDS "libqb3fdz-core1 (= ${QB3FDZ_DEB_VERSION})")
if(QB3FDZ_WITH_GUI)
  string(APPEND QB3FDZ_DEV_DEPENDS ", libqb3fdz1 (= ${QB3FDZ_DEB_VERSION})")
endif()
set(CPACK_DEBIAN_LIBQB3FDZ-DEV_PACKAGE_DEPENDS "${QB3FDZ_DEV_DEPENDS}")
set(CPACK_DEBIAN_LIBQB3FDZ-DEV_DESCRIPTION "settings files of fault recorders - development files
The headers of the fault-recorder settings module (qb3fdz/qb3fdz.h and the
headers it includes), the CMake package QB3FDZ with the targets QB3FDZ::core
and QB3FDZ::qb3fdz, the pkg-config files qb3fdz-core and qb3fdz, and the
links to the shared libraries. The headers need C++20.")

set(CPACK_DEBIAN_QB3FDZ_PACKAGE_NAME qb3fdz)
set(CPACK_DEBIAN_QB3FDZ_PACKAGE_SECTION science)
set(QB3FDZ_TOOLS_DEPENDS "libqb3fdz-core1 (= ${QB3FDZ_DEB_VERSION})")
if(QB3FDZ_WITH_GUI)
  # qb3fdz-host loads libqb3fdz.so.1 at run time: no link says so.
  string(APPEND QB3FDZ_TOOLS_DEPENDS ", libqb3fdz1 (= ${QB3FDZ_DEB_VERSION})")
endif()
set(CPACK_DEBIAN_QB3FDZ_PACKAGE_DEPENDS "${QB3FDZ_TOOLS_DEPENDS}")
set(CPACK_DEBIAN_QB3FDZ_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_QB3FDZ_DESCRIPTION "settings files of fault recorders - tools and settings window
A fault recorder in a substation starts a recording when one of its start
criteria is met. This package holds the programs of the fault-recorder
settings module:
 - fdz, the command-line tool: check, list, compare, lint, export and import
   settings files, restore defaults, and read the settings history;
 - qb3fdz-host, which opens the settings window on a settings file;
 - qb3fdz-sample, which writes the sample station.

With their manual pages, bash completion, a desktop entry, MIME types for
settings files (*.fdz) and configurations (*.scff), and the sample station
in /usr/share/qb3fdz/sample/.")
include(CPack)

# ------------------------------------------------------------------ its tests
# Built and unpacked once; lintian and the unpacked programs then run side by side.
if(QB3FDZ_BUILD_TESTS AND NOT QB3FDZ_SANITIZE)
  foreach(step build lint run)
    set(name DebianPackages.Build)
    if(step STREQUAL "lint")
      set(name DebianPackages.LintianFindsNoError)
    elseif(step STREQUAL "run")
      set(name DebianPackages.UnpackedProgramsAndConsumersRun)
    endif()
    add_test(NAME ${name}
      COMMAND ${CMAKE_COMMAND} -DSTEP=${step} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
              -DWORK_DIR=${CMAKE_BINARY_DIR}/package-check -DWITH_GUI=${QB3FDZ_WITH_GUI}
              -DVERSION=${QB3FDZ_DEB_VERSION} -DVERSION_PLAIN=${PROJECT_VERSION}
              -P ${CMAKE_SOURCE_DIR}/tests/tools/package_check.cmake)
    # A home of its own: what the unpacked programs remember stays in the run.
    set(home ${CMAKE_BINARY_DIR}/package-check-home)
    set_tests_properties(${name} PROPERTIES LABELS core TIMEOUT 300
      ENVIRONMENT "HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share")
    if(step STREQUAL "build")
      set_tests_properties(${name} PROPERTIES FIXTURES_SETUP qb3fdz_debs)
    else()
      set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED qb3fdz_debs)
    endif()
  endforeach()
endif()
