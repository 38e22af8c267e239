# The window folders and their rule of direction: a folder uses only the folders below it.
#
# Each folder is a static library (qb3fdz_<folder>) that the shipped libqb3fdz.so and the
# tests link. Three things keep the direction:
#   - the compiler of a folder sees, besides the public headers and the core's folders, only
#     its own folder and those below it (a tree of links in <build>/layers/<folder>), so an
#     include back up does not compile;
#   - every folder's library is linked once on its own into a probe with --no-undefined, so
#     a call back up (say, through a hand-written declaration) does not link;
#   - qb3fdz_check_window_layers() refuses a target_link_libraries back up.

set(QB3FDZ_CORE_FOLDERS platform filemodel config differential history)

# qb3fdz_window_folder(<folder> [USES <folder below>...] [LIBS <other libraries>...])
# Makes the library of the calling folder from its *.cpp, *.h and *.qrc files.
function(qb3fdz_window_folder folder)
  cmake_parse_arguments(arg "" "" "USES;LIBS" ${ARGN})
  set(target qb3fdz_${folder})
  file(GLOB sources CONFIGURE_DEPENDS *.cpp *.h *.qrc)
  add_library(${target} STATIC ${sources})

  # What the folder may see: itself and, through the folders it uses, everything below.
  set(visible ${folder})
  set(uses)
  foreach(lower ${arg_USES})
    if(NOT TARGET qb3fdz_${lower})
      message(FATAL_ERROR "${folder} uses ${lower}, which is not a window folder below it")
    endif()
    get_property(below GLOBAL PROPERTY QB3FDZ_VISIBLE_${lower})
    list(APPEND visible ${below})
    list(APPEND uses qb3fdz_${lower})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_property(GLOBAL PROPERTY QB3FDZ_VISIBLE_${folder} ${visible})
  set_property(GLOBAL APPEND PROPERTY QB3FDZ_WINDOW_FOLDERS ${folder})

  set(tree ${PROJECT_BINARY_DIR}/layers/${folder})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree})
  foreach(f ${visible} ${QB3FDZ_CORE_FOLDERS})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${f} ${tree}/${f} SYMBOLIC)
  endforeach()
  if(NOT "printing" IN_LIST visible)
    file(MAKE_DIRECTORY ${tree}/printing)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/printing/core ${tree}/printing/core SYMBOLIC)
  endif()

  target_include_directories(${target} PRIVATE ${tree})
  target_link_libraries(${target} PUBLIC ${uses} qb3fdz_core_link ${arg_LIBS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

  # The probe: this folder's library whole, with only what it may use to resolve it.
  # (Sanitizer runtimes leave symbols to the program, so sanitizer builds skip it.)
  if(NOT QB3FDZ_SANITIZE)
    add_library(${target}_probe SHARED ${PROJECT_SOURCE_DIR}/cmake/layer_probe.map)
    target_link_libraries(${target}_probe PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>)
    target_link_options(${target}_probe PRIVATE -Wl,--no-undefined
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/layer_probe.map)
    set_target_properties(${target}_probe PROPERTIES LINKER_LANGUAGE CXX
      LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/layers/probes)
  endif()
endfunction()

# Refuses a link from a window folder to one that is not below it.
function(qb3fdz_check_window_layers)
  get_property(folders GLOBAL PROPERTY QB3FDZ_WINDOW_FOLDERS)
  foreach(folder ${folders})
    get_property(allowed GLOBAL PROPERTY QB3FDZ_VISIBLE_${folder})
    get_target_property(links qb3fdz_${folder} LINK_LIBRARIES)
    foreach(link ${links})
      if(link MATCHES "^qb3fdz_(.+)$" AND CMAKE_MATCH_1 IN_LIST folders AND NOT CMAKE_MATCH_1 IN_LIST allowed)
        message(FATAL_ERROR "qb3fdz_${folder} links ${link}: a window folder may link only the folders below it")
      endif()
    endforeach()
  endforeach()
endfunction()
