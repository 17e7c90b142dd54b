# Helpers shared by every library folder, its tests and its benchmarks.
# Sources are picked up by glob so that new files need no edit here.

# disqora_library(<target> [DEPS <targets or libraries>...])
# Builds every .cpp under the calling folder into one static library.
function(disqora_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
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
endfunction()

# disqora_platform(<service> [DEPS ...]): called from platform/<service>/CMakeLists.txt.
# Builds the service into platform_<service> and adds it to the `platform` target
# that the system's libraries link.
function(disqora_platform service)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  disqora_library(platform_${service} DEPS ${ARG_DEPS})
  target_link_libraries(platform INTERFACE platform_${service})
endfunction()

# disqora_tests(<name> <library targets>...)
# Test programs get SDL_VIDEODRIVER=offscreen and SDL_AUDIODRIVER=dummy.
# Called from tests/<folder>/CMakeLists.txt: one test program test_<name>
# from every .cpp under that folder.
function(disqora_tests name)
  set(name test_${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARGN} testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    DISQORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${name} ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endfunction()

# disqora_bench(<name> <library targets>...)
# Called from bench/<folder>/CMakeLists.txt: a Google Benchmark program
# from <name>.cpp beside it; CTest runs it once,
# briefly, as a smoke test. Figures are read by people, never asserted.
function(disqora_bench name)
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_${name} PRIVATE ${ARGN} benchmark::benchmark benchmark::benchmark_main)
  if(DISQORA_TESTS)
    add_test(NAME bench_${name}
             COMMAND bench_${name} --benchmark_min_time=0.01)
    set_tests_properties(bench_${name} PROPERTIES LABELS bench)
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
# campaigns; otherwise it links fuzz/Driver.cpp and CTest runs it over the generated seeds and the
# saved crash inputs of fuzz/crashes/<name>/.
function(disqora_fuzz name)
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(fuzz_${name} PRIVATE ${ARGN})
  if(DISQORA_FUZZ)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(fuzz_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/Driver.cpp)
    add_test(NAME fuzz_${name}
             COMMAND fuzz_${name} ${DISQORA_FUZZ_SEEDS}/${name} ${CMAKE_CURRENT_SOURCE_DIR}/crashes/${name})
    set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz FIXTURES_REQUIRED fuzz_seeds
                         ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
  endif()
endfunction()
