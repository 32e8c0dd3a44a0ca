# The toolkit's core without Qt: the text model behind TMemo::Lines and the
# whole-file reads and writes.
add_library(toolkit_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/core/TStrings.h
  ${CMAKE_CURRENT_LIST_DIR}/core/TStrings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core/Files.h
  ${CMAKE_CURRENT_LIST_DIR}/core/Files.cpp)
target_include_directories(toolkit_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(toolkit_core PUBLIC rtl)
wb_warnings(toolkit_core)
