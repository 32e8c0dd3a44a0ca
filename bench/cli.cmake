# nettrain-cli's training and scoring (bench_cli): one start against the
# engine alone, a start on every core against one start, eval's pictures/s.
find_package(benchmark QUIET)
if(benchmark_FOUND AND TARGET cli_jadro)
  add_executable(bench_cli ${CMAKE_CURRENT_LIST_DIR}/bench_cli.cpp)
  wb_warnings(bench_cli)
  target_link_libraries(bench_cli PRIVATE cli_jadro test_support benchmark::benchmark Threads::Threads)
  target_compile_definitions(bench_cli PRIVATE WB_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
endif()
