# Sort job files through the library's C entries.
pmsi_fuzz(sortsol_spec
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sortsol_spec.cpp
  LIBS sortsol_entries sortsol_core)
