# Training in the real main window on the offscreen platform (bench_trainer).
find_package(benchmark QUIET)
if(benchmark_FOUND AND TARGET trainer_windows AND TARGET toolkit_testing)
  add_executable(bench_trainer ${CMAKE_CURRENT_LIST_DIR}/bench_trainer.cpp)
  wb_warnings(bench_trainer)
  target_link_libraries(bench_trainer PRIVATE trainer_windows toolkit_testing benchmark::benchmark)
  target_compile_definitions(bench_trainer PRIVATE WB_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
endif()
