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
# RapidJSON 1.1's member iterators compare ambiguously under C++20's reversed
# operators; clang (the fuzz build) says so for every comparison with MemberEnd().
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND ORV_WARNINGS -Wno-ambiguous-reversed-operator)
endif()
set(ORV_FP_FLAGS -ffp-contract=off -fno-fast-math)

if(ORV_SANITIZE)
  set(ORV_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND ORV_SANITIZE_FLAGS -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/cmake/sanitizer-ignorelist.txt)
  endif()
  add_compile_options(${ORV_SANITIZE_FLAGS})
  add_link_options(${ORV_SANITIZE_FLAGS})
endif()

# The ThreadSanitizer build runs only the tests labelled `threads`: those of
# the worker pool, the main-thread queue and logging from workers.
if(ORV_TSAN)
  if(ORV_SANITIZE)
    message(FATAL_ERROR "ORV_TSAN and ORV_SANITIZE cannot be combined")
  endif()
  set(ORV_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  # asio's thread-local allocator caches use atomic_thread_fence, which GCC
  # warns ThreadSanitizer does not model; the queues and the pool synchronise
  # through mutexes, which it does.
  add_compile_options(${ORV_TSAN_FLAGS} -Wno-tsan)
  add_link_options(${ORV_TSAN_FLAGS})
endif()

# Invariant checks (engine/debug_check.h) stop the process in debug and
# sanitizer builds; release builds take the safe answer. Defined for every
# translation unit alike, since inline code in headers uses them.
if(ORV_SANITIZE OR ORV_TSAN)
  add_compile_definitions(ORV_DEBUG_CHECKS=1)
else()
  add_compile_definitions($<$<CONFIG:Debug>:ORV_DEBUG_CHECKS=1>)
endif()

# Fuzzing instruments every file of ours for libFuzzer's coverage; only the
# fuzz targets link libFuzzer itself.
if(ORV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORV_FUZZ needs clang (the fuzz preset sets it)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  # The release and asan presets hold the code to GCC's warnings; clang's own
  # (another set) must not stop the fuzz build.
  list(APPEND ORV_WARNINGS -Wno-error)
endif()

function(orv_apply_flags target)
  target_compile_options(${target} PRIVATE ${ORV_WARNINGS} ${ORV_FP_FLAGS})
endfunction()

# The layer graph lives in src/layers.txt: "<folder>: <library> ...". Each
# library is orv_<name> (dashes become underscores) and, for src/<name>, lives
# in that folder.
set(ORV_LAYERS_FILE ${PROJECT_SOURCE_DIR}/src/layers.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORV_LAYERS_FILE})
file(STRINGS ${ORV_LAYERS_FILE} orv_layer_lines REGEX "^[^#].*:")
set(ORV_SOURCE_LAYERS "")
foreach(line IN LISTS orv_layer_lines)
  string(REGEX MATCH "^([^: ]+):(.*)$" matched "${line}")
  set(folder "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" deps)
  string(REGEX REPLACE "[ \t]+" ";" deps "${deps}")
  set_property(GLOBAL PROPERTY "ORV_LAYER_DEPS_${folder}" "${deps}")
  set_property(GLOBAL PROPERTY "ORV_LAYER_KNOWN_${folder}" TRUE)
  if(folder MATCHES "^src/(.+)$")
    list(APPEND ORV_SOURCE_LAYERS "${CMAKE_MATCH_1}")
  endif()
endforeach()

# Links a target to the libraries of ours its folder may use.
function(orv_link_layer target scope required)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  get_property(known GLOBAL PROPERTY "ORV_LAYER_KNOWN_${folder}")
  if(NOT known)
    if(required)
      message(FATAL_ERROR "${folder} builds ${target} but has no line in src/layers.txt")
    endif()
    return()
  endif()
  get_property(deps GLOBAL PROPERTY "ORV_LAYER_DEPS_${folder}")
  foreach(dep IN LISTS deps)
    string(REPLACE "-" "_" dep "${dep}")
    target_link_libraries(${target} ${scope} orv_${dep})
  endforeach()
endfunction()

# orv_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# DEPS and PRIVATE_DEPS name outside libraries; ours come from src/layers.txt.
# A library of src/ gets its own folder, alone, as include root (through a
# link in the build tree), so "#include "<folder>/..."" reaches only itself
# and the libraries it links.
function(orv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ORV_SHARED_LIBS)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  if(ORV_FUZZ)
    # clang 14 fails to assemble coroutines built with both UBSan and
    # libFuzzer's coverage ("Cannot represent a difference across sections");
    # those files keep the sanitizers and lose only the coverage.
    foreach(source IN LISTS ARG_SOURCES)
      file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${source} coroutine REGEX "co_(await|return|yield)" LIMIT_COUNT 1)
      if(coroutine)
        set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
      endif()
    endforeach()
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "^src/([^/]+)$")
    set(root ${PROJECT_BINARY_DIR}/include-roots/${CMAKE_MATCH_1})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${CMAKE_MATCH_1} SYMBOLIC)
    target_include_directories(${name} PUBLIC ${root})
  endif()
  orv_link_layer(${name} PUBLIC TRUE)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  orv_apply_flags(${name})
  if(folder MATCHES "^src/[^/]+$")
    orv_check_headers(${name})
  endif()
endfunction()

# Compiles every header of the library in src/<folder> alone, each in a
# translation unit of its own that includes it twice (it must bring what it
# needs and guard itself), with the library's own include roots, definitions
# and warnings. All of them build as orv_headers_alone, part of the build
# when ORV_CHECK_HEADERS is on.
function(orv_check_headers name)
  if(NOT ORV_CHECK_HEADERS)
    return()
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE headers RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT headers)
    return()
  endif()
  set(units "")
  foreach(header IN LISTS headers)
    string(MAKE_C_IDENTIFIER "${header}" unit)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/headers-alone/${unit}.cpp)
    file(CONFIGURE OUTPUT ${source}
         CONTENT "#include \"${folder}/${header}\"\n#include \"${folder}/${header}\"\n" @ONLY)
    list(APPEND units ${source})
  endforeach()
  add_library(${name}_headers_alone OBJECT ${units})
  # Everything the library itself compiles with, private dependencies too
  # (also those linked after orv_library returns).
  target_link_libraries(${name}_headers_alone PRIVATE ${name} $<TARGET_PROPERTY:${name},LINK_LIBRARIES>)
  target_include_directories(${name}_headers_alone PRIVATE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name}_headers_alone PRIVATE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
  orv_apply_flags(${name}_headers_alone)
  if(NOT TARGET orv_headers_alone)
    add_custom_target(orv_headers_alone ALL)
  endif()
  add_dependencies(orv_headers_alone ${name}_headers_alone)
endfunction()

# orv_executable(NAME SOURCES ... [DEPS ...])
# A program of apps/ also links what its line in src/layers.txt allows.
function(orv_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  orv_link_layer(${name} PRIVATE FALSE)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  orv_apply_flags(${name})
endfunction()

# orv_test(NAME SOURCES ... [DEPS ...] [LABELS label ...] [TIMEOUT seconds] [ENVIRONMENT VAR=value ...])
# One GoogleTest executable; every case becomes its own CTest test. Suites
# whose tests run work on other threads (the worker pool, the main-thread
# queue posted from workers, logging from workers, the downloader) carry the
# label `threads`: they also make up orv_thread_tests, the one target the
# ThreadSanitizer build (ORV_TSAN) builds and runs.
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
  if("threads" IN_LIST ARG_LABELS)
    if(NOT TARGET orv_thread_tests)
      add_custom_target(orv_thread_tests)
    endif()
    add_dependencies(orv_thread_tests ${name})
  elseif(ORV_TSAN)
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # The same splitting would make a second label a property name, so the
  # labels are set by a script CTest runs once the discovered tests exist.
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(CONFIGURE OUTPUT ${label_script} CONTENT [[
foreach(test IN LISTS @name@_TESTS)
  set_tests_properties("${test}" PROPERTIES LABELS "@ARG_LABELS@")
endforeach()
]] @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# orv_bench(NAME SOURCES ... [DEPS ...])
function(orv_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} orv_bench_support benchmark::benchmark)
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
