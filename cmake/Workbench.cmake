# Project-wide build settings: the sanitizer and fuzz builds, warnings for our
# own code, the headers a target may include, and the GoogleTest binaries.

# WB_SANITIZER: "" (none), "asan" (AddressSanitizer + UndefinedBehaviorSanitizer)
# or "tsan" (ThreadSanitizer). Each goes into its own build directory (see run.sh).
set(WB_SANITIZER "" CACHE STRING "Sanitizer build: '', asan or tsan")

if(WB_SANITIZER STREQUAL "asan")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(WB_SANITIZER STREQUAL "tsan")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT WB_SANITIZER STREQUAL "")
  message(FATAL_ERROR "WB_SANITIZER must be empty, asan or tsan")
endif()

# The fuzz build instruments everything for libFuzzer's coverage and for
# ASan+UBSan; the fuzz programs link libFuzzer itself (tests/fuzz).
if(WB_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "WB_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Our own targets build with warnings as errors; third-party code is not touched.
function(wb_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# wb_headers(target PUBLIC|PRIVATE header...)
# Everything includes by its path in the tree ("network/NeuronovaSit.h"), but
# a target sees only the headers of the libraries it links: each target's
# headers are linked into an include folder of its own. PUBLIC headers are
# seen by the target and whatever links it, PRIVATE ones by the target only.
# So a layer that includes a header of a library it must not use fails to
# build.
function(wb_headers target scope)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  if(scope STREQUAL "PRIVATE")
    set(root ${root}.private)
  endif()
  foreach(header ${ARGN})
    get_filename_component(source ${header} ABSOLUTE)
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${source})
    get_filename_component(folder ${root}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${source} ${root}/${name} SYMBOLIC)
    target_sources(${target} PRIVATE ${header})
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# A GoogleTest binary registered with CTest, one CTest entry per test case.
# Binaries are named <folder>[_<piece>]_tests.
# Usage: wb_gtest(NAME name SOURCES ... LIBS ... [LABELS ...])
include(GoogleTest)
function(wb_gtest)
  cmake_parse_arguments(T "" "NAME;HOST_ONLY" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  wb_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} test_support_gtest GTest::gtest GTest::gmock GTest::gtest_main)
  # The binaries of the threaded label, for a build that runs only them.
  if("threaded" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY WB_THREADED_TESTS ${T_NAME})
  endif()
  # An empty LABELS value would swallow the next property name, so add it only when given.
  set(props TIMEOUT 300)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(NOT T_HOST_ONLY)
    gtest_discover_tests(${T_NAME}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ${props})
    return()
  endif()
  # HOST_ONLY: a GoogleTest filter of the cases that need the build machine
  # itself (they start host programs, or count threads as the kernel does);
  # they carry the label "host", which an emulated run leaves out (-LE host).
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    TEST_FILTER "-${T_HOST_ONLY}"
    PROPERTIES ${props})
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    TEST_FILTER "${T_HOST_ONLY}"
    PROPERTIES TIMEOUT 300 LABELS "host;${T_LABELS}")
endfunction()

# Release builds get the hardening a distribution package has: stack
# protector, stack clash probes, control-flow protection (where the target
# has it), fortified library calls at level 3, position-independent
# executables and full RELRO. The compile options are recorded in the
# programs (.GCC.command.line), so that tests/release checks the built
# programs themselves. Sanitizer and fuzz builds are test builds and keep
# their own instrumentation.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$" AND WB_SANITIZER STREQUAL "" AND NOT WB_FUZZ)
  set(WB_HARDENED ON)
  include(CheckCCompilerFlag)
  include(CheckCXXCompilerFlag)
  # A compiler that already defines _FORTIFY_SOURCE would warn of the redefinition.
  add_compile_options(-fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
  foreach(flag -fstack-clash-protection -fcf-protection -frecord-gcc-switches)
    string(MAKE_C_IDENTIFIER "WB_HAS${flag}" var)
    check_c_compiler_flag(${flag} ${var}_C)
    check_cxx_compiler_flag(${flag} ${var}_CXX)
    if(${var}_C AND ${var}_CXX)
      add_compile_options(${flag})
    endif()
  endforeach()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
else()
  set(WB_HARDENED OFF)
endif()
