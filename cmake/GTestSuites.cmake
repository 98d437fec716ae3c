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
# "NAME=value"), CMAKE (the cmake program).
cmake_policy(VERSION 3.25)
if(NOT EXISTS "${OUT}" OR NOT "${OUT}" IS_NEWER_THAN "${EXE}")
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
    foreach(suite IN LISTS suites)
      set(excluded "")
      set(shared 0)
      foreach(test IN LISTS tests_${suite})
        if("${suite}.${test}" IN_LIST ALONE)
          list(APPEND excluded "${suite}.${test}")
          string(APPEND body
            "add_test([==[${NAME}.${suite}.${test}]==] \"${EXE}\" [==[--gtest_filter=${suite}.${test}]==])\n"
            "set_tests_properties([==[${NAME}.${suite}.${test}]==] PROPERTIES WORKING_DIRECTORY \"${WORKDIR}\" ENVIRONMENT \"${ENV}\")\n")
        else()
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
          "set_tests_properties([==[${NAME}.${suite}]==] PROPERTIES WORKING_DIRECTORY \"${WORKDIR}\" ENVIRONMENT \"${ENV}\")\n")
      endif()
    endforeach()
  endif()
  file(WRITE "${OUT}" "${body}")
endif()
include("${OUT}")
