# The program directory: every program, library and table file in one folder,
# with its working directory "wks", as the system expects. The build lays it out
# for the tests and the demo; `cmake --install` produces the same layout.
set(PMSI_PROGRAM_DIR ${CMAKE_BINARY_DIR}/prog CACHE INTERNAL "")
file(MAKE_DIRECTORY ${PMSI_PROGRAM_DIR}/wks)
# Where the install puts that folder: the prefix itself, or the Debian
# package's folder under /opt, whose users each work in a folder of their own
# (cmake/Package.cmake lays out the rest of the package).
if(PMSI_INSTALL_DEBIAN)
  set(PMSI_INSTALL_PROGRAM_DIR opt/pmsi-ssr)
else()
  set(PMSI_INSTALL_PROGRAM_DIR .)
  install(DIRECTORY DESTINATION wks)
endif()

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
  install(TARGETS ${target}
    RUNTIME DESTINATION ${PMSI_INSTALL_PROGRAM_DIR} LIBRARY DESTINATION ${PMSI_INSTALL_PROGRAM_DIR})
  set_property(GLOBAL APPEND PROPERTY PMSI_PROGRAMS ${target})
endfunction()

# pmsi_data_file(path): a data file copied into the program directory.
function(pmsi_data_file path)
  get_filename_component(name ${path} NAME)
  configure_file(${path} ${PMSI_PROGRAM_DIR}/${name} COPYONLY)
  install(FILES ${path} DESTINATION ${PMSI_INSTALL_PROGRAM_DIR})
endfunction()
