# The trainer's windows and programs, and the Qt-free weights listing and export.
add_library(trainer_export STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Vahy.h
  ${CMAKE_CURRENT_LIST_DIR}/Vahy.cpp)
target_include_directories(trainer_export PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(trainer_export PUBLIC network toolkit_core rtl)
wb_warnings(trainer_export)

# The windows need the toolkit over Qt and the cell grid.
if(WB_WINDOWS AND TARGET toolkit AND TARGET common_grid)
  set(wb_trainer_units
    ${CMAKE_CURRENT_LIST_DIR}/Unit1.h ${CMAKE_CURRENT_LIST_DIR}/Unit1.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Unit2.h ${CMAKE_CURRENT_LIST_DIR}/Unit2.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Unit3.h ${CMAKE_CURRENT_LIST_DIR}/Unit3.cpp)
  # One library of the three windows per learning-rate rule: the programs and
  # the window tests use the same compiled units.
  foreach(rule whole proportional)
    if(rule STREQUAL "whole")
      set(lib trainer_windows)
    else()
      set(lib trainer_windows_p)
    endif()
    add_library(${lib} STATIC ${wb_trainer_units})
    target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${lib} PUBLIC toolkit common_grid network_driver trainer_export trainer_files)
    if(rule STREQUAL "proportional")
      target_compile_definitions(${lib} PRIVATE WB_PRAVIDLO_UMERNE)
    endif()
    wb_warnings(${lib})
  endforeach()

  add_executable(nettrain ${CMAKE_CURRENT_LIST_DIR}/nettrain.cpp)
  target_link_libraries(nettrain PRIVATE trainer_windows)
  wb_warnings(nettrain)
  add_executable(nettrain-p ${CMAKE_CURRENT_LIST_DIR}/nettrain.cpp)
  target_link_libraries(nettrain-p PRIVATE trainer_windows_p)
  wb_warnings(nettrain-p)
endif()
