# add_component(NAME [DEPS ...]): a static library of one component. Its folder's subfolders add
# their sources with target_sources(NAME PRIVATE ...). Every component is linked into the shared
# library; tests link the component they exercise.
function(add_component name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  qm_require_named(${ARG_DEPS})
  add_library(${name} STATIC)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads PRIVATE qm_warnings)
  set_property(GLOBAL APPEND PROPERTY QM_COMPONENTS ${name})
endfunction()

# add_subfolders(): adds every direct subfolder that has a CMakeLists.txt, so a new folder needs
# no edit of its parent.
macro(add_subfolders)
  # CONFIGURE_DEPENDS: a folder added later makes the build configure again by itself.
  file(GLOB _qm_children LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _qm_children)
  foreach(_qm_child IN LISTS _qm_children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_qm_child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_qm_child}/CMakeLists.txt)
      add_subdirectory(${_qm_child})
    endif()
  endforeach()
endmacro()

# Test and benchmark programs link the components statically, with the sanitizers' data, at about
# 100 MB each; packed relative relocations and compressed debug sections nearly halve what a build
# folder holds. The shipped library keeps the plain form, which older C libraries still load.
set(QM_COMPACT_LINK_OPTIONS -Wl,-z,pack-relative-relocs -Wl,--compress-debug-sections=zlib)

# add_component_tests(NAME SOURCES ... LINK ...): one GoogleTest executable, discovered by CTest.
function(add_component_tests name)
  if(NOT QM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  qm_require_named(${ARG_LINK})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} qm_testsupport GTest::gtest GTest::gmock
                                        GTest::gtest_main qm_warnings)
  target_link_options(${name} PRIVATE ${QM_COMPACT_LINK_OPTIONS})
  # Crash sweeps (tests named after crashes) take most of the suite's time: labelled "crash", so
  # that `ctest -LE crash` is a quick loop while plain ctest still runs them.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-*Crash*" TEST_LIST ${name}_QUICK_TESTS
                       PROPERTIES ENVIRONMENT "QM_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "*Crash*" TEST_LIST ${name}_CRASH_TESTS
                       PROPERTIES ENVIRONMENT "QM_SOURCE_DIR=${CMAKE_SOURCE_DIR}" LABELS crash)
endfunction()

# add_component_bench(NAME SOURCES ... LINK ...): a Google Benchmark executable in bench/; built,
# never run by CTest.
function(add_component_bench name)
  if(NOT QM_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  qm_require_named(${ARG_LINK})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} benchmark::benchmark benchmark::benchmark_main
                                        qm_warnings)
  target_link_options(${name} PRIVATE ${QM_COMPACT_LINK_OPTIONS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# add_fuzz_target(NAME SOURCES ... LINK ...): a libFuzzer executable in fuzz/, only in the fuzz
# preset.
function(add_fuzz_target name)
  if(NOT QM_SANITIZE STREQUAL "fuzzer")
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  qm_require_named(${ARG_LINK})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} qm_warnings)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
