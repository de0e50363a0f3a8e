pmsi_fuzz(verdan_run SOURCES verdan_run.cpp LIBS grouper_lib)
add_dependencies(fuzz_verdan_run demo_tables)
