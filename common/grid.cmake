# The pixel cell and the grid operations (need the window toolkit).
if(TARGET toolkit AND TARGET common_text)
  add_library(common_grid STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Panel.h
    ${CMAKE_CURRENT_LIST_DIR}/Panel.cpp)
  target_include_directories(common_grid PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(common_grid PUBLIC toolkit common_text)
  wb_warnings(common_grid)
endif()
