# bench_serial: bytes echoed through Tcomm_port against a plain poll/read/write loop.
find_package(benchmark REQUIRED)
add_executable(bench_serial ${CMAKE_CURRENT_SOURCE_DIR}/serial_echo.cpp)
target_link_libraries(bench_serial PRIVATE serial benchmark::benchmark)
wb_warnings(bench_serial)
