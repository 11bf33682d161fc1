# Helpers every folder's CMakeLists.txt uses, so that a new folder is one short file.
#
#   velumar_library(<name> [PLATFORM] [SOURCES files...] [DEPS targets...])
#     A static library of the folder's *.cpp (or the given SOURCES), with src/ on the
#     include path. PLATFORM puts it in velumar_platform, otherwise it joins velumar.
#   velumar_test(<name> [SOURCES files...] DEPS targets...)
#     A GoogleTest program of the folder's *.cpp, its cases registered with CTest.
#   velumar_bench(<name> [SOURCES files...] DEPS targets...)
#     A Google Benchmark program.

include(GoogleTest)
find_package(PkgConfig REQUIRED)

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
  endif()
endfunction()

find_package(GTest REQUIRED)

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
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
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
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
