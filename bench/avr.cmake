# bench_avr: the AVR firmware of each profile on the simulated chip: cycles
# per answer, flash and RAM, answers against the trainer (WB_AVR).
find_package(benchmark QUIET)
if(benchmark_FOUND AND TARGET avr_cip AND TARGET firmware_test_avr_avr AND TARGET firmware_core_float_only)
  add_executable(bench_avr ${CMAKE_CURRENT_LIST_DIR}/bench_avr.cpp)
  wb_warnings(bench_avr)
  target_link_libraries(bench_avr PRIVATE avr_cip firmware_profily firmware_test_support firmware_core_float_only
                        benchmark::benchmark)
  target_compile_definitions(bench_avr PRIVATE
    WB_AVR_ELF_AVR="${PROJECT_BINARY_DIR}/tests/firmware/avr/avr/rozpoznavac.elf"
    WB_AVR_ELF_INT8="${PROJECT_BINARY_DIR}/tests/firmware/avr/int8/rozpoznavac.elf")
  add_dependencies(bench_avr firmware_test_avr_avr firmware_test_avr_int8)
endif()

# bench_overeni: nettrain-cli verify with the firmware on mcu-avr in real time.
if(benchmark_FOUND AND TARGET nettrain-cli AND TARGET firmware_test_avr_avr)
  add_executable(bench_overeni ${CMAKE_CURRENT_LIST_DIR}/bench_overeni.cpp)
  wb_warnings(bench_overeni)
  target_link_libraries(bench_overeni PRIVATE firmware_test_support benchmark::benchmark)
  target_compile_definitions(bench_overeni PRIVATE WB_MCU_AVR="$<TARGET_FILE:mcu-avr>"
    WB_NETTRAIN_CLI="$<TARGET_FILE:nettrain-cli>"
    WB_AVR_ELF_AVR="${PROJECT_BINARY_DIR}/tests/firmware/avr/avr/rozpoznavac.elf"
    WB_AVR_ELF_INT8="${PROJECT_BINARY_DIR}/tests/firmware/avr/int8/rozpoznavac.elf")
  add_dependencies(bench_overeni mcu-avr nettrain-cli firmware_test_avr_avr firmware_test_avr_int8)
endif()
