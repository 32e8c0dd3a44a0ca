# bench_link: one exchange of the real link window with mcu-sim over a
# pseudo-terminal, against the line's physical time and one TPrijate tick.
find_package(benchmark QUIET)
if(benchmark_FOUND AND TARGET mculink_unit AND TARGET toolkit_testing AND TARGET mcu-sim
   AND TARGET firmware_test_support)
  add_executable(bench_link ${CMAKE_CURRENT_LIST_DIR}/bench_link.cpp)
  wb_warnings(bench_link)
  target_link_libraries(bench_link PRIVATE mculink_unit toolkit_testing firmware_test_support
                        benchmark::benchmark)
  target_compile_definitions(bench_link PRIVATE WB_MCU_SIM="$<TARGET_FILE:mcu-sim>")
  add_dependencies(bench_link mcu-sim)
endif()
