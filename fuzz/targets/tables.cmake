pmsi_fuzz(tables SOURCES tables.cpp LIBS grouper_lib)
add_dependencies(fuzz_tables demo_tables)
