# The network engine: the record, initialisation, forward pass, learning step
# (the plain path everywhere, the vector paths on x86-64).
add_library(network STATIC
  ${CMAKE_CURRENT_LIST_DIR}/NeuronovaSit.h
  ${CMAKE_CURRENT_LIST_DIR}/sit_cesty.h
  ${CMAKE_CURRENT_LIST_DIR}/sit_jadro.inc
  ${CMAKE_CURRENT_LIST_DIR}/sit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sit_prosta.cpp)
wb_warnings(network)
# A fused multiply-add rounds once where the engine's arithmetic rounds twice.
target_compile_options(network PRIVATE -ffp-contract=off)
target_include_directories(network PUBLIC ${PROJECT_SOURCE_DIR})
