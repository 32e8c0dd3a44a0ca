# The toolkit's core without Qt: the text model behind TMemo::Lines.
add_library(toolkit_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/core/TStrings.h
  ${CMAKE_CURRENT_LIST_DIR}/core/TStrings.cpp)
target_include_directories(toolkit_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(toolkit_core PUBLIC rtl)
wb_warnings(toolkit_core)
