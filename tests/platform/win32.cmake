# The POSIX Win32 layer itself: events, waits, threads, and the comm device over ptys.
wb_gtest(NAME test_win32
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/win32_sync_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/win32_comm_test.cpp
  LIBS win32
  LABELS threaded)
