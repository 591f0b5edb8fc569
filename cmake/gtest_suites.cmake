# Run by ctest through a test program's TEST_INCLUDE_FILES: lists the program's GoogleTest suites
# and adds a ctest test per eight of them, named <program>.<Suite>,<Suite>,... and run in one
# process: starting a Qt test program costs more than most suites. Suites named in `slow`
# (<program>.<Suite>) take seconds: each runs alone and first, so that no core is left waiting
# on one at the end.
# Expects `exe`, `prefix`, `slow` and `cmake` to be set by the including file.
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
  add_test("${prefix}.${name}" "${exe}" "--gtest_filter=${filter}" --gtest_brief=1)
  set_tests_properties("${prefix}.${name}" PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

string(REPLACE ";" "," out "${out}")
string(REPLACE "\n" ";" lines "${out}")
set(chunk)
foreach(line IN LISTS lines)
  # Suite lines start in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ...").
  if(NOT line MATCHES "^([^ #][^ ]*)\\.")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  if(suite MATCHES "^DISABLED_")
    continue()
  endif()
  list(FIND slow "${prefix}.${suite}" at)  # ctest reads this file under old policies: no IN_LIST
  if(at GREATER -1)
    add_suites(${suite})
    set_tests_properties("${prefix}.${suite}" PROPERTIES COST 1000)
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
