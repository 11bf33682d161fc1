# Helpers every folder's CMakeLists.txt uses, so that a new folder is one short file.
#
#   velumar_library(<name> [PLATFORM] [SOURCES files...] [DEPS targets...])
#     A static library of the folder's *.cpp (or the given SOURCES), with src/ on the
#     include path. PLATFORM puts it in velumar_platform, otherwise it joins velumar.
#   velumar_test(<name> [SOURCES files...] DEPS targets...)
#     A GoogleTest program of the folder's *.cpp, its cases registered with CTest.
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
find_package(PkgConfig REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS json)
find_package(GTest REQUIRED)

option(VELUMAR_PCH "Precompile the heavy library headers" ON)

set(_velumar_pch_std_headers
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <functional> <map> <memory>
  <mutex> <optional> <set> <sstream> <stdexcept> <string> <string_view> <unordered_map>
  <utility> <vector> <boost/json.hpp>)
set(_velumar_pch_test_headers ${_velumar_pch_std_headers} <gmock/gmock.h> <gtest/gtest.h>)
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
  # Compiled with the business libraries' options: velumar_platform gives them all.
  _velumar_pch_holder(velumar_pch_src HEADERS ${_velumar_pch_src_headers} DEPS velumar_platform)
endif()

# Gives <target> the precompiled header of its kind (test: test programs and benchmarks;
# src: the business libraries).
function(velumar_use_pch target kind)
  if(VELUMAR_PCH)
    target_precompile_headers(${target} REUSE_FROM velumar_pch_${kind})
    _velumar_pch_options(${target})
  endif()
endfunction()

function(velumar_library name)
  cmake_parse_arguments(ARG "PLATFORM" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(ARG_SOURCES)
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
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Boost::json GTest::gmock GTest::gtest_main)
  velumar_use_pch(${name} test)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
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
