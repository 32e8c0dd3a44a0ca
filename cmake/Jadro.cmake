# The firmware core's build, for every folder that builds one (firmware/,
# sim/, tests/): the export it is made from, the compilers and flags, and
# wb_jadro. Included by the top CMakeLists.txt before any folder, so that
# nothing here depends on the order of the folders.

set(WB_KOEFICIENTY "${PROJECT_SOURCE_DIR}/data/Koeficienty.txt" CACHE FILEPATH
    "The export that mcu-sim and the firmware tests are built from")

if(NOT EXISTS "${WB_KOEFICIENTY}")
  message(FATAL_ERROR "WB_KOEFICIENTY: the export ${WB_KOEFICIENTY} does not exist")
endif()

# The ATmega328P's tools (avr-gcc, avr-libc).
if(WB_AVR)
  find_program(WB_AVR_GCC avr-gcc REQUIRED)
  find_program(WB_AVR_OBJCOPY avr-objcopy REQUIRED)
  find_program(WB_AVR_SIZE avr-size REQUIRED)
endif()

# The Cortex-M3's tools (arm-none-eabi-gcc, newlib).
if(WB_ARM)
  find_program(WB_ARM_GCC arm-none-eabi-gcc REQUIRED)
  find_program(WB_ARM_OBJCOPY arm-none-eabi-objcopy REQUIRED)
  find_program(WB_ARM_SIZE arm-none-eabi-size REQUIRED)
endif()

# The trainer's sums round to float once per neuron; a fused multiply-add
# would round once less and change the last bits.
set(WB_FIRMWARE_FLAGS -ffp-contract=off -pedantic)
# An export ends without a line break (the trainer writes it so), which
# clang's pedantic C99 warns about where the core includes it.
if(CMAKE_C_COMPILER_ID MATCHES "Clang")
  list(APPEND WB_FIRMWARE_FLAGS -Wno-newline-eof)
endif()

# The avr-gcc flags of every AVR build of the core (tests compile with them too).
# No -mcall-prologues: with LTO the shared register save and restore costs
# more flash than it saves (44 B in every profile) and cycles besides.
set(WB_AVR_PRIZNAKY -mmcu=atmega328p -DF_CPU=16000000UL -std=c99 -Os -Wall -Wextra -Werror -pedantic
    -ffunction-sections -fdata-sections -Wl,--gc-sections -mrelax -mstrict-X -flto
    -fno-move-loop-invariants)

# The arm-none-eabi-gcc flags of the Cortex-M3 firmware: our own start-up
# and linker script, newlib's headers, libgcc's soft float.
set(WB_ARM_PRIZNAKY -mcpu=cortex-m3 -mthumb -std=c99 -Os -Wall -Wextra -Werror -pedantic -ffp-contract=off
    -ffunction-sections -fdata-sections -Wl,--gc-sections -nostartfiles --specs=nano.specs
    -T ${PROJECT_SOURCE_DIR}/firmware/arm/lm3s6965.ld)

# What the core is compiled from: rozpoznavac.c and the profiles' arithmetic
# it includes (the AVR and ARM commands depend on each).
set(WB_JADRO_ZDROJE ${PROJECT_SOURCE_DIR}/firmware/rozpoznavac.c ${PROJECT_SOURCE_DIR}/firmware/rozpoznavac.h
    ${PROJECT_SOURCE_DIR}/firmware/profil_float.inc ${PROJECT_SOURCE_DIR}/firmware/profil_int8.inc
    ${PROJECT_SOURCE_DIR}/firmware/profil_int16.inc)

# wb_jadro(TARGET PROFIL float|avr|int8|int16|export KOEFICIENTY file
#          HOST STATIC|OBJECT|EXECUTABLE [SOURCES main.c...] [DEFINES ...]
#        | AVR folder [ALL] [BAUD rate] | AVR_OBJECT file.o | ARM folder [ALL])
# The one way the core is built: from an export's profile header (made by
# cli-profil; PROFIL export takes the export itself), for the host as a
# library or a program around it, for the ATmega328P as folder/
# rozpoznavac.elf and .hex with atmega328p.c (the custom target TARGET), as
# one AVR object that only has to compile, or for the Cortex-M3 (LM3S6965)
# as folder/rozpoznavac.elf and .bin with cortex_m3.c.
function(wb_jadro cil)
  cmake_parse_arguments(J "ALL" "PROFIL;KOEFICIENTY;HOST;AVR;AVR_OBJECT;ARM;BAUD" "SOURCES;DEFINES" ${ARGN})
  set(jadro ${PROJECT_SOURCE_DIR}/firmware/rozpoznavac.c)
  if(J_PROFIL STREQUAL "export")
    set(hlavicka ${J_KOEFICIENTY})
  elseif(J_AVR)
    set(hlavicka ${J_AVR}/koeficienty_${J_PROFIL}.h)
  elseif(J_ARM)
    set(hlavicka ${J_ARM}/koeficienty_${J_PROFIL}.h)
  else()
    set(hlavicka ${CMAKE_CURRENT_BINARY_DIR}/jadro/${cil}/koeficienty_${J_PROFIL}.h)
  endif()
  if(NOT J_PROFIL STREQUAL "export")
    get_filename_component(slozka ${hlavicka} DIRECTORY)
    add_custom_command(OUTPUT ${hlavicka}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${slozka}
      COMMAND cli-profil ${J_PROFIL} ${J_KOEFICIENTY} ${hlavicka}
      DEPENDS cli-profil ${J_KOEFICIENTY}
      COMMENT "Profile ${J_PROFIL} of ${J_KOEFICIENTY}"
      VERBATIM)
  endif()

  if(J_HOST)
    if(J_HOST STREQUAL "EXECUTABLE")
      add_executable(${cil} ${jadro} ${J_SOURCES} ${hlavicka})
    else()
      add_library(${cil} ${J_HOST} ${jadro} ${J_SOURCES} ${hlavicka})
      wb_headers(${cil} PUBLIC ${PROJECT_SOURCE_DIR}/firmware/rozpoznavac.h
                 ${PROJECT_SOURCE_DIR}/firmware/rozpoznavac_vnitrek.h)
    endif()
    wb_warnings(${cil})
    target_compile_options(${cil} PRIVATE ${WB_FIRMWARE_FLAGS})
    target_compile_definitions(${cil} PRIVATE KOEFICIENTY="${hlavicka}" ${J_DEFINES})
    # The firmware's sources include each other by bare name.
    target_include_directories(${cil} PRIVATE ${PROJECT_SOURCE_DIR}/firmware)
    set_target_properties(${cil} PROPERTIES C_EXTENSIONS OFF)
    return()
  endif()

  set(zavisi ${hlavicka} ${WB_JADRO_ZDROJE})
  set(vse "")
  if(J_ALL)
    set(vse ALL)
  endif()
  if(J_ARM)
    set(hlavni ${PROJECT_SOURCE_DIR}/firmware/cortex_m3.c)
    add_custom_command(OUTPUT ${J_ARM}/rozpoznavac.elf ${J_ARM}/rozpoznavac.bin
      COMMAND ${CMAKE_COMMAND} -E make_directory ${J_ARM}
      COMMAND ${WB_ARM_GCC} ${WB_ARM_PRIZNAKY} "-DKOEFICIENTY=\"${hlavicka}\""
              -I${PROJECT_SOURCE_DIR}/firmware ${hlavni} ${jadro} -o ${J_ARM}/rozpoznavac.elf
      COMMAND ${WB_ARM_OBJCOPY} -O binary ${J_ARM}/rozpoznavac.elf ${J_ARM}/rozpoznavac.bin
      DEPENDS ${zavisi} ${hlavni} ${PROJECT_SOURCE_DIR}/firmware/arm/lm3s6965.ld
      COMMENT "Cortex-M3 firmware, profile ${J_PROFIL}: ${J_ARM}/rozpoznavac.elf"
      VERBATIM)
    add_custom_target(${cil} ${vse} DEPENDS ${J_ARM}/rozpoznavac.elf ${J_ARM}/rozpoznavac.bin)
    return()
  endif()
  if(J_AVR_OBJECT)
    get_filename_component(slozka ${J_AVR_OBJECT} DIRECTORY)
    add_custom_command(OUTPUT ${J_AVR_OBJECT}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${slozka}
      COMMAND ${WB_AVR_GCC} ${WB_AVR_PRIZNAKY} "-DKOEFICIENTY=\"${hlavicka}\"" -I${PROJECT_SOURCE_DIR}/firmware
              -c ${jadro} -o ${J_AVR_OBJECT}
      DEPENDS ${zavisi}
      COMMENT "The core for the AVR from ${hlavicka}"
      VERBATIM)
    return()
  endif()
  set(hlavni ${PROJECT_SOURCE_DIR}/firmware/atmega328p.c)
  set(rychlost "")
  set(zavisiRychlost "")
  if(J_BAUD)
    set(rychlost -DBAUD=${J_BAUD}UL)
    # Rewritten only when the rate changes, so a new rate rebuilds the firmware.
    file(CONFIGURE OUTPUT ${J_AVR}/baud.txt CONTENT "${J_BAUD}\n")
    set(zavisiRychlost ${J_AVR}/baud.txt)
  endif()
  add_custom_command(OUTPUT ${J_AVR}/rozpoznavac.elf ${J_AVR}/rozpoznavac.hex
    COMMAND ${CMAKE_COMMAND} -E make_directory ${J_AVR}
    COMMAND ${WB_AVR_GCC} ${WB_AVR_PRIZNAKY} ${rychlost} "-DKOEFICIENTY=\"${hlavicka}\""
            -I${PROJECT_SOURCE_DIR}/firmware ${hlavni} ${jadro} -o ${J_AVR}/rozpoznavac.elf
    COMMAND ${WB_AVR_OBJCOPY} -O ihex -R .eeprom ${J_AVR}/rozpoznavac.elf ${J_AVR}/rozpoznavac.hex
    DEPENDS ${zavisi} ${hlavni} ${zavisiRychlost}
    COMMENT "AVR firmware, profile ${J_PROFIL}: ${J_AVR}/rozpoznavac.elf"
    VERBATIM)
  add_custom_target(${cil} ${vse} DEPENDS ${J_AVR}/rozpoznavac.elf ${J_AVR}/rozpoznavac.hex)
endfunction()
