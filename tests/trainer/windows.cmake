# The weights listing and export (Qt-free), and the trainer's windows.
wb_gtest(NAME trainer_export_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vahy_test.cpp
  LIBS trainer_export)
# The export must compile as C with the system's C compiler.
target_compile_definitions(trainer_export_tests PRIVATE WB_C_COMPILER="${CMAKE_C_COMPILER}")
