# Helpers shared by every folder.

# Precompiled headers: each library compiles the standard and third-party
# headers that most of its sources include once; the test programs share one.
# Off unless asked for (-DCOLVANE_PCH=ON): a build through ccache gains
# nothing from them (ccache does not cache a source that uses one unless told
# to be sloppy), and the build that CI runs is the one the tests were run in.
# Nor do they shorten a clean sanitizer build (optimised, -O1): there a source
# spends most of its time generating code, and a header that holds the whole
# list makes each source instantiate and emit more than it saves in parsing.
option(COLVANE_PCH "Precompile the common headers of each library and of the tests" OFF)
# The test programs' one precompiled header (the framework's headers, the test
# framework's and the standard library's) is on by default: a test source is
# compiled optimised for debugging, where parsing is a larger share, and its
# batches compile in a fifth less time with it. With ccache, turn it off or let
# ccache take it (sloppiness pch_defines,time_macros).
option(COLVANE_TEST_PCH "Precompile the test programs' common headers" ON)
set(COLVANE_PCH_BASE <algorithm> <chrono> <cstdint> <functional> <map> <memory> <mutex> <optional>
  <string> <string_view> <unordered_map> <vector> <fmt/format.h>)
# The business-object framework and what is built on it.
set(COLVANE_PCH_DOMAIN ${COLVANE_PCH_BASE} <boost/date_time/posix_time/posix_time.hpp>
  <boost/property_tree/ptree.hpp> <boost/signals2/signal.hpp> <spdlog/spdlog.h>)

# colvane_pch(<target> <header>...) : the target's own precompiled headers (when enabled).
function(colvane_pch target)
  if(COLVANE_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# colvane_library(<name> DIR <dir> [DEPS ...]) : static library of every .cpp under DIR.
function(colvane_library name)
  cmake_parse_arguments(A "" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  if(colvane_coreobj IN_LIST A_DEPS)
    colvane_pch(${name} ${COLVANE_PCH_DOMAIN})
  else()
    colvane_pch(${name} ${COLVANE_PCH_BASE})
  endif()
endfunction()

# The test programs' shared precompiled header, made once.
function(colvane_test_pch_target)
  if(NOT TARGET colvane_test_pch)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/colvane_test_pch.cpp CONTENT "// The tests' precompiled header.\n")
    add_library(colvane_test_pch OBJECT ${CMAKE_BINARY_DIR}/colvane_test_pch.cpp)
    target_link_libraries(colvane_test_pch PRIVATE colvane_boost colvane_log fmt::fmt GTest::gmock GTest::gtest)
    target_precompile_headers(colvane_test_pch PRIVATE ${COLVANE_PCH_DOMAIN} <gtest/gtest.h> <gmock/gmock.h>)
  endif()
endfunction()

# colvane_test(<name> [DIR <dir>] DEPS ... [SEPARATE <file> ...] [ALONE <suite.test> ...]) :
# one gtest executable of every .cpp under DIR. Its sources are compiled in batches
# (COLVANE_UNITY) but for the SEPARATE ones, whose file-local names would clash with
# another source's. Each suite runs in a process of its own, each ALONE test too
# (a name in ALONE that the program does not have fails).
function(colvane_test name)
  cmake_parse_arguments(A "" "DIR" "DEPS;SEPARATE;ALONE" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  # Every test program fails a run in which a test wrote into the user's data
  # folder (see the file); compiled once for all of them.
  if(NOT TARGET colvane_data_home_guard)
    add_library(colvane_data_home_guard OBJECT ${CMAKE_SOURCE_DIR}/tests/Support/DataHomeGuard.cpp)
    target_link_libraries(colvane_data_home_guard PRIVATE GTest::gtest)
  endif()
  target_sources(${name} PRIVATE $<TARGET_OBJECTS:colvane_data_home_guard>)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main)
  foreach(f ${A_SEPARATE})
    set_source_files_properties(${A_DIR}/${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  if(COLVANE_PCH OR COLVANE_TEST_PCH)
    colvane_test_pch_target()
    target_precompile_headers(${name} REUSE_FROM colvane_test_pch)
    # What the header was made with, so that every test program can use it.
    target_link_libraries(${name} PRIVATE colvane_boost colvane_log fmt::fmt)
  endif()
  # One test per suite (cmake/GTestSuites.cmake), listed when ctest starts; the
  # ALONE tests each in a process of their own. Listing a sanitizer build's tests
  # can take seconds on a busy two-core machine: it may take a minute.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"if(EXISTS [==[$<TARGET_FILE:${name}>]==])
  set(EXE [==[$<TARGET_FILE:${name}>]==])
  set(OUT [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]==])
  set(NAME [==[${name}]==])
  set(WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
  set(TIMEOUT 60)
  set(ALONE [==[${A_ALONE}]==])
  set(ENV [==[COLVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR};COLVANE_BINARY_DIR=${CMAKE_BINARY_DIR}]==])
  set(HOMES [==[${CMAKE_BINARY_DIR}/test-homes]==])
  set(CMAKE [==[${CMAKE_COMMAND}]==])
  include([==[${CMAKE_SOURCE_DIR}/cmake/GTestSuites.cmake]==])
else()
  add_test([==[${name}.NOT_BUILT]==] [==[${name}.NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# How many times its quiet-machine time-out a journey gets from ctest: its
# waits grow up to three times with the load per core (patience in
# tests/Platform/Display/browser/host.mjs), and a machine of two cores runs
# the program, SimServer and Chromium of two journeys at once.
include(ProcessorCount)
ProcessorCount(colvane_cores)
if(colvane_cores GREATER 0 AND colvane_cores LESS_EQUAL 2)
  set(colvane_journey_scale 3)
else()
  set(colvane_journey_scale 2)
endif()
set(COLVANE_JOURNEY_TIMEOUT_SCALE ${colvane_journey_scale} CACHE STRING
  "How many times its time-out on a quiet machine a browser journey may take")

# Run at the end of the journey's folder, once its own settings are made: its
# time-out (the folder's, else 300 s) times COLVANE_JOURNEY_TIMEOUT_SCALE.
function(_colvane_scale_journey_timeout name)
  get_test_property(${name} TIMEOUT quiet)
  if(NOT quiet)
    set(quiet 300)
  endif()
  math(EXPR scaled "${quiet} * ${COLVANE_JOURNEY_TIMEOUT_SCALE}")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${scaled})
endfunction()

# colvane_journey(<name> <driver.mjs> [PROGRAM]) : a test that node's test runner
# drives in Chromium, labelled "browser" (ctest -L browser runs them all). A
# journey takes half a minute where most tests take a
# second: a parallel run starts the journeys first, so that none is left alone
# at its end. A PROGRAM journey (Chromium, the program and SimServer) counts as
# two of ctest's jobs, so at most half as many run at once, and they start
# before the others: a test that needs two jobs waits, in a parallel run, for
# two to be free at once, which the tests that need one would never leave.
function(colvane_journey name driver)
  cmake_parse_arguments(A "PROGRAM" "" "" ${ARGN})
  add_test(NAME ${name} COMMAND node --test ${driver})
  set_tests_properties(${name} PROPERTIES LABELS browser)
  # The deferred call reads its arguments when it runs: the name goes in now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _colvane_scale_journey_timeout [[${name}]])")
  # The program a journey starts without a data folder of its own finds one
  # in the build tree, never the user's.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION
    "XDG_DATA_HOME=set:${CMAKE_BINARY_DIR}/test-homes/${name}/.local/share")
  if(A_PROGRAM)
    set_tests_properties(${name} PROPERTIES COST 200 PROCESSORS 2)
  else()
    set_tests_properties(${name} PROPERTIES COST 100)
  endif()
endfunction()

# colvane_browser_test(<name> HOST <target> DRIVER <file.mjs> [ARTIFACTS <folder>]) : a test in
# headless Chromium: node's test runner on the driver (its npm package is the display tests',
# installed by test.sh), which starts the host that COLVANE_DISPLAY_HOST names on the program's
# forms and keeps its screenshots in <build>/artifacts/<folder> (by default the test's name).
function(colvane_browser_test name)
  cmake_parse_arguments(A "" "HOST;DRIVER;ARTIFACTS" "" ${ARGN})
  if(NOT A_ARTIFACTS)
    set(A_ARTIFACTS ${name})
  endif()
  colvane_journey(${name} ${A_DRIVER})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 ENVIRONMENT
    "COLVANE_DISPLAY_HOST=$<TARGET_FILE:${A_HOST}>;COLVANE_FORMS=${CMAKE_SOURCE_DIR}/Forms;COLVANE_ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts/${A_ARTIFACTS}")
endfunction()

# colvane_module(<name> [DEPS ...]) : the domain module of the calling folder
# (ClientBizObjLib/<name>): a static library colvane_<lower name> of its .cpp
# files with a precompiled header, its metainfo.xml and schema.sql embedded as
# colvane_<name>_metainfo and colvane_<name>_schema (see
# ClientBizObjLib/DomainModule.h).
function(colvane_module name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  string(TOLOWER ${name} lower)
  set(target colvane_${lower})
  colvane_library(${target} DIR ${CMAKE_CURRENT_SOURCE_DIR} DEPS colvane_coreobj colvane_protocol ${A_DEPS})
  foreach(file metainfo.xml schema.sql)
    get_filename_component(stem ${file} NAME_WE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}_${stem}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/${file} -DOUT=${out}
              -DSYMBOL=colvane_${name}_${stem} -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
      COMMENT "Embedding ${name}/${file}" VERBATIM)
    target_sources(${target} PRIVATE ${out})
  endforeach()
  target_precompile_headers(${target} PRIVATE <memory> <string> <vector> <span>
    "${CMAKE_SOURCE_DIR}/CoreObjLib/BizObjImpl.h" "${CMAKE_SOURCE_DIR}/CoreObjLib/PlainAttr.h")
endfunction()
