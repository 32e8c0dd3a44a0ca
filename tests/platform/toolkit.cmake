# The window toolkit, on Qt's offscreen platform.
if(TARGET toolkit_testing)
  wb_gtest(NAME platform_toolkit_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/toolkit_test.cpp
    LIBS toolkit toolkit_testing)
  # The hand-over of calls from other threads (also under ThreadSanitizer).
  wb_gtest(NAME platform_toolkit_threaded_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/toolkit_post_test.cpp
    LIBS toolkit toolkit_testing Threads::Threads
    LABELS threaded)
endif()

# Not a test: prints the memo's display times for big texts.
if(TARGET toolkit_testing)
  add_executable(toolkit_memo_load ${CMAKE_CURRENT_LIST_DIR}/memo_load.cpp)
  wb_warnings(toolkit_memo_load)
  target_link_libraries(toolkit_memo_load PRIVATE toolkit toolkit_testing)
endif()
