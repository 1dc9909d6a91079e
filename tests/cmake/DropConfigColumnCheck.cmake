# Runs the uninstaller's table maker on small tables: one of 42 cells a line (quoted cells,
# blanks, a comma inside quotes, an empty cell, CR LF, an empty line, no final line end) must
# lose exactly its column 3 (and its CRs); a line of 41 or 43 cells must fail the run.
#   cmake -DSCRIPT=<DropConfigColumn.cmake> -DWORK_DIR=<scratch> -P DropConfigColumnCheck.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# A line of count cells: first, "c1", "c2", third, "c4"...; without column 3 when drop is set.
function(make_line out first third count drop)
  set(line "${first}")
  math(EXPR last "${count} - 1")
  foreach(i RANGE 1 ${last})
    if(NOT i EQUAL 3)
      string(APPEND line ",c${i}")
    elseif(NOT drop)
      string(APPEND line ",${third}")
    endif()
  endforeach()
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

function(run input)
  execute_process(COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${WORK_DIR}/out.csv
                          -P ${SCRIPT}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(rc "${rc}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(firsts "INT {}" "1" "\"2, quoted\"" "中文 行")
set(thirds "STRING {32}" "http://backup.example:8081" "\"drop, me\"" "")
set(input "")
set(expected "")
set(ends "\r\n" "\n\n" "\n" "")
foreach(i RANGE 0 3)
  list(GET firsts ${i} first)
  list(GET thirds ${i} third)
  list(GET ends ${i} end)
  make_line(full "${first}" "${third}" 42 FALSE)
  make_line(short "${first}" "${third}" 42 TRUE)
  string(APPEND input "${full}${end}")
  string(REPLACE "\r" "" end "${end}")
  string(APPEND expected "${short}${end}")
endforeach()
file(WRITE "${WORK_DIR}/good.csv" "${input}")
run("${WORK_DIR}/good.csv")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a good table failed:\n${out}")
endif()
file(READ "${WORK_DIR}/out.csv" made)
if(NOT made STREQUAL expected)
  message(FATAL_ERROR "made:\n${made}\nexpected:\n${expected}")
endif()

foreach(count 41 43)
  make_line(bad "1" "x" ${count} FALSE)
  file(WRITE "${WORK_DIR}/bad.csv" "${input}\n${bad}\n")
  run("${WORK_DIR}/bad.csv")
  # CMake wraps a long message at blanks, so the words may stand on two lines.
  if(rc EQUAL 0 OR NOT out MATCHES "bad.csv:6:[ \n]+${count}[ \n]+cells")
    message(FATAL_ERROR "a line of ${count} cells was taken:\n${out}")
  endif()
endforeach()
