pmsi_fuzz(updater_settings SOURCES updater_settings.cpp LIBS updater_core)
