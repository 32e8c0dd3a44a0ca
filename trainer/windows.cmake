# The trainer's windows and programs, and the Qt-free weights listing and export.
add_library(trainer_export STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Vahy.h
  ${CMAKE_CURRENT_LIST_DIR}/Vahy.cpp)
target_include_directories(trainer_export PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(trainer_export PUBLIC network toolkit_core rtl)
wb_warnings(trainer_export)
