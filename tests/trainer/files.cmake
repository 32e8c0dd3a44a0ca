# The training-set file "Vzory.txt" and bad input.
wb_gtest(NAME trainer_files_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp
          ${PROJECT_SOURCE_DIR}/tests/platform/AllocCounter.cpp
  LIBS trainer_files common_text)
target_compile_definitions(trainer_files_tests PRIVATE WB_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
