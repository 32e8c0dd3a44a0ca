# The engine against FANN (bench_engine) and the instruction-count driver
# (bench_engine_count, see engine_instructions.sh).
add_executable(bench_engine_count ${CMAKE_CURRENT_LIST_DIR}/bench_engine_count.cpp)
wb_warnings(bench_engine_count)
target_link_libraries(bench_engine_count PRIVATE network)
target_compile_definitions(bench_engine_count PRIVATE WB_DATA_DIR="${PROJECT_SOURCE_DIR}/data")

find_package(benchmark QUIET)
find_path(WB_FLOATFANN_INCLUDE floatfann.h)
find_library(WB_FLOATFANN_LIB floatfann)
if(benchmark_FOUND AND WB_FLOATFANN_INCLUDE AND WB_FLOATFANN_LIB)
  add_executable(bench_engine ${CMAKE_CURRENT_LIST_DIR}/bench_engine.cpp)
  wb_warnings(bench_engine)
  target_include_directories(bench_engine SYSTEM PRIVATE ${WB_FLOATFANN_INCLUDE})
  target_link_libraries(bench_engine PRIVATE network benchmark::benchmark ${WB_FLOATFANN_LIB} m)
  target_compile_definitions(bench_engine PRIVATE WB_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
else()
  message(STATUS "bench_engine not built: needs Google Benchmark and FANN (libbenchmark-dev, libfann-dev)")
endif()
