pmsi_fuzz(tutelle_open SOURCES tutelle_open.cpp
  LIBS tutelle_core pmsi_formats zipper ebcrypt_core crclavix_core pmsi_common)
