# Big training sets in the real windows: load and editor figures (bench_files).
find_package(benchmark QUIET)
if(benchmark_FOUND AND TARGET trainer_windows AND TARGET toolkit_testing)
  add_executable(bench_files ${CMAKE_CURRENT_LIST_DIR}/bench_files.cpp)
  wb_warnings(bench_files)
  target_link_libraries(bench_files PRIVATE trainer_windows toolkit_testing test_support benchmark::benchmark)
endif()
