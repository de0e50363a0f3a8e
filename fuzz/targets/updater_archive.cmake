pmsi_fuzz(updater_archive SOURCES updater_archive.cpp LIBS updater_core PkgConfig::UPDATER_LIBZIP)
