# Fails when PROGRAM would load the window toolkit or its drawing libraries. The engine's
# driver only queues window messages; the static link keeps the toolkit out as long as nothing
# it pulls in paints, and every library loaded is paid for at each start of the program.
# Run as: cmake -DPROGRAM=<file> -P CheckNoToolkit.cmake
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE _libraries RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "lib(gtk|gdk|cairo|pango|X11|xcb|fontconfig)[^ ]*" _toolkit "${_libraries}")
if(_toolkit)
  list(REMOVE_DUPLICATES _toolkit)
  list(JOIN _toolkit " " _names)
  message(FATAL_ERROR "${PROGRAM} loads drawing libraries: ${_names}; something it links "
                      "now paints or touches the display")
endif()
