# The Debian packages of a build tree, in three steps (ctest runs the last two side by side):
#   build: cpack, what each package holds, no maintainer scripts, unpacked into WORK_DIR/root;
#   lint:  lintian (no error), the desktop entry, the AppStream data and the MIME types;
#   run:   the unpacked programs, and consumers built against the unpacked CMake package and
#          pkg-config files, on the installed sample station.
#   cmake -DSTEP=build|lint|run -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DWITH_GUI=ON|OFF
#         -DVERSION=<Debian version> -DVERSION_PLAIN=<version> -P package_check.cmake
cmake_minimum_required(VERSION 3.25)
string(TIMESTAMP started "%s")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()


# What each package must hold (a path, or a path and the target of its link).
set(packages libqb3fdz-core1 libqb3fdz-dev qb3fdz)
set(libqb3fdz-core1_files
  usr/lib/libqb3fdz_core.so.${VERSION_PLAIN} "usr/lib/libqb3fdz_core.so.1 -> libqb3fdz_core.so.${VERSION_PLAIN}")
set(libqb3fdz-dev_files
  "usr/lib/libqb3fdz_core.so -> libqb3fdz_core.so.1" usr/include/qb3fdz/qb3fdz.h
  usr/lib/cmake/QB3FDZ/QB3FDZConfig.cmake usr/lib/cmake/QB3FDZ/QB3FDZTargets.cmake
  usr/lib/pkgconfig/qb3fdz-core.pc)
set(qb3fdz_files
  usr/bin/fdz usr/bin/qb3fdz-sample usr/share/man/man1/fdz.1.gz usr/share/man/man1/qb3fdz-sample.1.gz
  usr/share/bash-completion/completions/fdz usr/share/mime/packages/qb3fdz.xml
  usr/share/qb3fdz/sample/station.scff usr/share/qb3fdz/sample/station.fdz usr/share/doc/qb3fdz/README.md
  usr/share/locale/zh_CN/LC_MESSAGES/qb3fdz.mo)
if(WITH_GUI)
  list(INSERT packages 1 libqb3fdz1)
  set(libqb3fdz1_files
    usr/lib/libqb3fdz.so.${VERSION_PLAIN} "usr/lib/libqb3fdz.so.1 -> libqb3fdz.so.${VERSION_PLAIN}"
    usr/share/qb3fdz/HELP/FDZ_控制参数help.txt usr/share/lintian/overrides/libqb3fdz1)
  list(APPEND libqb3fdz-dev_files "usr/lib/libqb3fdz.so -> libqb3fdz.so.1" usr/lib/pkgconfig/qb3fdz.pc)
  list(APPEND qb3fdz_files usr/bin/qb3fdz-host usr/share/man/man1/qb3fdz-host.1.gz
    usr/share/applications/org.qb3fdz.host.desktop usr/share/metainfo/org.qb3fdz.host.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/org.qb3fdz.host.svg)
endif()

set(root "${WORK_DIR}/root")
set(debs)
foreach(package ${packages})
  list(APPEND debs "${WORK_DIR}/${package}_${VERSION}_amd64.deb")
endforeach()

if(STEP STREQUAL "build")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
run("cpack" cpack -G DEB -B "${WORK_DIR}" --config "${BUILD_DIR}/CPackConfig.cmake")
file(GLOB all_debs "${WORK_DIR}/*.deb")
foreach(package ${packages})
  set(deb "${WORK_DIR}/${package}_${VERSION}_amd64.deb")
  if(NOT EXISTS "${deb}")
    message(FATAL_ERROR "no ${package}_${VERSION}_amd64.deb among ${all_debs}")
  endif()
  run("dpkg -c ${package}" dpkg -c "${deb}")
  set(listing "${out}")
  foreach(f ${${package}_files} usr/share/doc/${package}/copyright usr/share/doc/${package}/changelog.Debian.gz)
    string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "${f}")
    if(NOT listing MATCHES " \\./${pattern}(\n| -> )")
      message(FATAL_ERROR "${package} does not hold ${f}:\n${listing}")
    endif()
  endforeach()
  # The libraries' ldconfig runs from a trigger, never from a maintainer script.
  run("dpkg-deb --ctrl-tarfile ${package}" dpkg-deb -I "${deb}")
  set(info "${out}")
  if(info MATCHES "postinst|postrm|preinst|prerm")
    message(FATAL_ERROR "${package} has maintainer scripts:\n${info}")
  endif()
  if(package MATCHES "^lib.*[0-9]$" AND NOT info MATCHES " triggers")
    message(FATAL_ERROR "${package} has no ldconfig trigger:\n${info}")
  endif()
  run("dpkg -x ${package}" dpkg -x "${deb}" "${root}")
endforeach()
list(LENGTH all_debs made)
list(LENGTH packages wanted)
if(NOT made EQUAL wanted)
  message(FATAL_ERROR "cpack made ${all_debs}, not the packages ${packages}")
endif()
run("dpkg-deb --field" dpkg-deb --field "${WORK_DIR}/qb3fdz_${VERSION}_amd64.deb" Depends Recommends)
if(NOT out MATCHES "Depends: [^\n]*libqb3fdz-core1 \\(= ${VERSION}\\)[^\n]*libc6" OR NOT out MATCHES "Recommends: [^\n]*bash-completion")
  message(FATAL_ERROR "qb3fdz's Depends and Recommends:\n${out}")
endif()
endif()

if(STEP STREQUAL "lint")
# lintian: no error on any package (warnings are reported, not failed on).
find_program(LINTIAN lintian)
if(LINTIAN)
  run("lintian" "${LINTIAN}" --fail-on error --tag-display-limit 0 ${debs})
  message(STATUS "lintian:\n${out}")
else()
  message(WARNING "lintian is not installed: the packages are not checked with it (scripts/setup.sh installs it)")
endif()
if(WITH_GUI)
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
  find_program(APPSTREAMCLI appstreamcli)
  if(DESKTOP_FILE_VALIDATE)
    run("desktop-file-validate" "${DESKTOP_FILE_VALIDATE}" "${root}/usr/share/applications/org.qb3fdz.host.desktop")
  endif()
  if(APPSTREAMCLI)
    run("appstreamcli validate" "${APPSTREAMCLI}" validate --no-net --explain
        "${root}/usr/share/metainfo/org.qb3fdz.host.metainfo.xml")
  endif()
endif()
# The MIME types tell a settings file and a configuration by their magic, whatever their names.
find_program(UPDATE_MIME_DATABASE update-mime-database)
if(UPDATE_MIME_DATABASE)
  run("update-mime-database" "${UPDATE_MIME_DATABASE}" "${root}/usr/share/mime")
  file(READ "${root}/usr/share/mime/globs2" globs)
  file(READ "${root}/usr/share/mime/magic" magic HEX)
  string(HEX "QB3XFDZFILE" settings_magic)
  string(HEX "$QB2FSCF$" station_magic)
  if(NOT globs MATCHES "application/x-qb3fdz-settings:\\*\\.fdz" OR NOT globs MATCHES "application/x-qb3fdz-station:\\*\\.scff"
     OR NOT magic MATCHES "${settings_magic}" OR NOT magic MATCHES "${station_magic}")
    message(FATAL_ERROR "the MIME database does not know the settings file and the configuration:\n${globs}")
  endif()
endif()
endif()

if(STEP STREQUAL "run")
# The unpacked programs run from the scratch root, without anything installed.
run("unpacked fdz --version" "${root}/usr/bin/fdz" --version)
if(NOT out STREQUAL "fdz ${VERSION_PLAIN}\n")
  message(FATAL_ERROR "unpacked fdz --version says '${out}'")
endif()
run("unpacked fdz check" "${root}/usr/bin/fdz" check "${root}/usr/share/qb3fdz/sample/station.fdz")
if(NOT out MATCHES "valid settings file")
  message(FATAL_ERROR "unpacked fdz check on the installed sample says: ${out}")
endif()
if(WITH_GUI)
  run("unpacked qb3fdz-host --version" "${root}/usr/bin/qb3fdz-host" --version)
  if(NOT out STREQUAL "qb3fdz-host ${VERSION_PLAIN}\n")
    message(FATAL_ERROR "unpacked qb3fdz-host --version says '${out}'")
  endif()
endif()

# A consumer built against the unpacked CMake package, setting no language standard itself.
run("the consumer's configuration" "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/tools/install_consumer"
    -B "${WORK_DIR}/consumer" "-DCMAKE_PREFIX_PATH=${root}/usr" -DCMAKE_BUILD_TYPE=Release)
run("the consumer's build" "${CMAKE_COMMAND}" --build "${WORK_DIR}/consumer")
file(GLOB programs "${WORK_DIR}/consumer/*_consumer")
if(NOT programs)
  message(FATAL_ERROR "no consumer was built")
endif()
foreach(p ${programs})
  run("${p}" "${p}" "${root}/usr/share/qb3fdz/sample/station")
  string(STRIP "${out}" out)
  if(NOT out STREQUAL "32")
    message(FATAL_ERROR "${p} on the sample gave '${out}'")
  endif()
endforeach()

# And one built with the flags of the unpacked pkg-config files: plain paths below the prefix
# they were installed for (/usr), moved to the scratch root with --define-prefix's equivalent.
set(ENV{PKG_CONFIG_PATH} "${root}/usr/lib/pkgconfig")
set(modules qb3fdz-core)
if(WITH_GUI)
  set(modules qb3fdz)
endif()
foreach(variable includedir libdir)
  run("pkg-config" pkg-config --variable=${variable} ${modules})
  string(STRIP "${out}" out)
  string(REPLACE "dir" "" expected "/usr/${variable}")
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "pkg-config gives the ${variable} '${out}', not ${expected}")
  endif()
endforeach()
run("pkg-config" pkg-config "--define-variable=prefix=${root}/usr" --cflags --libs ${modules})
separate_arguments(flags UNIX_COMMAND "${out}")
run("the pkg-config consumer's build" c++ -std=c++20 -o "${WORK_DIR}/pc_consumer"
    "${SOURCE_DIR}/tests/tools/install_consumer/main.cpp" ${flags} "-Wl,-rpath,${root}/usr/lib")
run("the pkg-config consumer" "${WORK_DIR}/pc_consumer" "${root}/usr/share/qb3fdz/sample/station")
string(STRIP "${out}" out)
if(NOT out STREQUAL "32")
  message(FATAL_ERROR "the pkg-config consumer on the sample gave '${out}'")
endif()

endif()

string(TIMESTAMP finished "%s")
math(EXPR seconds "${finished} - ${started}")
message(STATUS "${packages}: step ${STEP} passed in ${seconds} s")
