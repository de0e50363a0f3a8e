# The program directory: every program, library and table file in one folder,
# with its working directory "wks", as the system expects. The build lays it out
# for the tests and the demo; `cmake --install` produces the same layout.
set(PMSI_PROGRAM_DIR ${CMAKE_BINARY_DIR}/prog CACHE INTERNAL "")
file(MAKE_DIRECTORY ${PMSI_PROGRAM_DIR}/wks)
install(DIRECTORY DESTINATION wks)

# pmsi_program(target): an executable or shared library that ships in the
# program directory. The top CMakeLists gathers them into the target
# program_dir, which tests that run the programs depend on.
function(pmsi_program target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PMSI_PROGRAM_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${PMSI_PROGRAM_DIR})
  if(WIN32)
    # crclavix.dll, sortsol.dll: the names the callers load.
    set_target_properties(${target} PROPERTIES PREFIX "")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION . LIBRARY DESTINATION .)
  set_property(GLOBAL APPEND PROPERTY PMSI_PROGRAMS ${target})
endfunction()

# pmsi_data_file(path): a data file copied into the program directory.
function(pmsi_data_file path)
  get_filename_component(name ${path} NAME)
  configure_file(${path} ${PMSI_PROGRAM_DIR}/${name} COPYONLY)
  install(FILES ${path} DESTINATION .)
endfunction()
