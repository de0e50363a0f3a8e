# Manual pages, section 1, made by help2man from each program's --help and
# --version: ${CMAKE_BINARY_DIR}/man/<program>.1.gz. The target man_pages
# builds them (with "all" when PMSI_INSTALL_DEBIAN is ON); the global property
# and variable PMSI_MAN_PAGES list them for whoever installs them. Not made
# for Windows or a cross build, whose programs do not run here.
set(PMSI_MAN_PAGES "")
set_property(GLOBAL PROPERTY PMSI_MAN_PAGES "")
if(WIN32 OR CMAKE_CROSSCOMPILING)
  return()
endif()
find_program(PMSI_HELP2MAN help2man)
find_program(PMSI_GZIP gzip)
if(NOT PMSI_HELP2MAN OR NOT PMSI_GZIP)
  message(STATUS "help2man or gzip not found: no manual pages")
  return()
endif()

# The helps are French in UTF-8: help2man reads them in the French locale
# when the system has it, else in C.UTF-8 (its own headings then in English).
execute_process(COMMAND locale -a OUTPUT_VARIABLE pmsi_locales ERROR_QUIET)
string(TOLOWER "${pmsi_locales}" pmsi_locales)
# help2man takes an included section for the page's NAME only under the
# heading it writes in that locale ("NOM" in French): under another heading
# the page would carry its default "Page de manuel de <program> <version>"
# as its name, the one line whatis and apropos read, and the description in
# a second section at the end.
if(pmsi_locales MATCHES "fr_fr\\.utf-?8")
  set(pmsi_man_locale fr_FR.UTF-8)
  set(pmsi_man_or ou)
  set(pmsi_man_name_heading NOM)
else()
  set(pmsi_man_locale C.UTF-8)
  set(pmsi_man_or or)
  set(pmsi_man_name_heading NAME)
endif()

# program, target, the one line of the NAME section (what whatis and apropos
# show and search: the words a user looks for, such as "groupage").
set(pmsi_man_list
  "kestro-cli|kestro_cli|traitement des RHS d'un semestre sans fenêtre : groupage, chaînage, export"
  "kestro|kestro|fenêtre de lancement du groupage et du chaînage des RHS"
  "tutelle|tutelle|outil de la tutelle : clefs de chiffrement et ouverture des envois"
  "rhsgen|rhsgen|génère des fichiers de RHS d'essai pour le groupage"
  "chaingen|chaingen|génère des fichiers ANO-HOSP et HOSP-PMSI d'essai pour le chaînage"
  "tabc|tabc|compile et relit les tables de la classification du groupage"
  "Setup|Setup|installe une mise à jour des programmes de groupage PMSI SSR"
  "rundll|rundll|exécute le point d'entrée d'une bibliothèque")

set(pmsi_man_dir ${CMAKE_BINARY_DIR}/man)
foreach(entry IN LISTS pmsi_man_list)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 program)
  list(GET fields 1 target)
  list(GET fields 2 description)
  if(NOT TARGET ${target})
    continue()
  endif()
  # help2man finds the synopsis after "Usage:" and "or:", written in French
  # as "Usage :" and "ou :"; a small script runs the program and adjusts them.
  set(source ${pmsi_man_dir}/help/${program})
  file(GENERATE OUTPUT ${source}
    CONTENT "#!/bin/sh\nQT_QPA_PLATFORM=offscreen \"$<TARGET_FILE:${target}>\" \"$@\" | sed -e 's/^Usage :/Usage:/' -e 's/^\\( *\\)ou : /\\1${pmsi_man_or}: /'\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  # The NAME line goes in an included section: help2man would read a --name
  # in UTF-8 as Latin-1.
  set(name_section ${pmsi_man_dir}/help/${program}.h2m)
  file(WRITE ${name_section}.in "[${pmsi_man_name_heading}]\n${program} \\- ${description}\n")
  configure_file(${name_section}.in ${name_section} COPYONLY)
  set(page ${pmsi_man_dir}/${program}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${PMSI_HELP2MAN} --no-info --section=1 --locale=${pmsi_man_locale}
            --include=${name_section} --output=${page} ${source}
    COMMAND ${PMSI_GZIP} -9nf ${page}
    DEPENDS ${target} ${source} ${name_section}
    COMMENT "Manual page ${program}.1"
    VERBATIM)
  list(APPEND PMSI_MAN_PAGES ${page}.gz)
endforeach()

if(PMSI_INSTALL_DEBIAN)
  add_custom_target(man_pages ALL DEPENDS ${PMSI_MAN_PAGES})
else()
  add_custom_target(man_pages DEPENDS ${PMSI_MAN_PAGES})
endif()
set_property(GLOBAL PROPERTY PMSI_MAN_PAGES ${PMSI_MAN_PAGES})
