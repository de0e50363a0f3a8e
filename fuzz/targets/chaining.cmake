# etape1 and etape2 on fuzzed inputs, with the checksum library loaded.
pmsi_fuzz(chaining SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/chaining.cpp LIBS chaining_lib ${CMAKE_DL_LIBS})
add_dependencies(fuzz_chaining crclavix)
