# Helpers that give every target of ours the same flags.
#
# Floating point: nothing of ours is built with fast-math, and contraction into
# fused multiply-adds is off everywhere, because the simulation and the ball
# painter must round every product and sum separately to stay bit-exact.

set(ORV_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
# GCC 12 reports -Wrestrict on plain std::string concatenation at -O3 (GCC bug
# 105329), a false positive fixed in GCC 13.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND ORV_WARNINGS -Wno-restrict)
endif()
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

# orv_test(NAME SOURCES ... [DEPS ...] [LABELS label] [TIMEOUT seconds] [ENVIRONMENT VAR=value ...])
# One GoogleTest executable; every case becomes its own CTest test.
function(orv_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  set(test_env "ORV_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "ORV_BINARY_DIR=${PROJECT_BINARY_DIR}" ${ARG_ENVIRONMENT})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} orv_test_support GTest::gtest GTest::gmock)
  orv_apply_flags(${name})
  # gtest_discover_tests (CMake 3.25) splits list-valued test properties, so an
  # ENVIRONMENT of several entries reached the test as its first entry only; the
  # variables are set by `env` as the tests' launcher instead.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "env;${test_env}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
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
