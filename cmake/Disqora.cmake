# Helpers shared by every library folder, its tests and its benchmarks.
# Sources are picked up by glob so that new files need no edit here.

# disqora_own_sources(<out> <patterns>...): the files under the calling folder matching the
# patterns, leaving out every sub-folder that has its own CMakeLists.txt (that sub-folder is a
# target of its own, named by its path with `_`, and its parent adds it with add_subdirectory).
function(disqora_own_sources out)
  set(patterns)
  foreach(pattern IN LISTS ARGN)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  file(GLOB_RECURSE sub_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(own)
  foreach(source IN LISTS sources)
    set(keep TRUE)
    foreach(sub_list IN LISTS sub_lists)
      get_filename_component(sub ${sub_list} DIRECTORY)
      string(FIND "${source}" "${sub}/" at)
      if(at EQUAL 0)
        set(keep FALSE)
        break()
      endif()
    endforeach()
    if(keep)
      list(APPEND own ${source})
    endif()
  endforeach()
  set(${out} ${own} PARENT_SCOPE)
endfunction()

# disqora_add_subfolders(): adds every direct sub-folder of the calling folder that has a
# CMakeLists.txt, for a folder that only groups libraries (engine/).
function(disqora_add_subfolders)
  file(GLOB sub_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sub_list IN LISTS sub_lists)
    get_filename_component(sub ${sub_list} DIRECTORY)
    add_subdirectory(${sub})
  endforeach()
endfunction()

# disqora_library(<target> [DEPS <targets or libraries>...])
# Builds every .cpp under the calling folder, sub-folders with their own CMakeLists.txt left
# out, into one static library.
function(disqora_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  disqora_own_sources(sources *.cpp *.c)
  if(NOT sources)
    # A library folder whose first sources have not landed yet.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} Threads::Threads)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  target_compile_options(${target} PRIVATE ${DISQORA_LIBRARY_COMPILE_OPTIONS})
  disqora_precompiled(${target} library ${PROJECT_SOURCE_DIR}/foundation/Precompiled.h)
endfunction()

# disqora_precompiled(<target> <kind> <header>): the target's sources start from the header,
# compiled once for every target of that kind (library, bench, fuzz), which all compile with the
# same options: the first target of a kind makes it, the others reuse it. A precompiled header is
# only taken where the predefined macros match: _REENTRANT comes with the SDL flags of most
# targets, so every target defines it.
function(disqora_precompiled target kind header)
  target_compile_definitions(${target} PRIVATE _REENTRANT)
  get_property(owner GLOBAL PROPERTY DISQORA_PRECOMPILED_${kind})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${header}>)
    set_property(GLOBAL PROPERTY DISQORA_PRECOMPILED_${kind} ${target})
  endif()
endfunction()

# disqora_platform(<service> [DEPS ...]): called from platform/<service>/CMakeLists.txt.
# Builds the service into platform_<service> and adds it to the `platform` target
# that the system's libraries link.
function(disqora_platform service)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  disqora_library(platform_${service} DEPS ${ARG_DEPS})
  target_link_libraries(platform INTERFACE platform_${service})
endfunction()

# disqora_test_program(<target>): how a test program's own sources compile. Under the sanitizers
# they are not instrumented: the libraries under test carry the checks, and the test sources are
# most of the build. Parsing the test framework was most of each test source's cost, so the test
# programs share one precompiled header, made with the test support library.
function(disqora_test_program target)
  target_compile_options(${target} PRIVATE ${DISQORA_TEST_COMPILE_OPTIONS})
  # The shared header is only taken where the predefined macros match: _REENTRANT comes with the
  # SDL flags of most programs, so every test program defines it.
  target_compile_definitions(${target} PRIVATE DISQORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" _REENTRANT)
  if(target STREQUAL "testsupport")
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/Precompiled.h)
  else()
    target_precompile_headers(${target} REUSE_FROM testsupport)
  endif()
endfunction()

# disqora_register_tests(<target> [LABEL <label>] [ENVIRONMENT <list>])
# How CTest runs a test program. Each case in a process of its own costs a start-up and a leak
# check per case, which dominated the suite's time under the sanitizers; so the program runs in
# a few shards (GoogleTest's GTEST_TOTAL_SHARDS/GTEST_SHARD_INDEX), about one per dozen cases
# counted in its sources, named <target>_<index>_of_<count>. The ThreadSanitizer preset picks
# cases by name, so there each case stays a test of its own. Run one case by hand with
# --gtest_filter. CTest runs twice as many tests as there are cores (scripts/test), as most of them
# wait; the shards of a program that starts the application count for two.
function(disqora_register_tests target)
  cmake_parse_arguments(ARG "" "LABEL" "ENVIRONMENT;SOURCES" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL ${target})
  endif()
  if(DISQORA_TSAN)
    # The cases are listed when the tests run: an instrumented program on a busy machine takes far
    # longer than CMake's default five seconds to list them.
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "${ARG_ENVIRONMENT}")
    return()
  endif()
  set(cases 0)
  set(processors 1)
  foreach(source IN LISTS ARG_SOURCES)
    file(STRINGS ${source} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
    list(LENGTH lines found)
    math(EXPR cases "${cases} + ${found}")
    # A program that starts the application (an instrumented build of the whole system, its X
    # server and its JACK server) keeps a core busy most of the time; the others mostly wait.
    file(STRINGS ${source} starts REGEX "#include \"tests/(Base/GUI/ProgramOnXServer|Base/GUI/Browser/ProgramScreen|support/SpawnProgram)\\.h\"")
    if(starts)
      set(processors 2)
    endif()
  endforeach()
  # The shards of a program that starts the application take minutes where the others take
  # seconds: CTest starts the costliest first, so on a run without timings of an earlier run (a
  # clean clone) they start before the short ones rather than last, alone on an idle machine.
  if(processors EQUAL 2)
    set(cost 60)
  else()
    set(cost 0)
  endif()
  math(EXPR shards "(${cases} + 11) / 12")
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    set(test ${target}_${index}_of_${shards})
    set(environment ${ARG_ENVIRONMENT} GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${index})
    add_test(NAME ${test} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${test} PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "${environment}"
                         PROCESSORS ${processors} COST ${cost})
  endforeach()
endfunction()

# disqora_tests(<name> <library targets>...)
# Test programs run with the platform layer's headless environment (DISQORA_HEADLESS_ENVIRONMENT,
# set by platform/CMakeLists.txt: the offscreen video and dummy audio drivers).
# Called from tests/<folder>/CMakeLists.txt: one test program test_<name>
# from every .cpp under that folder, sub-folders with their own CMakeLists.txt left out
# (tests/CMakeLists.txt adds those itself).
function(disqora_tests name)
  set(libraries ${ARGN})
  set(name test_${name})
  disqora_own_sources(sources *.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  disqora_test_program(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${libraries} testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  disqora_register_tests(${name} SOURCES ${sources} ENVIRONMENT "${DISQORA_HEADLESS_ENVIRONMENT}")
endfunction()

# disqora_bench(<name> <library targets>...)
# Called from bench/<folder>/CMakeLists.txt: a Google Benchmark program
# from <name>.cpp beside it; CTest runs it once,
# briefly, as a smoke test: DISQORA_BENCH_SMOKE makes each benchmark cut its
# input to a small size (bench/support/BenchSupport.h). Figures are read by
# people, never asserted.
function(disqora_bench name)
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_${name} PRIVATE ${ARGN} benchmark::benchmark benchmark::benchmark_main)
  disqora_precompiled(bench_${name} bench ${PROJECT_SOURCE_DIR}/bench/support/Precompiled.h)
  if(DISQORA_TESTS)
    add_test(NAME bench_${name}
             COMMAND bench_${name} --benchmark_min_time=0.01)
    set_tests_properties(bench_${name} PROPERTIES LABELS bench ENVIRONMENT DISQORA_BENCH_SMOKE=1)
  endif()
endfunction()

# disqora_benches(<library targets>...): called from bench/<folder>/CMakeLists.txt;
# one benchmark program per .cpp in that folder.
function(disqora_benches)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME_WE)
    disqora_bench(${name} ${ARGN})
  endforeach()
endfunction()

# disqora_fuzz(<name> <library targets>...): called from fuzz/CMakeLists.txt; fuzz_<name> from
# fuzz/<name>.cpp, which exposes LLVMFuzzerTestOneInput. With DISQORA_FUZZ it links libFuzzer for
# campaigns; otherwise it links the driver of fuzz/Driver.cpp and CTest runs it over the generated seeds and the
# saved crash inputs of fuzz/crashes/<name>/.
function(disqora_fuzz name)
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(fuzz_${name} PRIVATE ${ARGN})
  disqora_precompiled(fuzz_${name} fuzz ${PROJECT_SOURCE_DIR}/foundation/Precompiled.h)
  if(DISQORA_FUZZ)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    # The driver is compiled once (fuzz/CMakeLists.txt) and linked into every target.
    target_link_libraries(fuzz_${name} PRIVATE fuzzdriver)
    add_test(NAME fuzz_${name}
             COMMAND fuzz_${name} ${DISQORA_FUZZ_SEEDS}/${name} ${CMAKE_CURRENT_SOURCE_DIR}/crashes/${name})
    set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz FIXTURES_REQUIRED fuzz_seeds
                         ENVIRONMENT "${DISQORA_HEADLESS_ENVIRONMENT}")
  endif()
endfunction()
