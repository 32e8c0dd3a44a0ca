# Tests of the training driver and the trainer's report.
wb_gtest(NAME network_driver_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/trenink_test.cpp
  LIBS network_driver)
target_compile_definitions(network_driver_tests PRIVATE WB_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
