pmsi_fuzz(ebcrypt_decrypt SOURCES ebcrypt_decrypt.cpp
  LIBS ebcrypt_core tutelle_core pmsi_formats crclavix_core pmsi_common)
