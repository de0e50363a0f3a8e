pmsi_fuzz(updater_headers SOURCES updater_headers.cpp LIBS updater_core PkgConfig::UPDATER_LIBZIP)
