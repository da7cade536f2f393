# Helpers that give every target of ours the same flags.
#
# Floating point: nothing of ours is built with fast-math, and contraction into
# fused multiply-adds is off everywhere, because the simulation and the ball
# painter must round every product and sum separately to stay bit-exact.

set(ORV_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
set(ORV_FP_FLAGS -ffp-contract=off -fno-fast-math)

if(ORV_SANITIZE)
  set(ORV_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(${ORV_SANITIZE_FLAGS})
  add_link_options(${ORV_SANITIZE_FLAGS})
endif()

function(orv_apply_flags target)
  target_compile_options(${target} PRIVATE ${ORV_WARNINGS} ${ORV_FP_FLAGS})
endfunction()

# orv_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
function(orv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  orv_apply_flags(${name})
endfunction()

# orv_executable(NAME SOURCES ... [DEPS ...])
function(orv_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  orv_apply_flags(${name})
endfunction()

# orv_test(NAME SOURCES ... [DEPS ...] [LABELS label] [ENVIRONMENT VAR=value] [TIMEOUT seconds])
# One GoogleTest executable; every case becomes its own CTest test.
function(orv_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} orv_test_support GTest::gtest GTest::gmock)
  orv_apply_flags(${name})
  # gtest_discover_tests splits list-valued properties again, so the test
  # gets one label and at most one environment variable; the source and build
  # folders reach the tests as compile definitions of orv_test_support.
  list(LENGTH ARG_LABELS label_count)
  list(LENGTH ARG_ENVIRONMENT environment_count)
  if(label_count GREATER 1 OR environment_count GREATER 1)
    message(FATAL_ERROR "orv_test(${name}): give one label and at most one environment variable")
  endif()
  set(properties LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${properties})
endfunction()

# orv_bench(NAME SOURCES ... [DEPS ...])
function(orv_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  orv_apply_flags(${name})
endfunction()

# Adds every listed sub-folder that exists, so areas can land one at a time.
macro(orv_add_subdirectories)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()
