# The test build runs every target, third-party code included, under ASan and UBSan; the
# thread build runs the thread-heavy suites under ThreadSanitizer. The two do not mix.
option(MORVANE_TSAN "Build with ThreadSanitizer (library and platform suites only)" OFF)
if(MORVANE_SANITIZE AND MORVANE_TSAN)
  message(FATAL_ERROR "MORVANE_SANITIZE and MORVANE_TSAN cannot be on together")
endif()
if(MORVANE_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(${_san})
  # UBSan suppressions cannot reach that report: the check is fatal here, and its place is our
  # own copy of the template, not the library.
  set(_programs_map ${CMAKE_CURRENT_LIST_DIR}/SanitizedPrograms.map)
  set(_is_program $<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>)
  add_link_options($<${_is_program}:LINKER:--version-script=${_programs_map}>)
endif()
if(MORVANE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
