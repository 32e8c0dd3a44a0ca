# cmake -DVYSTUP=file.cpp -DSOUBORY="name=path|name=path..." -P Vloz.cmake
# Writes a C++ source holding each file's bytes under its name (the table
# k_souboryKnihovny), for a program that writes those files out again.
set(text "// Made by cmake/Vloz.cmake from the sources named below; do not edit.\n")
string(APPEND text "#include \"target/arduino.h\"\n\nconst SouborKnihovny k_souboryKnihovny[] = {\n")
string(REPLACE "|" ";" SOUBORY "${SOUBORY}")
foreach(par ${SOUBORY})
  string(FIND "${par}" "=" rovnitko)
  string(SUBSTRING "${par}" 0 ${rovnitko} jmeno)
  math(EXPR od "${rovnitko} + 1")
  string(SUBSTRING "${par}" ${od} -1 cesta)
  file(READ "${cesta}" obsah)
  string(FIND "${obsah}" ")WBSOUBOR\"" kolize)
  if(NOT kolize EQUAL -1)
    message(FATAL_ERROR "${cesta} holds the raw string's delimiter")
  endif()
  string(APPEND text "    {\"${jmeno}\", R\"WBSOUBOR(${obsah})WBSOUBOR\"},\n")
endforeach()
string(APPEND text "};\nconst int k_pocetSouboruKnihovny = static_cast<int>(sizeof k_souboryKnihovny / sizeof k_souboryKnihovny[0]);\n")
file(WRITE "${VYSTUP}.novy" "${text}")
# Only a real change touches the file, so nothing rebuilds for nothing.
file(COPY_FILE "${VYSTUP}.novy" "${VYSTUP}" ONLY_IF_DIFFERENT)
file(REMOVE "${VYSTUP}.novy")
