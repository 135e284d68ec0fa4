# One ctest test per test suite of a GoogleTest binary.
#
# A process start costs more than most of our tests (the dynamic loader, the application and its
# font set-up: about a quarter of a CPU-second), so each suite runs in one process of its own
# ("<binary>:<Suite>", with --gtest_filter=<Suite>.*) instead of each test. The suites are listed
# when ctest starts, from the built binary, as gtest_discover_tests' PRE_TEST mode does; a binary
# that has not been built shows as one failing "<binary>_NOT_BUILT" test.
#
# Used two ways:
# - from CMake: kv_add_suite_tests(<target> LABELS <labels> TIMEOUT <seconds> ENVIRONMENT <env>)
# - by ctest, through the include file that call writes, with the KV_SUITE_* variables set:
#   the suites of KV_SUITE_EXECUTABLE listed into KV_SUITE_CTEST_FILE.

if(KV_SUITE_EXECUTABLE)
  function(kv_write_suite_tests)
    # ctest includes this file itself, where CMAKE_COMMAND is not known: the platform is set
    # for the listing alone.
    set(platform "$ENV{QT_QPA_PLATFORM}")
    set(ENV{QT_QPA_PLATFORM} offscreen)
    execute_process(
      COMMAND "${KV_SUITE_EXECUTABLE}" --gtest_list_tests
      WORKING_DIRECTORY "${KV_SUITE_WORKING_DIR}"
      TIMEOUT ${KV_SUITE_DISCOVERY_TIMEOUT}
      OUTPUT_VARIABLE listing
      ERROR_VARIABLE errors
      RESULT_VARIABLE result)
    set(ENV{QT_QPA_PLATFORM} "${platform}")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "Listing the tests of ${KV_SUITE_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
    endif()
    # Suite lines start in column one and end in '.'; typed suites add "  # TypeParam = ...".
    string(REPLACE ";" "\\;" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(content "")
    set(count 0)
    foreach(line IN LISTS lines)
      if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
        if(suite MATCHES "^DISABLED_" OR suite MATCHES "/DISABLED_")
          continue()
        endif()
        set(name "${KV_SUITE_TARGET}:${suite}")
        string(APPEND content
          "add_test([==[${name}]==] [==[${KV_SUITE_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
          "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${KV_SUITE_WORKING_DIR}]==] "
          "LABELS [==[${KV_SUITE_LABELS}]==] TIMEOUT ${KV_SUITE_TIMEOUT} "
          "ENVIRONMENT [==[${KV_SUITE_ENVIRONMENT}]==])\n")
        math(EXPR count "${count} + 1")
      endif()
    endforeach()
    if(count EQUAL 0)
      string(APPEND content "add_test([==[${KV_SUITE_TARGET}_NO_TESTS]==] [==[${KV_SUITE_TARGET}_NO_TESTS]==])\n")
    endif()
    file(WRITE "${KV_SUITE_CTEST_FILE}" "${content}")
  endfunction()
  kv_write_suite_tests()
  return()
endif()

set(KV_SUITE_TESTS_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(kv_add_suite_tests target)
  cmake_parse_arguments(ARG "" "TIMEOUT;DISCOVERY_TIMEOUT" "LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_DISCOVERY_TIMEOUT)
    set(ARG_DISCOVERY_TIMEOUT 60)
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(ctest_file "${base}_tests.cmake")
  set(include_file "${base}_include.cmake")
  # Listed again when the binary or this include file is newer than the list.
  string(CONCAT include_content
    "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
    "  if(NOT EXISTS \"${ctest_file}\" OR\n"
    "     NOT \"${ctest_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
    "     NOT \"${ctest_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    set(KV_SUITE_TARGET [==[${target}]==])\n"
    "    set(KV_SUITE_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])\n"
    "    set(KV_SUITE_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "    set(KV_SUITE_LABELS [==[${ARG_LABELS}]==])\n"
    "    set(KV_SUITE_TIMEOUT ${ARG_TIMEOUT})\n"
    "    set(KV_SUITE_ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])\n"
    "    set(KV_SUITE_DISCOVERY_TIMEOUT ${ARG_DISCOVERY_TIMEOUT})\n"
    "    set(KV_SUITE_CTEST_FILE [==[${ctest_file}]==])\n"
    "    include([==[${KV_SUITE_TESTS_SCRIPT}]==])\n"
    "  endif()\n"
    "  include([==[${ctest_file}]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  file(GENERATE OUTPUT "${include_file}" CONTENT "${include_content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
