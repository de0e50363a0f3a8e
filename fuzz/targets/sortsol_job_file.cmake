# Sort job files through the library's C entries.
pmsi_fuzz(sortsol_job_file
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sortsol_job_file.cpp
  LIBS sortsol_entries sortsol_core)
