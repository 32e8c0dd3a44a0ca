# The training driver and the trainer's recognition report.
add_library(network_driver STATIC
  ${CMAKE_CURRENT_LIST_DIR}/trenink.h
  ${CMAKE_CURRENT_LIST_DIR}/trenink.cpp)
target_include_directories(network_driver PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(network_driver PUBLIC network common_text toolkit_core rtl)
wb_warnings(network_driver)
