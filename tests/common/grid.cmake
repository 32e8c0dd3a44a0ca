# The pixel cells and grid operations, with real mouse events offscreen.
if(TARGET common_grid AND TARGET toolkit_testing)
  wb_gtest(NAME common_grid_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/grid_test.cpp
    LIBS common_grid toolkit_testing)
  target_compile_definitions(common_grid_tests PRIVATE WB_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

  # ./grid_look data/Vzory.txt docs/grid.png (from the source folder) draws the look.
  add_executable(grid_look ${CMAKE_CURRENT_LIST_DIR}/grid_look.cpp)
  wb_warnings(grid_look)
  target_link_libraries(grid_look PRIVATE common_grid toolkit_testing)
endif()
