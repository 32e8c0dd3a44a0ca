# The run-time library, the memo text model and the whole-file reads and writes.
wb_gtest(NAME platform_rtl_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtl_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tstrings_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/AllocCounter.cpp
  LIBS rtl toolkit_core)
