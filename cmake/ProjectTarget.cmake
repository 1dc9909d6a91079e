# Settings shared by every target of our own (not by third-party code):
# warnings, and narrow literals in the ANSI code page (GBK) as the system holds its texts.
# GB18030 is named instead of GBK: it gives every GBK character the same bytes and also
# encodes the few library-header literals GBK lacks (libstdc++'s "\u00b5s").
function(morvane_target target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wno-unused-parameter
    -finput-charset=UTF-8 -fexec-charset=GB18030)
  if(MORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Collects the sources of one folder unit, and of the rooms named after ROOMS (subfolders that
# group its files by concern); headers live next to them. A subfolder that is a unit of its own
# (PlaygateDui/Code) is not a room.
function(morvane_sources out dir)
  cmake_parse_arguments(PARSE_ARGV 2 _arg "" "" "ROOMS")
  set(_globs ${dir}/*.cpp)
  foreach(_room IN LISTS _arg_ROOMS)
    if(NOT IS_DIRECTORY ${dir}/${_room})
      message(FATAL_ERROR "${dir}: no room ${_room}")
    endif()
    list(APPEND _globs ${dir}/${_room}/*.cpp)
  endforeach()
  file(GLOB _src CONFIGURE_DEPENDS ${_globs})
  set(${out} ${_src} PARENT_SCOPE)
endfunction()

# A static library of one folder unit and its rooms, made once they hold sources.
function(morvane_folder_library name dir)
  morvane_sources(_src ${dir} ${ARGN})
  if(_src)
    add_library(${name} STATIC ${_src})
    morvane_target(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  endif()
endfunction()
