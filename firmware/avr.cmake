# The ATmega328P firmware (avr-gcc, avr-libc) and mcu-avr (simavr), with
# WB_AVR on (run.sh turns it on after installing gcc-avr, avr-libc,
# binutils-avr, simavr and libsimavr-dev).
option(WB_AVR "Build the AVR firmware and mcu-avr (needs gcc-avr, avr-libc, binutils-avr, libsimavr-dev)" OFF)
if(NOT WB_AVR)
  message(STATUS "firmware: WB_AVR is off; no AVR firmware, no mcu-avr")
  return()
endif()

find_program(WB_AVR_GCC avr-gcc REQUIRED)
find_program(WB_AVR_OBJCOPY avr-objcopy REQUIRED)
find_program(WB_AVR_SIZE avr-size REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SIMAVR REQUIRED simavr)

# The export that ./run.sh firmware and ./run.sh link --avr build from.
set(WB_AVR_KOEFICIENTY "${WB_KOEFICIENTY}" CACHE FILEPATH
    "The export of the firmware targets firmware_avr_avr and firmware_avr_int8")

# wb_avr_firmware(TARGET profile export folder [ALL]): folder/rozpoznavac.elf
# and .hex from the export's profile header; prints avr-size.
set(WB_AVR_PRIZNAKY -mmcu=atmega328p -DF_CPU=16000000UL -std=c99 -Os -Wall -Wextra -Werror -pedantic
    -ffunction-sections -fdata-sections -Wl,--gc-sections -mrelax -mcall-prologues CACHE INTERNAL "avr-gcc flags")
function(wb_avr_firmware cil profil koeficienty slozka)
  set(priznaky ${WB_AVR_PRIZNAKY})
  set(hlavicka ${slozka}/koeficienty_${profil}.h)
  wb_profil_hlavicka(${profil} ${koeficienty} ${hlavicka})
  set(zdroje ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/atmega328p.c ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/rozpoznavac.c)
  add_custom_command(OUTPUT ${slozka}/rozpoznavac.elf ${slozka}/rozpoznavac.hex
    COMMAND ${WB_AVR_GCC} ${priznaky} "-DKOEFICIENTY=\"${hlavicka}\""
            -I${CMAKE_CURRENT_FUNCTION_LIST_DIR} ${zdroje} -o ${slozka}/rozpoznavac.elf
    COMMAND ${WB_AVR_OBJCOPY} -O ihex -R .eeprom ${slozka}/rozpoznavac.elf ${slozka}/rozpoznavac.hex
    DEPENDS ${hlavicka} ${zdroje} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/rozpoznavac.h
    COMMENT "AVR firmware, profile ${profil}: ${slozka}/rozpoznavac.elf"
    VERBATIM)
  set(vse "")
  if(ARGV4 STREQUAL "ALL")
    set(vse ALL)
  endif()
  add_custom_target(${cil} ${vse} DEPENDS ${slozka}/rozpoznavac.elf ${slozka}/rozpoznavac.hex)
endfunction()

foreach(profil avr int8)
  wb_avr_firmware(firmware_avr_${profil} ${profil} ${WB_AVR_KOEFICIENTY}
                  ${CMAKE_CURRENT_BINARY_DIR}/avr/${profil})
endforeach()

# The core compiles for the AVR from the float profile and from the plain
# export too; only their arrays, 5.6 KB in RAM, do not fit the chip's 2 KB.
set(kontroly "")
wb_profil_hlavicka(float ${WB_KOEFICIENTY} ${CMAKE_CURRENT_BINARY_DIR}/avr/kontrola/koeficienty_float.h)
foreach(k ${CMAKE_CURRENT_BINARY_DIR}/avr/kontrola/koeficienty_float.h ${WB_KOEFICIENTY})
  get_filename_component(jmeno ${k} NAME_WE)
  set(objekt ${CMAKE_CURRENT_BINARY_DIR}/avr/kontrola/${jmeno}.o)
  add_custom_command(OUTPUT ${objekt}
    COMMAND ${WB_AVR_GCC} ${WB_AVR_PRIZNAKY} "-DKOEFICIENTY=\"${k}\"" -I${CMAKE_CURRENT_SOURCE_DIR}
            -c ${CMAKE_CURRENT_SOURCE_DIR}/rozpoznavac.c -o ${objekt}
    DEPENDS ${k} ${CMAKE_CURRENT_SOURCE_DIR}/rozpoznavac.c ${CMAKE_CURRENT_SOURCE_DIR}/rozpoznavac.h
    COMMENT "The core for the AVR from ${jmeno}"
    VERBATIM)
  list(APPEND kontroly ${objekt})
endforeach()
add_custom_target(firmware_avr_kontrola ALL DEPENDS ${kontroly})

# The simulated chip: a small layer over simavr for mcu-avr, the tests and
# the benchmark. simavr's headers are not ours to warn about.
add_library(avr_cip STATIC ${CMAKE_CURRENT_SOURCE_DIR}/avr_cip.h ${CMAKE_CURRENT_SOURCE_DIR}/avr_cip.c)
wb_warnings(avr_cip)
set_target_properties(avr_cip PROPERTIES C_EXTENSIONS OFF)
target_include_directories(avr_cip SYSTEM PRIVATE ${SIMAVR_INCLUDE_DIRS})
target_include_directories(avr_cip PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_directories(avr_cip PUBLIC ${SIMAVR_LIBRARY_DIRS})
target_link_libraries(avr_cip PUBLIC simavr elf z)

add_executable(mcu-avr ${CMAKE_CURRENT_SOURCE_DIR}/mcu_avr.c)
wb_warnings(mcu-avr)
set_target_properties(mcu-avr PROPERTIES C_EXTENSIONS OFF)
target_link_libraries(mcu-avr PRIVATE avr_cip)
