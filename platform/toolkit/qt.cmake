# The window toolkit over Qt 6 Widgets, and the helpers of the window tests.
if(TARGET Qt6::Widgets)
  add_library(toolkit STATIC
    ${CMAKE_CURRENT_LIST_DIR}/toolkit.h
    ${CMAKE_CURRENT_LIST_DIR}/layout.h
    ${CMAKE_CURRENT_LIST_DIR}/native.h
    ${CMAKE_CURRENT_LIST_DIR}/controls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/application.cpp)
  target_include_directories(toolkit PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(toolkit PUBLIC toolkit_core rtl PRIVATE Qt6::Widgets)
  wb_warnings(toolkit)

  if(TARGET Qt6::Test)
    add_library(toolkit_testing STATIC
      ${CMAKE_CURRENT_LIST_DIR}/testing.h
      ${CMAKE_CURRENT_LIST_DIR}/testing.cpp)
    target_link_libraries(toolkit_testing PUBLIC toolkit GTest::gtest PRIVATE Qt6::Widgets Qt6::Test)
    wb_warnings(toolkit_testing)
  endif()
endif()

# Pictures without a display (PNG plots of the command line): a Qt-free
# interface over Qt's painting on the offscreen platform.
if(TARGET Qt6::Gui)
  add_library(toolkit_picture STATIC
    ${CMAKE_CURRENT_LIST_DIR}/picture.h
    ${CMAKE_CURRENT_LIST_DIR}/picture.cpp)
  target_include_directories(toolkit_picture PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(toolkit_picture PRIVATE Qt6::Gui)
  wb_warnings(toolkit_picture)
endif()
