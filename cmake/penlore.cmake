# Helpers that give every subsystem the same shape:
#   <name>/*.cpp            -> static library penlore_<name>
#   <name>/tests/*_test.cpp -> one GoogleTest executable <name>_tests, registered with CTest
#   <name>/fuzz/*_fuzz.cpp  -> fuzz targets; in ordinary builds each replays its kept corpus
#                              <name>/fuzz/corpus/<target>/ as a CTest case

# -Wno-restrict: g++ 12 reports false overlaps inside std::string (GCC bug 105329).
set(PENLORE_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND PENLORE_WARNINGS -Wno-restrict)
endif()
if(PENLORE_FUZZ)
  # Instrument every library for coverage-guided fuzzing; the targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PENLORE_SANITIZE)
  # The sanitizers' instrumentation defeats g++'s flow analysis: it reports values in the
  # standard library (std::regex, std::function) as maybe uninitialised.
  list(APPEND PENLORE_WARNINGS -Wno-maybe-uninitialized)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(penlore_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A room with no code yet still takes part in the dependency graph.
    add_library(penlore_${name} INTERFACE)
    target_include_directories(penlore_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(penlore_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(penlore_${name} STATIC ${sources})
  target_include_directories(penlore_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(penlore_${name} PRIVATE ${PENLORE_WARNINGS})
  target_link_libraries(penlore_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(penlore_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  penlore_tests(${name} penlore_${name} ${ARG_PRIVATE_DEPS})
  penlore_fuzz_targets(${name} penlore_${name} ${ARG_PRIVATE_DEPS})
endfunction()

# Test executable for a subsystem; extra link libraries may follow.
function(penlore_tests name)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_helpers.cpp)
  add_executable(${name}_tests ${tests} ${helpers})
  target_compile_options(${name}_tests PRIVATE ${PENLORE_WARNINGS})
  target_compile_definitions(${name}_tests PRIVATE
    PENLORE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PENLORE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(${name}_tests PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES LABELS ${name}
      ENVIRONMENT "PENLORE_SOURCE_DIR=${PROJECT_SOURCE_DIR};PENLORE_BINARY_DIR=${PROJECT_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

function(penlore_fuzz_targets name)
  file(GLOB targets CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(source ${targets})
    get_filename_component(target ${source} NAME_WE)
    if(PENLORE_FUZZ)
      # libFuzzer's own main; given the corpus folder and -runs=0 it runs every kept input once.
      add_executable(${target} ${source})
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
      add_test(NAME ${target}_corpus
        COMMAND ${target} -runs=0 ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${target})
      set_tests_properties(${target}_corpus PROPERTIES LABELS ${name})
    else()
      add_executable(${target} ${source} ${PROJECT_SOURCE_DIR}/common/testing/fuzz_replay_main.cpp)
      add_test(NAME ${target}_corpus
        COMMAND ${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${target})
      set_tests_properties(${target}_corpus PROPERTIES LABELS ${name})
    endif()
    target_compile_options(${target} PRIVATE ${PENLORE_WARNINGS})
    target_link_libraries(${target} PRIVATE ${ARGN})
  endforeach()
endfunction()

# An executable made of the .cpp files of a folder (for hosts and tools).
function(penlore_executable target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${PENLORE_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
endfunction()
