# Records under every key kind and filter, in memory and through runs on
# disk, checked against a model of the key rules.
pmsi_fuzz(sortsol_records
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sortsol_records.cpp
  LIBS sortsol_entries sortsol_core)
