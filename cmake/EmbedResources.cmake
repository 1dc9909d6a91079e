# Compiles files into a program as a resource table keyed by (type text, numeric id), read at
# run time through FindResourceA and friends (platform/os/process/Resource.h).
#
#   morvane_embed_resources(target [SET set] [HEADER path FOR library]
#                           NAME TYPE ID FILE [ANSI] | SET::NAME FILE [ANSI] ...)
#
# Each resource has a name. NAME TYPE ID declares it in the call's set (the target's name unless
# SET gives another; a name declared again must keep its type and id); SET::NAME embeds a
# resource of a set an earlier call declared, with its type and id, from the given file. HEADER
# generates, into the build tree, a header naming the type and id of each resource the call
# declares (namespace <set>_resources in lower case: kNAMEType, kNAMEId), on the library's
# include path: the program's code names each id once, where the program's call does. A target
# that embeds SET::NAME gets that set's header on its include path too.
#
# The bytes come in through the assembler's .incbin, so whole programs can be carried without
# passing through the compiler. FILE may be a generator expression (a built program's file).
# Resource files stay UTF-8 in git; one marked ANSI is converted to GBK at build time and the
# build fails on a character GBK cannot hold.
function(morvane_embed_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 _opt "" "SET;HEADER;FOR" "")
  set(_args ${_opt_UNPARSED_ARGUMENTS})
  set(_set ${target})
  if(_opt_SET)
    set(_set ${_opt_SET})
  endif()
  if(_opt_HEADER AND NOT _opt_FOR)
    message(FATAL_ERROR "morvane_embed_resources(${target}): HEADER needs FOR library")
  endif()
  set(_where "morvane_embed_resources(${target})")
  list(LENGTH _args _left)
  set(_index 0)
  set(_asm "")
  set(_entries "")
  set(_declarations "")
  set(_keys "")
  set(_depends "")
  set(_names "")
  while(_left GREATER 0)
    list(POP_FRONT _args _name)
    if(_name MATCHES "^([A-Za-z][A-Za-z0-9_]*)::([A-Z][A-Za-z0-9]*)$")
      # A resource declared by an earlier call.
      get_property(_known GLOBAL PROPERTY "MORVANE_RESOURCE_${_name}")
      if(NOT _known)
        message(FATAL_ERROR "${_where}: no call declared ${_name}")
      endif()
      list(GET _known 0 _type)
      list(GET _known 1 _id)
      # Its names come with it: the embedding target's code reads the id from the set's header.
      get_property(_header_dir GLOBAL PROPERTY "MORVANE_RESOURCE_HEADER_DIR_${CMAKE_MATCH_1}")
      if(_header_dir)
        target_include_directories(${target} PRIVATE "${_header_dir}")
      endif()
      if(_left LESS 2)
        message(FATAL_ERROR "${_where}: expected ${_name} FILE [ANSI]")
      endif()
      list(POP_FRONT _args _file)
    elseif(_name MATCHES "^[A-Z][A-Za-z0-9]*$")
      if(_left LESS 4)
        message(FATAL_ERROR "${_where}: expected ${_name} TYPE ID FILE [ANSI]")
      endif()
      list(POP_FRONT _args _type _id _file)
      if(NOT _id MATCHES "^[0-9]+$" OR _id GREATER 65535)
        message(FATAL_ERROR "${_where}: id '${_id}' is not a number from 0 to 65535")
      endif()
      if(NOT _type MATCHES "^[A-Za-z0-9_ .#-]+$")
        message(FATAL_ERROR "${_where}: type '${_type}' may hold letters, digits, blanks and "
                            "_ . # - only")
      endif()
      get_property(_known GLOBAL PROPERTY "MORVANE_RESOURCE_${_set}::${_name}")
      if(_known AND NOT _known STREQUAL "${_type};${_id}")
        message(FATAL_ERROR "${_where}: ${_set}::${_name} is declared as ${_known}, not as "
                            "${_type} ${_id}")
      endif()
      set_property(GLOBAL PROPERTY "MORVANE_RESOURCE_${_set}::${_name}" "${_type};${_id}")
      list(APPEND _names "${_name}|${_type}|${_id}")
    else()
      message(FATAL_ERROR "${_where}: '${_name}' is no resource name (UpperCamel) nor "
                          "SET::NAME of a declared one")
    endif()
    string(TOUPPER "${_type}" _key)
    if("${_key}/${_id}" IN_LIST _keys)
      message(FATAL_ERROR "morvane_embed_resources(${target}): ${_type} ${_id} twice")
    endif()
    list(APPEND _keys "${_key}/${_id}")
    set(_ansi OFF)
    list(LENGTH _args _left)
    if(_left GREATER 0)
      list(GET _args 0 _next)
      if(_next STREQUAL "ANSI")
        list(POP_FRONT _args)
        set(_ansi ON)
      endif()
    endif()

    if(NOT IS_ABSOLUTE "${_file}" AND NOT _file MATCHES "^\\$<")
      set(_file "${CMAKE_CURRENT_SOURCE_DIR}/${_file}")
    endif()
    set(_res_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_res")
    if(_file MATCHES "^\\$<")
      # A built file: copied beside the table, so the table's object can depend on a plain
      # path (object dependencies take no generator expressions).
      set(_copy "${_res_dir}/${_type}_${_id}.bin")
      add_custom_command(OUTPUT "${_copy}"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "${_file}" "${_copy}"
        DEPENDS "${_file}"
        COMMENT "Carrying ${_type} ${_id}"
        VERBATIM)
      target_sources(${target} PRIVATE "${_copy}")
      set(_file "${_copy}")
    endif()
    if(_ansi)
      set(_converted "${_res_dir}/${_type}_${_id}.gbk")
      # iconv leaves a partial file behind on failure: only a complete one gets the final name.
      add_custom_command(OUTPUT "${_converted}"
        COMMAND iconv -f UTF-8 -t GBK "${_file}" -o "${_converted}.part"
        COMMAND ${CMAKE_COMMAND} -E rename "${_converted}.part" "${_converted}"
        DEPENDS "${_file}"
        COMMENT "Converting resource ${_type} ${_id} to GBK"
        VERBATIM)
      target_sources(${target} PRIVATE "${_converted}")
      set(_file "${_converted}")
    endif()
    list(APPEND _depends "${_file}")

    string(REPLACE "\\" "\\\\\\\\" _quoted "${_file}")
    string(REPLACE "\"" "\\\\\\\"" _quoted "${_quoted}")
    set(_sym "morvane_res_${target}_${_index}")
    string(MAKE_C_IDENTIFIER "${_sym}" _sym)
    string(APPEND _asm
      "    \".balign 16\\n\"\n"
      "    \"${_sym}_begin:\\n\"\n"
      "    \".incbin \\\"${_quoted}\\\"\\n\"\n"
      "    \"${_sym}_end:\\n\"\n"
      "    \".byte 0\\n\"\n")
    string(APPEND _declarations
      "extern \"C\" const unsigned char ${_sym}_begin[];\n"
      "extern \"C\" const unsigned char ${_sym}_end[];\n")
    string(APPEND _entries "    {\"${_type}\", ${_id}, ${_sym}_begin, ${_sym}_end},\n")
    math(EXPR _index "${_index} + 1")
    list(LENGTH _args _left)
  endwhile()

  set(_source "${CMAKE_CURRENT_BINARY_DIR}/${target}_res/EmbeddedResources.cpp")
  file(GENERATE OUTPUT "${_source}" CONTENT
"// Generated by morvane_embed_resources: the resource table of ${target}.
#include \"platform/os/process/Resource.h\"

__asm__(
    \".pushsection .rodata.morvane_resources,\\\"a\\\"\\n\"
${_asm}    \".popsection\\n\");

${_declarations}
namespace {

const platform::EmbeddedResource kResources[] = {
${_entries}};

const platform::ResourceTableRegistration kRegistration(kResources,
                                                        sizeof(kResources) / sizeof(kResources[0]));

}  // namespace
")
  target_sources(${target} PRIVATE "${_source}")
  # The compiler does not see .incbin inputs: rebuild the table when a resource changes.
  set_source_files_properties("${_source}" PROPERTIES OBJECT_DEPENDS "${_depends}")
  target_link_libraries(${target} PRIVATE platform_os)

  if(_opt_HEADER)
    string(TOLOWER "${_set}_resources" _namespace)
    string(MAKE_C_IDENTIFIER "${_namespace}" _namespace)
    set(_constants "")
    foreach(_entry IN LISTS _names)
      string(REPLACE "|" ";" _entry "${_entry}")
      list(GET _entry 0 _name)
      list(GET _entry 1 _type)
      list(GET _entry 2 _id)
      string(APPEND _constants
        "inline constexpr const char* k${_name}Type = \"${_type}\";\n"
        "inline constexpr int k${_name}Id = ${_id};\n")
    endforeach()
    set(_include_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_res/include")
    file(CONFIGURE OUTPUT "${_include_dir}/${_opt_HEADER}" CONTENT
"#pragma once
// Generated by morvane_embed_resources from the embedding call of ${_set}: each resource's type
// and id, by the name the call gives it.

namespace ${_namespace} {

${_constants}
}  // namespace ${_namespace}
" @ONLY)
    target_include_directories(${_opt_FOR} PUBLIC "${_include_dir}")
    set_property(GLOBAL PROPERTY "MORVANE_RESOURCE_HEADER_DIR_${_set}" "${_include_dir}")
  endif()
endfunction()
