# Every message the sources pass through Tr, TrOr or N_ has its Chinese in po/zh_CN.po:
# xgettext extracts them, msgcmp compares, msgfmt checks the formats.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P catalog_check.cmake
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/cli/*.cpp ${SOURCE_DIR}/platform/*.cpp
     ${SOURCE_DIR}/filemodel/*.cpp ${SOURCE_DIR}/config/*.cpp ${SOURCE_DIR}/history/*.cpp
     ${SOURCE_DIR}/differential/*.cpp)
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND xgettext --from-code=UTF-8 --keyword=Tr --keyword=TrOr:1 --keyword=N_ --omit-header
                        -o ${WORK_DIR}/qb3fdz.pot ${sources}
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc)
  message(FATAL_ERROR "xgettext failed: ${err}")
endif()
execute_process(COMMAND msgcmp --use-untranslated ${SOURCE_DIR}/po/zh_CN.po ${WORK_DIR}/qb3fdz.pot
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc)
  message(FATAL_ERROR "po/zh_CN.po misses messages of the sources:\n${err}")
endif()
execute_process(COMMAND msgfmt --check --statistics -o /dev/null ${SOURCE_DIR}/po/zh_CN.po
                ERROR_VARIABLE stats RESULT_VARIABLE rc)
if(rc OR stats MATCHES "untranslated|fuzzy")
  message(FATAL_ERROR "po/zh_CN.po: ${stats}")
endif()
