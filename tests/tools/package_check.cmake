# Builds the Debian package of a build tree, checks what it holds, unpacks it into a scratch
# root with dpkg -x and runs what was unpacked: fdz on the sample station, and consumers built
# against the unpacked CMake package and pkg-config files.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DWITH_GUI=ON|OFF -P package_check.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run("cpack" cpack -G DEB -B "${WORK_DIR}" --config "${BUILD_DIR}/CPackConfig.cmake")
file(GLOB debs "${WORK_DIR}/qb3fdz_*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one qb3fdz_<version>_<arch>.deb in ${WORK_DIR}, found: ${debs}")
endif()
run("dpkg-deb --field" dpkg-deb --field "${debs}" Package Version Architecture Depends)
set(fields "${out}")
string(REGEX MATCH "Version: ([^\n]*)" _ "${fields}")
set(version "${CMAKE_MATCH_1}")
string(REGEX MATCH "Architecture: ([^\n]*)" _ "${fields}")
get_filename_component(name "${debs}" NAME)
if(NOT name STREQUAL "qb3fdz_${version}_${CMAKE_MATCH_1}.deb")
  message(FATAL_ERROR "package file ${name} is not qb3fdz_<version>_<arch>.deb for:\n${fields}")
endif()
if(NOT fields MATCHES "Depends: [^\n]*libc6")
  message(FATAL_ERROR "Depends does not come from the shared-library dependencies:\n${fields}")
endif()

# The files of the package, as dpkg -c lists them.
run("dpkg -c" dpkg -c "${debs}")
set(listing "${out}")
set(expected
  usr/bin/fdz
  usr/lib/libqb3fdz_core.so usr/lib/libqb3fdz_core.so.1 "usr/lib/libqb3fdz_core.so.${version}"
  usr/include/qb3fdz/qb3fdz.h
  usr/lib/cmake/QB3FDZ/QB3FDZConfig.cmake usr/lib/cmake/QB3FDZ/QB3FDZTargets.cmake
  usr/lib/pkgconfig/qb3fdz-core.pc
  usr/share/man/man1/fdz.1.gz
  usr/share/bash-completion/completions/fdz
  usr/share/locale/zh_CN/LC_MESSAGES/qb3fdz.mo)
if(WITH_GUI)
  list(APPEND expected usr/bin/qb3fdz-host
    usr/lib/libqb3fdz.so usr/lib/libqb3fdz.so.1 "usr/lib/libqb3fdz.so.${version}"
    usr/lib/pkgconfig/qb3fdz.pc usr/bin/HELP/FDZ_控制参数help.txt)
endif()
foreach(f ${expected})
  string(REPLACE "." "\\." pattern "${f}")
  if(NOT listing MATCHES " \\./${pattern}( -> [^\n]*)?\n")
    message(FATAL_ERROR "the package does not hold ${f}:\n${listing}")
  endif()
endforeach()
if(NOT listing MATCHES " \\./usr/lib/libqb3fdz_core\\.so\\.1 -> libqb3fdz_core\\.so\\.${version}")
  message(FATAL_ERROR "the SONAME link of the core library is missing:\n${listing}")
endif()

# The unpacked programs run from the scratch root, without anything installed.
set(root "${WORK_DIR}/root")
run("dpkg -x" dpkg -x "${debs}" "${root}")
run("unpacked fdz --version" "${root}/usr/bin/fdz" --version)
if(NOT out STREQUAL "fdz ${version}\n")
  message(FATAL_ERROR "unpacked fdz --version says '${out}'")
endif()
run("unpacked fdz check" "${root}/usr/bin/fdz" check "${BUILD_DIR}/sample/station.fdz")
if(NOT out MATCHES "valid settings file")
  message(FATAL_ERROR "unpacked fdz check on the sample says: ${out}")
endif()

# A consumer built against the unpacked CMake package.
run("the consumer's configuration" "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/tools/install_consumer"
    -B "${WORK_DIR}/consumer" "-DCMAKE_PREFIX_PATH=${root}/usr" -DCMAKE_BUILD_TYPE=Release)
run("the consumer's build" "${CMAKE_COMMAND}" --build "${WORK_DIR}/consumer")
file(GLOB programs "${WORK_DIR}/consumer/*_consumer")
if(NOT programs)
  message(FATAL_ERROR "no consumer was built")
endif()
foreach(p ${programs})
  run("${p}" "${p}" "${BUILD_DIR}/sample/station.scff")
  string(STRIP "${out}" out)
  if(NOT out STREQUAL "32")
    message(FATAL_ERROR "${p} on the sample gave '${out}'")
  endif()
endforeach()

# And one built with the flags of the unpacked pkg-config files.
set(ENV{PKG_CONFIG_PATH} "${root}/usr/lib/pkgconfig")
set(modules qb3fdz-core)
if(WITH_GUI)
  set(modules qb3fdz)
endif()
run("pkg-config" pkg-config --cflags --libs ${modules})
separate_arguments(flags UNIX_COMMAND "${out}")
run("the pkg-config consumer's build" c++ -std=c++20 -o "${WORK_DIR}/pc_consumer"
    "${SOURCE_DIR}/tests/tools/install_consumer/main.cpp" ${flags} "-Wl,-rpath,${root}/usr/lib")
run("the pkg-config consumer" "${WORK_DIR}/pc_consumer" "${BUILD_DIR}/sample/station.scff")
string(STRIP "${out}" out)
if(NOT out STREQUAL "32")
  message(FATAL_ERROR "the pkg-config consumer on the sample gave '${out}'")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "${name} builds, holds its files, and its unpacked programs run")
