# Builds a program's skin package: tools/skinart draws the images (never committed), the
# program's layouts join them in a staging folder, and CMake packs them into a flat zip.
#
#   morvane_skin_package(PROGRAM LAYOUTS file... RESOURCES name...
#                        ZIP out_var RESOURCE_DIR out_var)
#
# RESOURCES names the pictures skinart draws for the program outside the package (window
# icon, logos); they land in RESOURCE_DIR. A target <PROGRAM>_skin builds everything.
function(morvane_skin_package program)
  cmake_parse_arguments(ARG "" "ZIP;RESOURCE_DIR" "LAYOUTS;RESOURCES" ${ARGN})
  set(_base ${CMAKE_BINARY_DIR}/skins/${program})
  set(_stage ${_base}/package)
  set(_res ${_base}/resources)
  set(_zip ${_base}/${program}.zip)
  set(_names "")
  foreach(_layout ${ARG_LAYOUTS})
    get_filename_component(_name ${_layout} NAME)
    list(APPEND _names ${_name})
  endforeach()
  list(TRANSFORM ARG_RESOURCES PREPEND ${_res}/ OUTPUT_VARIABLE _res_files)
  add_custom_command(
    OUTPUT ${_zip} ${_res_files}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_stage} ${_res}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_stage} ${_res}
    COMMAND $<TARGET_FILE:skinart> ${program} ${_stage} ${_res}
    COMMAND ${CMAKE_COMMAND} -E copy ${ARG_LAYOUTS} ${_stage}
    COMMAND ${CMAKE_COMMAND} -E chdir ${_stage}
            ${CMAKE_COMMAND} -E tar cf ${_zip}.part --format=zip --files-from=files.txt ${_names}
    COMMAND ${CMAKE_COMMAND} -E rename ${_zip}.part ${_zip}
    DEPENDS skinart ${ARG_LAYOUTS}
    COMMENT "Drawing and packing the ${program} skin"
    VERBATIM)
  add_custom_target(${program}_skin DEPENDS ${_zip} ${_res_files})
  set(${ARG_ZIP} ${_zip} PARENT_SCOPE)
  set(${ARG_RESOURCE_DIR} ${_res} PARENT_SCOPE)
endfunction()
