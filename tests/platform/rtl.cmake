# The run-time library and the memo text model.
wb_gtest(NAME platform_rtl_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rtl_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tstrings_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/AllocCounter.cpp
  LIBS rtl toolkit_core)
