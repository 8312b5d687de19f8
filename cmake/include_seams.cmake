# Checks the one-way seams between the folders through what each source includes: every include
# of our own is written from the one include root ("folder/file.h"), and a folder reaches only the
# folders below it. Run as: cmake -DROOT=<source dir> -P include_seams.cmake
#
#   shell/      -> anything of ours
#   context/    -> framework/, capture/
#   capture/    -> framework/, processes/
#   framework/, processes/, assets/, helper/ -> only themselves
# Tests may also read the real asset table.

cmake_minimum_required(VERSION 3.25)

set(_folders assets capture context framework helper processes shell)
set(_allowed_assets assets)
set(_allowed_capture capture framework processes)
set(_allowed_context context framework capture)
set(_allowed_framework framework)
set(_allowed_helper helper)
set(_allowed_processes processes)
set(_allowed_shell ${_folders})

set(_faults "")
foreach(_folder IN LISTS _folders)
  file(GLOB_RECURSE _sources RELATIVE "${ROOT}" "${ROOT}/${_folder}/*.cpp" "${ROOT}/${_folder}/*.h")
  foreach(_source IN LISTS _sources)
    file(STRINGS "${ROOT}/${_source}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    set(_allowed ${_allowed_${_folder}})
    if(_source MATCHES "_test\\.cpp$")
      list(APPEND _allowed assets)
    endif()
    foreach(_line IN LISTS _includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]*)\".*" "\\1" _path "${_line}")
      string(REGEX MATCH "^[^/]*" _top "${_path}")
      if(NOT _path MATCHES "/" OR _path MATCHES "(^|/)\\.\\.?/")
        list(APPEND _faults "${_source}: \"${_path}\" is not written from the include root")
      elseif(NOT _top IN_LIST _folders)
        list(APPEND _faults "${_source}: \"${_path}\" names no folder of ours")
      elseif(NOT _top IN_LIST _allowed)
        list(APPEND _faults "${_source}: ${_folder}/ may not include ${_path}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_faults)
  list(JOIN _faults "\n" _text)
  message(FATAL_ERROR "${_text}")
endif()
