# The training-set file operations on "Vzory.txt".
add_library(trainer_files STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TrenovaciMnozina.h
  ${CMAKE_CURRENT_LIST_DIR}/TrenovaciMnozina.cpp)
target_include_directories(trainer_files PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(trainer_files PUBLIC toolkit_core)
wb_warnings(trainer_files)
