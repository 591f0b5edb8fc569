# Run by ctest through a test program's TEST_INCLUDE_FILES: lists the program's tests and adds one
# ctest test per GoogleTest suite, named <program>.<suite>. A process per suite rather than per
# case: starting a Qt test program costs more than most of its cases.
# Expects `exe`, `prefix` and `cmake` to be set by the including file.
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
string(REPLACE ";" "," out "${out}")
string(REPLACE "\n" ";" lines "${out}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ...").
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    add_test("${prefix}.${suite}" "${exe}" "--gtest_filter=${suite}.*" --gtest_brief=1)
    set_tests_properties("${prefix}.${suite}" PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endforeach()
