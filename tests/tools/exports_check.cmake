# What the shipped libraries export: libqb3fdz.so its entry points and nothing else, and
# neither library a fault-injection seam.
#   cmake -DNM=... -DLIB_DIR=... [-DWINDOW=ON] -P exports_check.cmake
cmake_minimum_required(VERSION 3.25)

function(defined_symbols library out)
  execute_process(COMMAND "${NM}" -D --defined-only --format=posix "${library}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text)
  if(rc)
    message(FATAL_ERROR "nm failed on ${library}")
  endif()
  string(REGEX REPLACE " [^\n]*" "" text "${text}")
  string(REPLACE "\n" ";" names "${text}")
  list(REMOVE_ITEM names "")
  set(${out} ${names} PARENT_SCOPE)
endfunction()

defined_symbols("${LIB_DIR}/libqb3fdz_core.so" core)
foreach(name ${core})
  if(name MATCHES "testing")
    message(FATAL_ERROR "libqb3fdz_core.so holds a fault seam: ${name}")
  endif()
endforeach()

if(WINDOW)
  defined_symbols("${LIB_DIR}/libqb3fdz.so" window)
  list(SORT window)
  set(expected Cvt103toFdz QB3FDZ_PrintOrderPdf QB3FDZ_PrintPdf SetQB3FDZFrm ShowDZFrm)
  if(NOT window STREQUAL expected)
    message(FATAL_ERROR "libqb3fdz.so exports ${window}, not ${expected}")
  endif()
endif()
