# Run by ctest (script mode, from the include file colvane_test writes): declares
# one test per suite of a test program, "<program>.<suite>", which runs the
# suite's tests in one process, and one test per test named in ALONE,
# "<program>.<suite>.<test>", which runs alone in its own process (a test of
# what a process does once, say). A sanitizer build spends about half a second
# starting and ending each process; a process per test spent more on that than
# on most tests.
#
# In: EXE (the test program), OUT (the file of declarations, made again when
# the program is newer), NAME (the program's name), WORKDIR, TIMEOUT (seconds
# the listing may take), ALONE (a list of "suite.test"), ENV (a list of
# "NAME=value"), HOMES (the folder under which each entry gets a home of its
# own: HOME, XDG_DATA_HOME and COLVANE_TEST_HOME point there, see
# tests/Support/DataHomeGuard.cpp), CMAKE (the cmake program).
#
# A name in ALONE that the program does not have gives a failing entry, as
# does a program that lists no test: a renamed test would otherwise run in its
# suite's process, and a broken program would run nothing unseen. An entry whose
# filter selects no test fails too (a listing older than the program it lists).
# Disabled tests make no entry: they never run.
cmake_policy(VERSION 3.25)
# The declarations are made again when the program is newer, or when what they
# were made from (ALONE, this file) changed: the first line keeps its hash.
file(MD5 "${CMAKE_CURRENT_LIST_FILE}" self)
string(MD5 key "${self}|${EXE}|${ALONE}|${ENV}|${HOMES}|${WORKDIR}")
set(key "# ${key}\n")
set(made "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" made LIMIT 35)
endif()
if(NOT made STREQUAL key OR NOT "${OUT}" IS_NEWER_THAN "${EXE}")
  execute_process(COMMAND "${EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKDIR}"
    TIMEOUT ${TIMEOUT}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE listed)
  set(body "")
  if(NOT listed EQUAL 0)
    # The program could not list its tests: a test that fails says why, and
    # the next run lists them again.
    string(REPLACE "\n" " " why "${listed} ${listing_errors}")
    add_test("${NAME}.NOT_LISTED" "${CMAKE}" -E echo "${why}")
    set_tests_properties("${NAME}.NOT_LISTED" PROPERTIES WILL_FAIL TRUE)
    return()
  else()
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suites "")
    set(suite "")
    foreach(line IN LISTS lines)
      # Comments after a name give a typed or parameterised test's parameter.
      string(REGEX REPLACE " *#.*" "" line "${line}")
      if(line MATCHES "^([^ ]+)\\.$")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND suites "${suite}")
        set(tests_${suite} "")
      elseif(line MATCHES "^  ([^ ]+)$" AND suite)
        list(APPEND tests_${suite} "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    # gtest's "Running 0 tests from 0 test suites." when a filter selects none.
    set(properties "WORKING_DIRECTORY \"${WORKDIR}\" FAIL_REGULAR_EXPRESSION [==[Running 0 tests from]==]")
    set(found "")
    foreach(suite IN LISTS suites)
      set(excluded "")
      set(shared 0)
      foreach(test IN LISTS tests_${suite})
        list(APPEND found "${suite}.${test}")
        if("${suite}.${test}" IN_LIST ALONE)
          list(APPEND excluded "${suite}.${test}")
          string(APPEND body
            "add_test([==[${NAME}.${suite}.${test}]==] \"${EXE}\" [==[--gtest_filter=${suite}.${test}]==])\n"
            "set_tests_properties([==[${NAME}.${suite}.${test}]==] PROPERTIES ${properties} ENVIRONMENT [==[${ENV};HOME=${HOMES}/${NAME}.${suite}.${test};XDG_DATA_HOME=${HOMES}/${NAME}.${suite}.${test}/.local/share;COLVANE_TEST_HOME=${HOMES}/${NAME}.${suite}.${test}]==])\n")
        elseif(NOT "${suite}.${test}" MATCHES "(^|/)DISABLED_|\\.DISABLED_")
          math(EXPR shared "${shared} + 1")
        endif()
      endforeach()
      if(shared GREATER 0)
        set(filter "${suite}.*")
        if(excluded)
          string(REPLACE ";" ":" excluded "${excluded}")
          string(APPEND filter "-${excluded}")
        endif()
        string(APPEND body
          "add_test([==[${NAME}.${suite}]==] \"${EXE}\" [==[--gtest_filter=${filter}]==])\n"
          "set_tests_properties([==[${NAME}.${suite}]==] PROPERTIES ${properties} ENVIRONMENT [==[${ENV};HOME=${HOMES}/${NAME}.${suite};XDG_DATA_HOME=${HOMES}/${NAME}.${suite}/.local/share;COLVANE_TEST_HOME=${HOMES}/${NAME}.${suite}]==])\n")
      endif()
    endforeach()
    if(NOT found)
      string(APPEND body
        "add_test([==[${NAME}.NO_TESTS]==] \"${CMAKE}\" -E echo [==[the program lists no test]==])\n"
        "set_tests_properties([==[${NAME}.NO_TESTS]==] PROPERTIES WILL_FAIL TRUE)\n")
    endif()
    foreach(test IN LISTS ALONE)
      if(NOT test IN_LIST found)
        string(APPEND body
          "add_test([==[${NAME}.${test}.NOT_FOUND]==] \"${CMAKE}\" -E echo [==[ALONE names a test the program does not have]==])\n"
          "set_tests_properties([==[${NAME}.${test}.NOT_FOUND]==] PROPERTIES WILL_FAIL TRUE)\n")
      endif()
    endforeach()
  endif()
  file(WRITE "${OUT}" "${key}${body}")
endif()
include("${OUT}")
