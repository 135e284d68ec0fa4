# Build time: precompiled headers shared between targets, unity batches for the libraries and
# the test binaries, test code compiled at -O0, and lld for linking. kv_speed_up_build() runs
# once, after every folder has made its targets, so the folder CMakeLists files need nothing of
# their own.
#
# The budget: .ci/run (a cold build of everything, benchmarks included, then ctest) must fit
# 45 minutes on 2 cores. Most of a cold build is the same Qt/STL headers parsed and the same
# container templates instantiated once per translation unit, then debug info written for
# them; hence the levers below, and the default preset's "-O2 -g1" (line tables only: the
# profilers still map samples to lines; a third of the object size of -g, ~30% less compile).
# Measured cold, in CPU-seconds: libraries 7,100 -> 2,100 (unity batches, -g1), test binaries
# 5,200 -> 3,900 (-g1, -O1). Then, for 18 query test files: three batches of 6 at -O1 96, one
# batch at -O1 63, at -O0 43 (-g0 on top of -O0 saves nothing, so test objects keep their line
# tables; the tests' own run time does not change); lld links a test or benchmark program in
# a quarter to a third of the GNU linker's CPU time (query_tests 6.6 -> 1.5). Test binaries,
# benchmarks and all links together: about 4,600 -> 3,500.
# Loading a precompiled header is not free: 150-185 MB read per translation unit, 2.5 CPU-s
# (common) to 4.9 CPU-s (tests) even for an empty file, against 5-7 CPU-s to parse the same
# headers. So no moc step where no file needs one (71 of 95 targets: every benchmark, most
# test binaries; about 290 CPU-s of empty moc output compiled), and the test main's sources
# go into batches like a test binary's (70 -> 29 CPU-s).
#
# - Precompiled headers (GCC only): two donor targets build one header each, the common STL,
#   Qt and Thrift headers for libraries and programs, the same plus GoogleTest/GoogleMock for test
#   binaries; every other target reuses one of them. Only external headers go
#   in, so editing a project header never rebuilds a precompiled header. Targets with compile
#   options of their own (the fuzz targets) and targets without Qt (kv_rpc) keep none.
# - Unity batches: the sources of each test binary are compiled up to KV_UNITY_BATCH_SIZE at a
#   time, those of each project library up to KV_UNITY_LIBRARY_BATCH_SIZE, which parses the
#   headers and instantiates the templates and shared mocks once per batch instead of once per
#   file. Files define their helpers at file level, often under the same names ("q",
#   "imageOf", fixtures), so the batches are formed from the names each file defines at
#   column 0 (functions, variables, types, aliases, macros, matchers; not members defined out
#   of their class) and those of the tests/ headers it includes: two files that share such a
#   name never meet in one batch. A file the scan gets wrong can leave the batches with
#     set_source_files_properties(x.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
#   in its folder's CMakeLists.txt. Members defined out of their class (operators too) are
#   not names; a free operator's name carries the types it takes. The benchmarks are one
#   source each and stay as they are.
# - Moc: AUTOMOC stays on only for targets with a file that needs it (a Q_OBJECT, Q_GADGET,
#   Q_NAMESPACE or Q_PLUGIN_METADATA, or an include of moc output) among their sources and the
#   headers beside them, which is where AUTOMOC looks.
# - Test code: every target below tests/ (and the test precompiled header) builds with
#   KV_TEST_OPTIMIZE (-O0) in the optimized build types; the libraries it links, and the
#   benchmarks with their sources, keep -O2, so the benchmark ratios keep their meaning.
# - Linking: with lld when the compiler takes -fuse-ld=lld (KV_LLD), else the default linker.
# - ccache: precompiled headers need sloppiness "pch_defines,time_macros"; the compiler
#   launcher sets it for ccache, so hand builds and scripts/test.sh share the same cache.

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(kv_pch_default ON)
else()
  # clang rejects a precompiled header made with other macros or sanitizer options.
  set(kv_pch_default OFF)
endif()
option(KV_PCH "Share precompiled STL/Qt/Thrift/GoogleTest headers between targets" ${kv_pch_default})
option(KV_UNITY_TESTS "Compile the sources of each test binary in unity batches" ON)
set(KV_UNITY_BATCH_SIZE 16 CACHE STRING "Test sources per unity batch")
option(KV_UNITY_LIBRARIES "Compile the sources of each project library in unity batches" ON)
set(KV_UNITY_LIBRARY_BATCH_SIZE 8 CACHE STRING "Library sources per unity batch")
# Test code needs no optimizing: it runs once per build and mostly waits on the libraries it tests.
set(KV_TEST_OPTIMIZE "-O0" CACHE STRING
    "Compiler options of the targets below tests/ in optimized builds (empty: the build type's own)")

# lld links the large test and benchmark programs in a fraction of the GNU linker's time.
option(KV_LLD "Link with lld when the compiler can use it" ON)
if(KV_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" KV_HAVE_LLD)
  if(KV_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

set(KV_PCH_HEADERS
  <algorithm> <cstdint> <functional> <map> <memory> <optional> <set> <stdexcept> <string>
  <unordered_map> <utility> <vector>
  <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDir> <QtCore/QFile>
  <QtCore/QFileInfo> <QtCore/QHash> <QtCore/QList> <QtCore/QMap> <QtCore/QMetaType>
  <QtCore/QObject> <QtCore/QPointer> <QtCore/QRegularExpression> <QtCore/QString>
  <QtCore/QStringList> <QtCore/QTimer> <QtCore/QUrl> <QtCore/QVariant>
  <QtCore/QXmlStreamReader> <QtCore/QXmlStreamWriter>
  <QtGui/QAction> <QtWidgets/QApplication> <QtWidgets/QLabel> <QtWidgets/QWidget>
  <thrift/Thrift.h> <thrift/TApplicationException.h> <thrift/TBase.h>
  <thrift/protocol/TProtocol.h> <thrift/transport/TTransport.h>
  <thrift/transport/TTransportException.h>)
# No Qt Test headers: they test QT_TESTCASE_BUILDDIR, which differs between test binaries.
set(KV_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h> <QtCore/QTemporaryDir>)

# The build-system targets of a folder and every folder below it.
function(kv_collect_targets var dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kv_collect_targets(sub_targets "${sub}")
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${var} ${targets} PARENT_SCOPE)
endfunction()

# True when the target (or a project library it links) links Qt.
function(kv_target_uses_qt var target)
  set(result OFF)
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(libs)
    foreach(lib IN LISTS libs)
      if(lib MATCHES "^Qt6::" OR (lib MATCHES "^kv_" AND NOT lib STREQUAL "kv_rpc"))
        set(result ON)
        break()
      endif()
    endforeach()
  endif()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# The names a source or header defines at file level (see above), for the unity batches.
function(kv_file_level_names var file)
  file(STRINGS "${file}" lines REGEX "^[A-Za-z_#]")
  set(names)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#define ([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^#")
    elseif(line MATCHES "^(MATCHER|ACTION)[A-Z0-9_]*\\( *([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^(TEST|TYPED_TEST|INSTANTIATE_|REGISTER_|namespace|using namespace|template|public|private|protected|typedef struct)")
    elseif(line MATCHES "^(struct|class|union|enum class|enum struct|enum) +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *=")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^Q_DECLARE_METATYPE\\( *([^)]+)\\)")
      list(APPEND names "metatype:${CMAKE_MATCH_1}")
    elseif(line MATCHES "^[^(]*[A-Za-z0-9_>]::~?[A-Za-z_][A-Za-z0-9_]* *\\("
           OR line MATCHES "^[^(]*[A-Za-z0-9_>]::operator *[^ (A-Za-z0-9_]+ *\\(")
      # A member defined out of its class ("void Foo::bar(", "bool Foo::operator==(") never
      # clashes with another file.
    elseif(line MATCHES "[^A-Za-z0-9_](operator *[^ (A-Za-z0-9_]+) *\\(([^)]*)")
      # A free operator clashes only with one taking the same types: its name carries them.
      set(op "${CMAKE_MATCH_1}")
      string(REGEX MATCHALL "[A-Z][A-Za-z0-9_]*" types "${CMAKE_MATCH_2}")
      string(REPLACE ";" "," types "${types}")
      list(APPEND names "${op}(${types})")
    elseif(line MATCHES "^[^(={;]*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*) *[(=[{]")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${var} ${names} PARENT_SCOPE)
endfunction()

# True when the two name lists share a name.
function(kv_names_meet var a b)
  set(result OFF)
  foreach(name IN LISTS ${a})
    if(name IN_LIST ${b})
      set(result ON)
      break()
    endif()
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# Puts the sources of a target into unity batches of up to <size> files without shared
# file-level names.
function(kv_unity_batches target size)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(group_ids)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${source_dir}")
    get_source_file_property(skip "${path}" DIRECTORY "${source_dir}" SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(generated "${path}" DIRECTORY "${source_dir}" GENERATED)
    if(skip OR generated OR NOT EXISTS "${path}")
      continue()
    endif()
    kv_file_level_names(own "${path}")
    # The tests/ headers it includes, each with its names (headers are read once).
    set(headers)
    set(header_names)
    file(STRINGS "${path}" includes REGEX "^#include \"tests/")
    foreach(inc IN LISTS includes)
      if(inc MATCHES "^#include \"(tests/[^\"]+)\"" AND EXISTS "${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1}")
        string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" h)
        if(NOT DEFINED names_${h})
          kv_file_level_names(names_${h} "${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1}")
        endif()
        list(APPEND headers ${h})
        list(APPEND header_names ${names_${h}})
      endif()
    endforeach()
    # The first batch with room where no name meets another: file against file, file against
    # the other's headers, and headers that only one side includes against each other.
    set(chosen "")
    foreach(g IN LISTS group_ids)
      list(LENGTH members_${g} count)
      if(count GREATER_EQUAL size)
        continue()
      endif()
      kv_names_meet(clash own own_${g})
      if(NOT clash)
        kv_names_meet(clash own header_names_${g})
      endif()
      if(NOT clash)
        kv_names_meet(clash header_names own_${g})
      endif()
      if(NOT clash)
        set(only_mine)
        foreach(h IN LISTS headers)
          if(NOT h IN_LIST headers_${g})
            list(APPEND only_mine ${names_${h}})
          endif()
        endforeach()
        set(only_theirs)
        foreach(h IN LISTS headers_${g})
          if(NOT h IN_LIST headers)
            list(APPEND only_theirs ${names_${h}})
          endif()
        endforeach()
        kv_names_meet(clash only_mine only_theirs)
      endif()
      if(NOT clash)
        set(chosen ${g})
        break()
      endif()
    endforeach()
    if(chosen STREQUAL "")
      list(LENGTH group_ids chosen)
      math(EXPR chosen "${chosen} + 1")
      list(APPEND group_ids ${chosen})
    endif()
    list(APPEND members_${chosen} "${path}")
    list(APPEND own_${chosen} ${own})
    list(APPEND headers_${chosen} ${headers})
    list(APPEND header_names_${chosen} ${header_names})
  endforeach()
  foreach(g IN LISTS group_ids)
    set_source_files_properties(${members_${g}} DIRECTORY "${source_dir}"
                                PROPERTIES UNITY_GROUP "${target}_batch${g}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# True when a file of the target, or a header beside one of its sources with the same base name
# (AUTOMOC looks there too), needs moc: a Qt meta-object macro or an include of moc output.
function(kv_target_needs_moc var target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(files)
  foreach(src IN LISTS sources)
    if(src MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${source_dir}")
    list(APPEND files "${path}")
    if(path MATCHES "^(.*)\\.(cpp|cxx|cc)$")
      list(APPEND files "${CMAKE_MATCH_1}.h" "${CMAKE_MATCH_1}.hpp" "${CMAKE_MATCH_1}_p.h")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  set(result OFF)
  foreach(path IN LISTS files)
    if(NOT path MATCHES "\\.(cpp|cxx|cc|h|hpp)$" OR NOT EXISTS "${path}")
      continue()
    endif()
    file(STRINGS "${path}" hits LIMIT_COUNT 1
         REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#include *[\"<](moc_[^\">]*|[^\">]*\\.moc)[\">]")
    if(hits)
      set(result ON)
      break()
    endif()
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# A fixture from a file's anonymous namespace is no longer in the main file once batched;
# GCC then warns about every test deriving from it.
function(kv_quiet_unity target)
  get_target_property(unity ${target} UNITY_BUILD)
  if(unity AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

function(kv_speed_up_build)
  kv_collect_targets(all_targets "${PROJECT_SOURCE_DIR}")
  get_property(test_binaries GLOBAL PROPERTY KV_TEST_BINARIES)
  get_property(libraries GLOBAL PROPERTY KV_ALL_LIBRARIES)
  if(KV_TEST_OPTIMIZE)
    separate_arguments(test_flags UNIX_COMMAND "${KV_TEST_OPTIMIZE}")
    set(test_optimize "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${test_flags}>")
  else()
    set(test_optimize "")
  endif()

  if(KV_PCH)
    set(pch_dir "${PROJECT_BINARY_DIR}/kv_pch")
    file(WRITE "${pch_dir}/kv_pch.cpp.in" "// Donor of the shared precompiled header.\n")
    configure_file("${pch_dir}/kv_pch.cpp.in" "${pch_dir}/kv_pch.cpp" COPYONLY)

    add_library(kv_pch_common STATIC "${pch_dir}/kv_pch.cpp")
    # Only QT_CORE_LIB on the donors: GCC refuses a header made with a macro the user lacks.
    target_link_libraries(kv_pch_common PRIVATE Qt6::Core PkgConfig::THRIFT)
    target_precompile_headers(kv_pch_common PRIVATE ${KV_PCH_HEADERS})

    set(donors kv_pch_common)
    if(KV_BUILD_TESTS)
      list(APPEND donors kv_pch_tests)
      add_library(kv_pch_tests STATIC "${pch_dir}/kv_pch.cpp")
      target_link_libraries(kv_pch_tests PRIVATE Qt6::Core PkgConfig::THRIFT GTest::gmock)
      target_precompile_headers(kv_pch_tests PRIVATE ${KV_PCH_HEADERS} ${KV_PCH_TEST_HEADERS})
      # The test targets' optimization: GCC takes no header made with other -O options.
      target_compile_options(kv_pch_tests PRIVATE "${test_optimize}")
    endif()
    set_target_properties(${donors} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)

    if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
      find_program(KV_ENV_PROGRAM env)
      set(launcher "${KV_ENV_PROGRAM}" "CCACHE_SLOPPINESS=pch_defines,time_macros"
                   ${CMAKE_CXX_COMPILER_LAUNCHER})
    else()
      set(launcher)
    endif()
  endif()

  foreach(target IN LISTS all_targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    # No moc step where nothing needs one: its empty output would still load the precompiled
    # header.
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      kv_target_needs_moc(needs_moc ${target})
      if(NOT needs_moc)
        set_target_properties(${target} PROPERTIES AUTOMOC OFF)
      endif()
    endif()
    if((target IN_LIST test_binaries OR target STREQUAL "kv_testmain") AND KV_UNITY_TESTS)
      kv_unity_batches(${target} ${KV_UNITY_BATCH_SIZE})
    elseif(target IN_LIST libraries AND KV_UNITY_LIBRARIES)
      kv_unity_batches(${target} ${KV_UNITY_LIBRARY_BATCH_SIZE})
    endif()
    # Test code at its own optimization.
    get_target_property(target_dir ${target} SOURCE_DIR)
    if(target_dir MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)")
      set(optimize "${test_optimize}")
    else()
      set(optimize "")
    endif()
    if(NOT KV_PCH OR target MATCHES "^kv_pch_")
      kv_quiet_unity(${target})
      if(optimize)
        target_compile_options(${target} PRIVATE "${optimize}")
      endif()
      continue()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    kv_quiet_unity(${target})
    if(optimize)
      target_compile_options(${target} PRIVATE "${optimize}")
    endif()
    get_target_property(own_pch ${target} PRECOMPILE_HEADERS)
    kv_target_uses_qt(uses_qt ${target})
    if(options OR own_pch OR NOT uses_qt)
      continue()
    endif()
    if(target IN_LIST test_binaries OR target STREQUAL "kv_testmain")
      set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM kv_pch_tests)
    elseif(optimize)
      # Other programs below tests/ (without GoogleTest) at the tests' optimization: the
      # libraries' header was made at another one and would be refused.
      continue()
    else()
      set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM kv_pch_common)
    endif()
    if(launcher)
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
    endif()
  endforeach()
  if(KV_PCH AND launcher)
    set_target_properties(${donors} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
  endif()
endfunction()
