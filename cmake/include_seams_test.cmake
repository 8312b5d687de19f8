# The circle check of include_seams.cmake on small trees written here: each case lists its files
# with what they include, and the circles the check must report (none: it must pass).
# Run as: cmake -DSCRIPT=<include_seams.cmake> -DWORK=<scratch dir> -P include_seams_test.cmake

cmake_minimum_required(VERSION 3.25)

set(_failures "")

# files: "path=include,include" entries; expected: the circles, as the check words them.
function(seam_case name files expected)
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  foreach(entry IN LISTS files)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 path)
    set(text "")
    list(LENGTH parts count)
    if(count GREATER 1)
      list(GET parts 1 includes)
      string(REPLACE "," ";" includes "${includes}")
      foreach(include IN LISTS includes)
        string(APPEND text "#include \"${include}\"\n")
      endforeach()
    endif()
    file(WRITE "${root}/${path}" "${text}")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${SCRIPT} RESULT_VARIABLE code ERROR_VARIABLE output
                  OUTPUT_QUIET)
  # CMake wraps a long error; one space between words is the text as written.
  string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
  string(REGEX MATCHALL "circle of includes:" found "${output}")
  list(LENGTH found found_count)
  list(LENGTH expected expected_count)
  set(wrong FALSE)
  if(NOT found_count EQUAL expected_count OR (expected_count EQUAL 0 AND NOT code EQUAL 0))
    set(wrong TRUE)
  endif()
  foreach(circle IN LISTS expected)
    string(FIND "${output}" "circle of includes: ${circle}" at)
    if(at EQUAL -1)
      set(wrong TRUE)
    endif()
  endforeach()
  if(wrong)
    set(_failures "${_failures}\n${name}: expected [${expected}], the check said (exit ${code}): ${output}"
        PARENT_SCOPE)
  endif()
endfunction()

seam_case(sources_include_each_others_headers
  "framework/qt/window.h;framework/qt/window.cpp=framework/qt/window.h,framework/qt/bridge.h;framework/qt/bridge.h;framework/qt/bridge.cpp=framework/qt/bridge.h,framework/qt/window.h"
  "framework/qt/bridge -> framework/qt/window -> framework/qt/bridge")
seam_case(ring_of_headers_and_a_file_into_it
  "shell/b.h=shell/c.h;shell/c.h=shell/a.h;shell/a.h=shell/b.h;shell/d.cpp=shell/a.h,framework/e.h;framework/e.h"
  "shell/a -> shell/b -> shell/c -> shell/a")
seam_case(two_circles_in_two_folders
  "capture/x.cpp=capture/y.h;capture/y.cpp=capture/x.h;capture/x.h;capture/y.h;processes/p.h=processes/q.h;processes/q.h=processes/p.h"
  "capture/x -> capture/y -> capture/x;processes/p -> processes/q -> processes/p")
seam_case(one_way_with_a_header_its_source_and_a_test
  "framework/core/x.h=framework/core/y.h;framework/core/x.cpp=framework/core/x.h;framework/core/y.h;framework/core/y.cpp=framework/core/y.h;framework/core/y_test.cpp=framework/core/x.h,framework/core/y.h"
  "")

if(_failures)
  message(FATAL_ERROR "${_failures}")
endif()
