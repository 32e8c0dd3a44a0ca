# Project-wide build settings: warnings for our own code and the sanitizer builds.

# WB_SANITIZER: "" (none), "asan" (AddressSanitizer + UndefinedBehaviorSanitizer)
# or "tsan" (ThreadSanitizer). Each goes into its own build directory (see run.sh).
option(WB_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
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

# Our own targets build with warnings as errors; third-party code is not touched.
function(wb_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A GoogleTest binary registered with CTest, one CTest entry per test case.
# Usage: wb_gtest(NAME name SOURCES ... LIBS ... [LABELS ...])
include(GoogleTest)
find_package(GTest REQUIRED)
function(wb_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  wb_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} test_support_gtest GTest::gtest GTest::gmock GTest::gtest_main)
  # An empty LABELS value would swallow the next property name, so add it only when given.
  set(props TIMEOUT 300)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# Release builds get the hardening a distribution package has: stack
# protector, fortified library calls, position-independent executables and
# full RELRO (tests/release checks the built programs). Sanitizer and fuzz
# builds are test builds and keep their own instrumentation.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$" AND WB_SANITIZER STREQUAL "" AND NOT WB_FUZZ)
  set(WB_HARDENED ON)
  add_compile_options(-fstack-protector-strong -D_FORTIFY_SOURCE=2)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
else()
  set(WB_HARDENED OFF)
endif()
