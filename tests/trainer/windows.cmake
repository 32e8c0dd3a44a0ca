# The weights listing and export (Qt-free), and the trainer's windows.
wb_gtest(NAME trainer_export_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vahy_test.cpp
  LIBS trainer_export)
# The export must compile as C with the system's C compiler; the program it
# makes has to run here, so not in a cross build.
if(NOT CMAKE_CROSSCOMPILING)
  target_compile_definitions(trainer_export_tests PRIVATE WB_C_COMPILER="${CMAKE_C_COMPILER}")
endif()

# The windows on the offscreen platform, worked with real clicks.
if(WB_WINDOWS AND TARGET trainer_windows AND TARGET toolkit_testing)
  wb_gtest(NAME trainer_window_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/okna_test.cpp ${CMAKE_CURRENT_LIST_DIR}/pravidlo_test.cpp
    LIBS trainer_windows toolkit_testing)
  target_compile_definitions(trainer_window_tests PRIVATE
    WB_DATA_DIR="${PROJECT_SOURCE_DIR}/data" WB_OCEKAVANE_PRAVIDLO=CelaCast)
  # nettrain-p's windows: the same units built with the proportional rule.
  wb_gtest(NAME trainer_window_p_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pravidlo_test.cpp
    LIBS trainer_windows_p toolkit_testing)
  target_compile_definitions(trainer_window_p_tests PRIVATE
    WB_DATA_DIR="${PROJECT_SOURCE_DIR}/data" WB_OCEKAVANE_PRAVIDLO=Umerne)
endif()
