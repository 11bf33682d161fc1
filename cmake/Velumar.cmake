# Helpers every folder's CMakeLists.txt uses, so that a new folder is one short file.
#
#   velumar_library(<name> [PLATFORM] [NO_UNITY] [SOURCES files...] [DEPS targets...])
#     A static library of the folder's *.cpp (or the given SOURCES), with src/ on the
#     include path. PLATFORM puts it in velumar_platform, otherwise it joins velumar.
#     NO_UNITY compiles each file alone (see VELUMAR_UNITY below).
#   velumar_test(<name> [NO_UNITY] [SOURCES files...] [ALONE cases...] DEPS targets...)
#     A GoogleTest program of the folder's *.cpp, its cases registered with CTest.
#     ALONE names cases (Suite.Case) that CTest runs with no other test beside them:
#     cases that rewrite what every other program reads (a global parameter). Each case
#     is labelled with the program's name (scripts/test's VELUMAR_TEST_PROGRAMS).
#   velumar_bench(<name> [SOURCES files...] DEPS targets...)
#     A Google Benchmark program.

#
# The heavy library headers of the test programs and benchmarks (the standard library,
# Boost.JSON, GoogleTest and GoogleMock) are precompiled once and the header is reused by
# every one of them (VELUMAR_PCH, on by default; turn it off to check that each file
# includes what it uses). Boost.Asio and Beast stay out: only a handful of files include
# them (the transports, the test support library), and a precompiled header is loaded by
# every file.

include(GoogleTest)

# AddressSanitizer and UndefinedBehaviorSanitizer over the whole tree (scripts/test
# --sanitize, in a build folder of its own). A fault ends the program, so a test that meets
# one fails instead of printing a line nobody reads. -O1 is what the sanitizers are meant
# to run at, and it compiles faster than -O2 under their checks.
option(VELUMAR_SANITIZE "Build with -fsanitize=address,undefined" OFF)
if(VELUMAR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=address,undefined)
endif()
find_package(PkgConfig REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS json)
find_package(GTest REQUIRED)

option(VELUMAR_PCH "Precompile the heavy library headers" ON)

set(_velumar_pch_std_headers
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <functional> <map> <memory>
  <mutex> <optional> <set> <sstream> <stdexcept> <string> <string_view> <unordered_map>
  <utility> <vector> <boost/json.hpp>)
set(_velumar_pch_test_headers ${_velumar_pch_std_headers} <gmock/gmock.h> <gtest/gtest.h>
  <VelumarCaminhos.h>)
# The business libraries' header: the same library headers plus the platform and host
# headers nearly every business file includes (most of a business file's compile was
# parsing them). A change to one of these rebuilds every business file, as it did anyway.
# Platform libraries and base do without: most of their files are small and include few of
# these, and loading the header would cost them more than it saves.
set(_velumar_pch_src_headers ${_velumar_pch_std_headers} <cmath>
  <platform/core/Convert.h> <platform/core/Exception.h> <platform/core/ExceptionMessage.h>
  <platform/core/Text.h> <platform/db/MemTable.h> <platform/db/Query.h>
  <platform/db/Transaction.h> <platform/packet/DataPacket.h> <platform/rpc/Marshal.h>
  <platform/rpc/Transfer.h> <base/KaNumbers.h> <base/KaUtils.h> <host/uParametro.h>
  <host/uPrincipal.h> <host/uSMContainer.h> <host/uSMPrincipal.h>)

# ccache caches compiles that use a precompiled header only when the preprocessed text
# names it (and with the sloppiness cmake/ccache-launcher sets); the option goes to the
# targets that use one only, so the others' cached objects stay valid.
function(_velumar_pch_options target)
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
endfunction()

# A target that only compiles one precompiled header, with the compile options its
# users have (a header precompiled under other options is not used, only parsed again).
function(_velumar_pch_holder name)
  cmake_parse_arguments(ARG "" "" "HEADERS;DEPS" ${ARGN})
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pch/${name}.cpp CONTENT "")
  add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  _velumar_pch_options(${name})
endfunction()

if(VELUMAR_PCH)
  _velumar_pch_holder(velumar_pch_test HEADERS ${_velumar_pch_test_headers}
                      DEPS Boost::json GTest::gmock GTest::gtest)
  target_include_directories(velumar_pch_test PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
  # Compiled with the business libraries' options: velumar_platform gives them all.
  _velumar_pch_holder(velumar_pch_src HEADERS ${_velumar_pch_src_headers} DEPS velumar_platform)
endif()

# velumar_caminhos(<target> NAME path [NAME path...]): the absolute paths a test or
# benchmark reads at run time (a folder of the tree, a program of the build), as macros.
# A path written into a -D definition made every file of the program differ between two
# clones, so a second clone compiled them all again instead of taking them from the
# compiler cache. Each NAME instead expands to VelumarCaminho("NAME") (cmake/VelumarCaminhos.h,
# in the test programs' precompiled header), answered by one small generated file that
# holds the paths; only that file differs between clones. A path may be a generator
# expression ($<TARGET_FILE:...>).
function(velumar_caminhos target)
  set(corpo "")
  set(defs)
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args nome caminho)
    string(APPEND corpo "    if (std::strcmp(nome, \"${nome}\") == 0) return \"${caminho}\";\n")
    list(APPEND defs "${nome}=VelumarCaminho(\"${nome}\")")
  endwhile()
  set(arquivo ${CMAKE_CURRENT_BINARY_DIR}/caminhos/${target}.cpp)
  file(GENERATE OUTPUT ${arquivo} CONTENT
"#include <cstring>\n#include \"VelumarCaminhos.h\"\n\nconst char* VelumarCaminho(const char* nome) {\n${corpo}    return nullptr;\n}\n")
  set_source_files_properties(${arquivo} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
                              SKIP_UNITY_BUILD_INCLUSION ON GENERATED ON)
  target_sources(${target} PRIVATE ${arquivo})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
  target_compile_definitions(${target} PRIVATE ${defs})
  get_target_property(sem_pch ${target} DISABLE_PRECOMPILE_HEADERS)
  if(NOT VELUMAR_PCH OR sem_pch)
    target_compile_options(${target} PRIVATE -include VelumarCaminhos.h)
  endif()
endfunction()

# Gives <target> the precompiled header of its kind (test: test programs and benchmarks;
# src: the business libraries).
function(velumar_use_pch target kind)
  if(VELUMAR_PCH)
    target_precompile_headers(${target} REUSE_FROM velumar_pch_${kind})
    if(kind STREQUAL "test")
      # The header's own folders, for a compile that parses it instead of loading it.
      target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake)
    endif()
    _velumar_pch_options(${target})
  endif()
endfunction()

# Unity builds: a library's files are compiled in batches of VELUMAR_UNITY_BATCH, each batch
# one generated file that includes them. The headers, the precompiled header's loading and
# the templates every file instantiates (marshalling, JSON, packets) are then paid once a
# batch instead of once a file. The test programs are batched the same way: a test file
# costs about as much to compile as a business file, nearly all of it headers.
# The batch files include the sources by their path under
# src/, tests/ or bench/ (all on the include path), not by the absolute path CMake's own
# UNITY_BUILD writes, so that two clones' batch files are the same text and ccache shares
# their objects. Files put together must not both define a file-local name (anonymous
# namespace, static function) with the same name: give such names a prefix of the file's
# subject. A file that sets the transfer tables' macros before its includes, or marks itself
# with SKIP_UNITY_BUILD_INCLUSION, is compiled alone; a target whose files still clash is
# declared with NO_UNITY. Turn VELUMAR_UNITY off to check that each file compiles by itself.
option(VELUMAR_UNITY "Compile the libraries and test programs in batches of files" ON)
set(VELUMAR_UNITY_BATCH 8 CACHE STRING "Files in one unity batch")

# Sets <out_var> to the sources <target> compiles: the batch files, and the files that
# stay alone. The original files are listed too, as headers, so they stay in the target.
function(_velumar_unity_sources target out_var)
  if(NOT VELUMAR_UNITY)
    set(${out_var} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(alone)
  set(batched)
  foreach(src ${ARGN})
    get_filename_component(abs ${src} ABSOLUTE)
    get_source_file_property(skip ${abs} SKIP_UNITY_BUILD_INCLUSION)
    file(STRINGS ${abs} sets_macros REGEX "^#define VELUMAR_TRANSFER_(DEFINITIONS|INLINE|FUNCTION)")
    if(skip OR sets_macros OR NOT abs MATCHES "\\.cpp$")
      list(APPEND alone ${abs})
    else()
      list(APPEND batched ${abs})
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    set(${out_var} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(out ${alone})
  set(batch 0)
  set(in_batch 0)
  set(text "")
  foreach(abs ${batched})
    set(rel "")
    foreach(root src tests bench)
      string(FIND "${abs}" "${CMAKE_SOURCE_DIR}/${root}/" at)
      if(at EQUAL 0)
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/${root} ${abs})
        break()
      endif()
    endforeach()
    if(rel STREQUAL "")
      # Elsewhere in the tree (the fuzz targets the replay test compiles): by the path from
      # the batch file, which is the same in every clone that builds in the same folder.
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_BINARY_DIR}/unity ${abs})
    endif()
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL VELUMAR_UNITY_BATCH)
      set(file ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${batch}.cpp)
      file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
      list(APPEND out ${file})
      math(EXPR batch "${batch} + 1")
      set(in_batch 0)
      set(text "")
    endif()
  endforeach()
  if(in_batch GREATER 0)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${batch}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
    list(APPEND out ${file})
  endif()
  set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
  set(${out_var} ${out} ${batched} PARENT_SCOPE)
endfunction()

function(velumar_library name)
  cmake_parse_arguments(ARG "PLATFORM;NO_UNITY" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(ARG_SOURCES)
    if(NOT ARG_NO_UNITY)
      _velumar_unity_sources(${name} ARG_SOURCES ${ARG_SOURCES})
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    # A folder whose sources are still headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(ARG_PLATFORM)
    set_property(GLOBAL APPEND PROPERTY VELUMAR_PLATFORM_LIBS ${name})
  else()
    set_property(GLOBAL APPEND PROPERTY VELUMAR_BUSINESS_LIBS ${name})
    if(ARG_SOURCES AND NOT name STREQUAL "velumar_base")
      velumar_use_pch(${name} src)
    endif()
  endif()
endfunction()

function(velumar_test name)
  cmake_parse_arguments(ARG "NO_UNITY" "" "SOURCES;DEPS;ALONE" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  if(NOT ARG_NO_UNITY)
    _velumar_unity_sources(${name} ARG_SOURCES ${ARG_SOURCES})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Boost::json GTest::gmock GTest::gtest_main)
  # The test files themselves are optimized lightly: the code under test is in the
  # libraries, at -O2, and optimizing the long test bodies cost about a fifth of their
  # compile. -Og keeps the stack traces and still reads the -O2 precompiled header.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
  velumar_use_pch(${name} test)
  if(ARG_ALONE)
    list(JOIN ARG_ALONE ":" _alone)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         TEST_FILTER "-${_alone}" PROPERTIES TIMEOUT 300 LABELS ${name})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         TEST_FILTER "${_alone}" PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE LABELS ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300 LABELS ${name})
  endif()
endfunction()

function(velumar_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Boost::json GTest::gmock GTest::gtest benchmark::benchmark)
  velumar_use_pch(${name} test)
endfunction()
