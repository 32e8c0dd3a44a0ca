# Reading an export back into a network (nettrain-cli eval, and whoever else
# needs an exported network). Qt-free.
add_library(trainer_import STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CteniVah.h
  ${CMAKE_CURRENT_LIST_DIR}/CteniVah.cpp)
target_include_directories(trainer_import PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(trainer_import PUBLIC network rtl)
wb_warnings(trainer_import)
