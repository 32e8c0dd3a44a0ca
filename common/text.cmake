# The text half of common/: the recognition report and the pattern-line decoding.
add_library(common_text STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Odpovedi.h
  ${CMAKE_CURRENT_LIST_DIR}/Odpovedi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Vzor.h
  ${CMAKE_CURRENT_LIST_DIR}/Vzor.cpp)
target_include_directories(common_text PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(common_text PUBLIC toolkit_core rtl)
wb_warnings(common_text)
