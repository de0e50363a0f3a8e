# The Bilan's readers of a launch's files in the working folder, and the
# forms written from what they read.
pmsi_fuzz(bilan_readers SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bilan_readers.cpp LIBS frontend_core)
