# Installs the build tree into a scratch prefix, builds a consumer against it with
# find_package(QB3FDZ) (setting no language standard of its own) and runs it on the sample
# station.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -P install_check.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f include/qb3fdz/qb3fdz.h lib/cmake/QB3FDZ/QB3FDZConfig.cmake bin/fdz)
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/tools/install_consumer"
                -B "${WORK_DIR}/consumer" "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_BUILD_TYPE=Release
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc)
  message(FATAL_ERROR "the consumer does not configure:\n${out}\n${err}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}/consumer"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc)
  message(FATAL_ERROR "the consumer does not build:\n${out}\n${err}")
endif()
file(GLOB programs "${WORK_DIR}/consumer/*_consumer")
foreach(p ${programs})
  execute_process(COMMAND "${p}" "${BUILD_DIR}/sample/station" RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  string(STRIP "${out}" out)
  if(rc OR NOT out STREQUAL "32")
    message(FATAL_ERROR "${p} on the sample gave '${out}' (${rc})")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "installed package found and used")
