# Helpers shared by the library, test, fuzz and benchmark folders.

include(KvBuildSpeed)
include(KvSuiteTests)

# kv_add_library(<name> [DEPS <targets...>])
# One static library per folder from every source below the calling folder, except those
# below a subfolder that holds a CMakeLists.txt of its own.
# Include paths are relative to the repository root ("toolkit/core/kverrorinfo.h")
# and, for generated code, to the build root.
function(kv_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  # A subfolder with a CMakeLists.txt of its own is a library of its own.
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(list_file IN LISTS nested)
    get_filename_component(nested_dir "${list_file}" DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${nested_dir}/")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY KV_ALL_LIBRARIES ${name})
endfunction()

# kv_existing_targets(<var> <targets...>): the targets of this list that exist,
# for links to libraries that may be absent from the build.
function(kv_existing_targets var)
  set(result)
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      list(APPEND result ${t})
    endif()
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# kv_add_test_binary(<name> LABEL <label> SOURCES <files...> LIBS <targets...>)
# One GoogleTest binary; every test suite in it becomes a ctest test carrying the label.
function(kv_add_test_binary name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY KV_TEST_BINARIES ${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kv_testmain GTest::gmock Qt6::Test)
  target_compile_definitions(${name} PRIVATE
    KV_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    KV_BUILD_DIR="${PROJECT_BINARY_DIR}")
  # End-to-end tests start the stand-in back end from the build tree.
  if(TARGET tarnhold-server)
    target_compile_definitions(${name} PRIVATE KV_SERVER_EXE="$<TARGET_FILE:tarnhold-server>")
    add_dependencies(${name} tarnhold-server)
  endif()
  # One process per suite (cmake/KvSuiteTests.cmake): a process start costs more than most tests.
  kv_add_suite_tests(${name}
    LABELS "${ARG_LABEL}" TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # The suites run in the order they are written; the whole binary once more in shuffled order
  # shows a test that breaks after another or needs an earlier one. The seed comes from the
  # clock, so every run tries another order; the output names it ("Randomizing tests' orders
  # with a seed of N") for --gtest_random_seed=N to replay it.
  add_test(NAME ${name}.shuffled COMMAND ${name} --gtest_shuffle --gtest_random_seed=0)
  set_tests_properties(${name}.shuffled PROPERTIES
    LABELS "${ARG_LABEL};shuffled" TIMEOUT 600 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# kv_add_folder_tests(<label> LIBS <targets...>)
# The usual case: every *_test.cpp of the calling folder in one binary named after the label.
function(kv_add_folder_tests label)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  if(sources)
    kv_add_test_binary(${label}_tests LABEL ${label} SOURCES ${sources} LIBS ${ARG_LIBS})
  endif()
endfunction()
