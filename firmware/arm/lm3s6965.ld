/* The LM3S6965 (a Cortex-M3: 256 KB of flash at 0, 64 KB of SRAM at
 * 0x20000000), as qemu's lm3s6965evb board has it. The vector table comes
 * first in flash, where the core reads it at reset; .data is kept in flash
 * after the code and copied to SRAM by the reset handler. */
MEMORY
{
    FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 256K
    SRAM (rwx) : ORIGIN = 0x20000000, LENGTH = 64K
}

ENTRY(reset)

SECTIONS
{
    .text :
    {
        KEEP(*(.vektory))
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > FLASH

    /* What libgcc's unwinding tables would need; nothing here throws. */
    /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) }

    .data :
    {
        _data_zacatek = .;
        *(.data .data.*)
        . = ALIGN(4);
        _data_konec = .;
    } > SRAM AT > FLASH
    _data_v_flash = LOADADDR(.data);

    .bss (NOLOAD) :
    {
        _bss_zacatek = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        _bss_konec = .;
    } > SRAM

    /* The stack grows down from the end of SRAM. */
    _zasobnik = ORIGIN(SRAM) + LENGTH(SRAM);
}
