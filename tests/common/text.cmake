# The recognition report and the pattern-line decoding.
wb_gtest(NAME common_text_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/platform/AllocCounter.cpp
  LIBS common_text)
