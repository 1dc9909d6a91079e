# Embeds a program's four-number version ("1.0.1.0") as its version block: the section
# ".morvane_version" of the built file, which GetFileVersionInfoA reads for the running program
# and for any other file (a downloaded launcher is checked that way before it is installed).
function(morvane_program_version target version)
  string(REPLACE "." ";" _parts "${version}")
  list(LENGTH _parts _count)
  if(NOT _count EQUAL 4)
    message(FATAL_ERROR "${target}: version '${version}' needs four numbers")
  endif()
  list(JOIN _parts ", " MORVANE_VERSION_PARTS)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.cpp)
  file(CONFIGURE OUTPUT ${_out} CONTENT
       "#include \"platform/os/process/Version.h\"\nextern \"C\" [[gnu::used, \
gnu::section(\".morvane_version\")]] const platform::ProgramVersion morvane_program_version = \
{{@MORVANE_VERSION_PARTS@}};\n" @ONLY)
  target_sources(${target} PRIVATE ${_out})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
