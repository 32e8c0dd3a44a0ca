# Tests of the network engine: every path against the plain one.
wb_gtest(NAME network_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/porovnani.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shoda_test.cpp
  LIBS network)
# The expected values state the arithmetic; a fused multiply-add would change it.
target_compile_options(network_tests PRIVATE -ffp-contract=off)
target_compile_definitions(network_tests PRIVATE WB_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
