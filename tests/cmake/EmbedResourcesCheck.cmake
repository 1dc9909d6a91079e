# Builds small projects with morvane_embed_resources: one embeds an ANSI-marked text and a built
# program (through a generator expression) under names, and must run and find both through its
# generated header, and a second program embeds the text by its name; another marks a text
# holding characters GBK lacks and must fail to build; a third declares a name again with
# another id and must fail to configure.
#   cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch> -P EmbedResourcesCheck.cmake
file(REMOVE_RECURSE "${WORK_DIR}")

function(write_project name resources)
  set(extra "${ARGN}")
  set(dir "${WORK_DIR}/${name}")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(EmbedCheck CXX)
set(CMAKE_CXX_STANDARD 20)
include(\"${SOURCE_DIR}/cmake/EmbedResources.cmake\")
add_library(platform_os STATIC \"${SOURCE_DIR}/platform/os/process/Resource.cpp\")
target_include_directories(platform_os PUBLIC \"${SOURCE_DIR}\")
add_executable(payload payload.cpp)
add_executable(check check.cpp)
morvane_embed_resources(check HEADER embed/CheckResources.h FOR check ${resources})
${extra}
")
  file(WRITE "${dir}/payload.cpp" "int main() { return 0; }\n")
  file(WRITE "${dir}/check.cpp" [=[
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include "embed/CheckResources.h"
#include "platform/os/process/Resource.h"

static std::string Bytes(int id, const char* type) {
  HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
  if (r == nullptr) return "<missing>";
  return std::string(static_cast<const char*>(LockResource(LoadResource(nullptr, r))),
                     SizeofResource(nullptr, r));
}

int main(int argc, char** argv) {
  std::ifstream in(argv[1], std::ios::binary);
  std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  using namespace check_resources;
  if (Bytes(kTextId, kTextType) != "\xD6\xD0\xCE\xC4\n" || kTextId != 1) return 1;
  if (program.empty() || Bytes(kProgramId, kProgramType) != program || kProgramId != 2) return 2;
  return 0;
}
]=])
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(rc "${rc}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

write_project(good "Text TEXT 1 text.txt ANSI Program PROGRAM 2 $<TARGET_FILE:payload>" "
add_executable(other other.cpp)
morvane_embed_resources(other check::Text text.txt ANSI)")
file(WRITE "${WORK_DIR}/good/other.cpp" [=[
#include "platform/os/process/Resource.h"
int main() {
  HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(1), "TEXT");
  return r != nullptr && SizeofResource(nullptr, r) == 5 ? 0 : 1;
}
]=])
file(WRITE "${WORK_DIR}/good/text.txt" "中文\n")
run(${CMAKE_COMMAND} -S "${WORK_DIR}/good" -B "${WORK_DIR}/good/build" -G Ninja)
run(${CMAKE_COMMAND} --build "${WORK_DIR}/good/build")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the embedding project did not build:\n${out}")
endif()
run("${WORK_DIR}/good/build/check" "${WORK_DIR}/good/build/payload")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "embedded bytes differ (check answered ${rc})")
endif()
run("${WORK_DIR}/good/build/other")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the text embedded by its name is missing")
endif()

write_project(bad "Text TEXT 1 text.txt ANSI")
file(WRITE "${WORK_DIR}/bad/text.txt" "한국어 😀\n")
run(${CMAKE_COMMAND} -S "${WORK_DIR}/bad" -B "${WORK_DIR}/bad/build" -G Ninja)
run(${CMAKE_COMMAND} --build "${WORK_DIR}/bad/build")
if(rc EQUAL 0 OR NOT out MATCHES "iconv")
  message(FATAL_ERROR "a text GBK cannot hold was embedded:\n${out}")
endif()
file(GLOB leftovers "${WORK_DIR}/bad/build/check_res/*.gbk")
if(leftovers)
  message(FATAL_ERROR "a failed conversion left ${leftovers}")
endif()

write_project(clash "Text TEXT 1 text.txt" "
morvane_embed_resources(payload SET check Text TEXT 3 text.txt)")
file(WRITE "${WORK_DIR}/clash/text.txt" "x\n")
run(${CMAKE_COMMAND} -S "${WORK_DIR}/clash" -B "${WORK_DIR}/clash/build" -G Ninja)
if(rc EQUAL 0 OR NOT out MATCHES "check::Text is declared as TEXT;1")
  message(FATAL_ERROR "a name was declared again with another id:\n${out}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
