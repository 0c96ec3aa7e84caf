# Checks the includes of one folder's sources, in the build, before its
# target compiles. Run as
#   cmake -DFOLDER=<dir> -DROOT=<source dir> [-DLAYER=<name> -DLINKS=<layer,layer,...>]
#         -DSTAMP=<file> -P CheckLayerIncludes.cmake
#
# An include whose path holds ".." is refused everywhere: it reaches a file
# by climbing from the including file's own folder, which the layer's view
# cannot stop. With LAYER given (a folder of src/), the layers its files
# include must be exactly LINKS, the lower libraries it links: an include of a
# layer it does not link is refused, and so is a link to a layer it never
# includes. A layer's header is named by its folder in quotes or in angle
# brackets alike, as the compiler finds it either way. Every finding names
# its file and line; the stamp is written only when there is none.

cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" LINKS "${LINKS}")
file(GLOB sources ${FOLDER}/*.h ${FOLDER}/*.cpp)
list(SORT sources)
file(GLOB layers LIST_DIRECTORIES true RELATIVE ${ROOT}/src ${ROOT}/src/*)
set(failed FALSE)
set(included "")

foreach(source ${sources})
  file(RELATIVE_PATH shown ${ROOT} ${source})
  file(STRINGS ${source} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
      continue()
    endif()
    set(path ${CMAKE_MATCH_2})
    if(CMAKE_MATCH_1 STREQUAL "<")
      set(written "#include <${path}>")
    else()
      set(written "#include \"${path}\"")
    endif()
    if(path MATCHES "(^|/)\\.\\.(/|$)")
      message("${shown}:${number}: error: ${written} climbs out of its folder; "
              "name the header from its layer (\"layer/File.h\")")
      set(failed TRUE)
    elseif(LAYER AND path MATCHES "^([a-z]+)/" AND CMAKE_MATCH_1 IN_LIST layers)
      set(layer ${CMAKE_MATCH_1})
      if(layer STREQUAL LAYER)
        continue()
      endif()
      list(APPEND included ${layer})
      if(NOT layer IN_LIST LINKS)
        message("${shown}:${number}: error: ${written} uses the layer ${layer}, "
                "which kalvon_layer(${LAYER} ...) does not link")
        set(failed TRUE)
      endif()
    endif()
  endforeach()
endforeach()

if(LAYER)
  foreach(link ${LINKS})
    if(NOT link IN_LIST included)
      message("CMakeLists.txt: error: kalvon_layer(${LAYER} ...) links ${link}, "
              "which no file of src/${LAYER} includes")
      set(failed TRUE)
    endif()
  endforeach()
endif()

if(failed)
  message(FATAL_ERROR "the includes of ${FOLDER} break the layers")
endif()
file(TOUCH ${STAMP})
