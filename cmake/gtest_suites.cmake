# Run by ctest through a test program's TEST_INCLUDE_FILES: lists the program's GoogleTest suites
# and adds a ctest test per eight of them, named <program>.<Suite>,<Suite>,... and run in one
# process: starting a Qt test program costs more than most suites. Suites named in `slow`
# (<program>.<Suite>) take seconds: each runs alone and first, so that no core is left waiting
# on one at the end. Suites named in `alone` test what a process does before anything else has
# used it: each runs in a process of its own. A name in either list that the program does not
# have fails a test of its own, so that a renamed suite does not quietly lose its process.
# Each test runs through `runner` (cmake/gtest_run.sh), which reports a skipped case to ctest.
# Expects `exe`, `prefix`, `slow`, `alone`, `runner` and `cmake` to be set by the including file.
if(NOT EXISTS "${exe}")
  add_test("${prefix}.NOT_BUILT" "${exe}")
  return()
endif()
execute_process(COMMAND "${cmake}" -E env QT_QPA_PLATFORM=offscreen "${exe}" --gtest_list_tests
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  # A program that cannot list its tests fails one test of its own rather than vanishing.
  message(WARNING "${exe} --gtest_list_tests failed (${rc}): ${err}")
  add_test("${prefix}.LIST_FAILED" "${cmake}" -E false)
  return()
endif()

# add_suites(<suite>...): one ctest test running these suites.
function(add_suites)
  list(JOIN ARGN "," name)
  set(filter ${ARGN})
  list(TRANSFORM filter APPEND ".*")
  list(JOIN filter ":" filter)
  add_test("${prefix}.${name}" bash "${runner}" "${exe}" "--gtest_filter=${filter}" --gtest_brief=1)
  set_tests_properties("${prefix}.${name}" PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" SKIP_RETURN_CODE 77)
endfunction()

string(REPLACE ";" "," out "${out}")
string(REPLACE "\n" ";" lines "${out}")
set(chunk)
set(found)
foreach(line IN LISTS lines)
  # Suite lines start in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ...").
  if(NOT line MATCHES "^([^ #][^ ]*)\\.")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  if(suite MATCHES "^DISABLED_")
    continue()
  endif()
  list(APPEND found "${prefix}.${suite}")
  list(FIND slow "${prefix}.${suite}" at)  # ctest reads this file under old policies: no IN_LIST
  if(at GREATER -1)
    add_suites(${suite})
    set_tests_properties("${prefix}.${suite}" PROPERTIES COST 1000)
    continue()
  endif()
  list(FIND alone "${prefix}.${suite}" at)
  if(at GREATER -1)
    add_suites(${suite})
    continue()
  endif()
  list(APPEND chunk "${suite}")
  list(LENGTH chunk n)
  if(n EQUAL 8)
    add_suites(${chunk})
    set(chunk)
  endif()
endforeach()
if(chunk)
  add_suites(${chunk})
endif()

foreach(listed IN LISTS slow alone)
  string(FIND "${listed}" "${prefix}." at)
  list(FIND found "${listed}" known)
  if(at EQUAL 0 AND known EQUAL -1)
    add_test("${listed}.NOT_FOUND" "${cmake}" -E echo "${exe} has no suite ${listed}: mend the list in CMakeLists.txt")
    set_tests_properties("${listed}.NOT_FOUND" PROPERTIES WILL_FAIL ON)
  endif()
endforeach()
