# Registers a GoogleTest program with CTest as one test per suite: a process per case costs
# more under the sanitizers than most cases do. After each link the program lists its suites
# into a file that CTest reads; a suite runs as "<Suite>" with --gtest_filter=<Suite>.*.
# The sanitizer options are set here, once, for every suite of every program. The system's
# libraries (GLib's worker thread, say) are not built for ThreadSanitizer: a string call made
# inside one is checked without the locks that library took, and is left out; every access of
# our own code is still checked.
set(_morvane_gtest_list_script ${CMAKE_CURRENT_LIST_DIR}/GTestSuitesList.cmake)
set(MORVANE_TEST_ENVIRONMENT
  "ASAN_OPTIONS=allow_user_segv_handler=1:detect_stack_use_after_return=1"
  "UBSAN_OPTIONS=print_stacktrace=1"
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1")

function(morvane_gtest_suites target)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR})
  set(_list ${_dir}/${target}_suites.cmake)
  set(_include ${_dir}/${target}_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}>
            -D TEST_WORKING_DIR=${_dir} -D TEST_LIST_FILE=${_list}
            -P ${_morvane_gtest_list_script}
    BYPRODUCTS ${_list}
    VERBATIM)
  # The environment is a list: written as one bracket argument it stays one property value.
  string(JOIN "\n" _content
    "if(EXISTS [==[${_list}]==])"
    "  set(_morvane_test_environment [==[${MORVANE_TEST_ENVIRONMENT}]==])"
    "  include([==[${_list}]==])"
    "else()"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)"
    "endif()"
    "")
  file(WRITE ${_include} "${_content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()
