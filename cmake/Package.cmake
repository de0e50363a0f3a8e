# The Debian package, pmsi-ssr_<version>_amd64.deb (scripts/package builds it
# with the "package" preset). With PMSI_INSTALL_DEBIAN the install lays out:
#
#   /opt/pmsi-ssr/                 the program folder: programs, libraries and
#                                  tables, as `cmake --install` gives it without
#                                  the option, but without "wks": that folder is
#                                  read-only, each user works in a folder of
#                                  their own ($XDG_DATA_HOME/pmsi-ssr/wks)
#   /usr/bin/kestro, kestro-cli, tutelle
#                                  wrapper scripts that start the program in
#                                  /opt/pmsi-ssr by its path (packaging/wrapper.in
#                                  says why not links)
#   /usr/share/applications/pmsi-ssr-kestro.desktop, /usr/share/icons/hicolor/
#                                  kestro in the applications menu, its icon
#   /usr/share/doc/pmsi-ssr/       copyright, changelog.gz, the user guide
#   /usr/share/man/man1/           the manual pages of every program of ours
#   /usr/share/bash-completion/completions/kestro-cli
#
# The authority's public key is the administrator's to put, in
# /etc/pmsi-ssr/pub.key (kestro/core reads it there in this build): nothing
# of theirs is left in /opt/pmsi-ssr, which a purge removes whole.
#
# Without the option the install is the program folder alone, as always.
#
# What lintian says of the package, and why it stays (scripts/test-package
# runs lintian and fails on any error):
# - dir-or-file-in-opt (error, overridden in packaging/lintian-overrides): the
#   programs find their tables, their libraries and one another in the folder
#   they are started from, and that folder must hold all of them; the FHS
#   gives /opt/<package> to such self-contained add-on programs. The package
#   is built for the hospitals' machines, not for the Debian archive, whose
#   policy keeps /opt for the local administrator.
# - spelling-error-in-binary, typo-in-manual-page (info, overridden): the
#   programs' messages and helps are French, which lintian reads as English
#   words, cut at the accented letters ("présence" gives "sence").
# - no-manual-page (warning) for /usr/bin/kestro, kestro-cli and tutelle
#   when the build lists no manual pages in PMSI_MAN_PAGES (help2man missing).
# - spare-manual-page (info, overridden): the pages of the programs that are
#   not on the PATH (rhsgen, chaingen, tabc, Setup, rundll); an administrator
#   runs them by their path in /opt/pmsi-ssr, and "man Setup" still tells how.
# - hardening-no-fortify-functions (info) for libcrclavix.so and
#   libebcrypt.so: built with _FORTIFY_SOURCE like the rest (the "package"
#   preset takes Debian's hardening flags), but none of their calls has a size
#   the compiler can check, so nothing is there to fortify.
# - binary-has-unneeded-section .comment (info): the compiler's version
#   string, which the C start files bring in too; CPack's strip keeps it.
if(NOT PMSI_INSTALL_DEBIAN)
  return()
endif()

set(pmsi_package pmsi-ssr)
set(pmsi_packaging ${CMAKE_SOURCE_DIR}/packaging)

# The wrappers on the PATH.
set(pmsi_on_path kestro kestro-cli tutelle)
foreach(PMSI_WRAPPED_PROGRAM IN LISTS pmsi_on_path)
  configure_file(${pmsi_packaging}/wrapper.in
    ${CMAKE_BINARY_DIR}/packaging/bin/${PMSI_WRAPPED_PROGRAM} @ONLY)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/bin/${PMSI_WRAPPED_PROGRAM}
    DESTINATION usr/bin)
endforeach()

# kestro in the menu.
install(FILES ${pmsi_packaging}/pmsi-ssr-kestro.desktop DESTINATION usr/share/applications)
install(FILES ${pmsi_packaging}/pmsi-ssr-kestro.svg
  DESTINATION usr/share/icons/hicolor/scalable/apps)
foreach(size IN ITEMS 48 256)
  install(FILES ${pmsi_packaging}/pmsi-ssr-kestro-${size}.png
    DESTINATION usr/share/icons/hicolor/${size}x${size}/apps RENAME pmsi-ssr-kestro.png)
endforeach()

# The documentation. The package version is the project's (a native
# package): its changelog must name it, so that a new version comes with its
# entry. Lintian wants a native package's changelog as changelog.gz,
# compressed at the highest level and without a time stamp.
set(pmsi_doc usr/share/doc/${pmsi_package})
file(STRINGS ${pmsi_packaging}/changelog pmsi_changelog_head LIMIT_COUNT 1)
if(NOT pmsi_changelog_head MATCHES "^${pmsi_package} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version "
    "${PROJECT_VERSION}: \"${pmsi_changelog_head}\"")
endif()
set(pmsi_changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${pmsi_changelog_gz}
  COMMAND gzip -9nc ${pmsi_packaging}/changelog > ${pmsi_changelog_gz}
  DEPENDS ${pmsi_packaging}/changelog
  COMMENT "gzip changelog")
add_custom_target(package_changelog ALL DEPENDS ${pmsi_changelog_gz})
install(FILES ${pmsi_packaging}/copyright ${pmsi_changelog_gz} DESTINATION ${pmsi_doc})
if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/docs/guide)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/guide/ DESTINATION ${pmsi_doc}/guide)
endif()

# The manual pages of every program of the package, made from their --help
# where the build lists them (<program>.1.gz). Those not on the PATH are run
# by their path in /opt/pmsi-ssr (Setup --silencieux, rundll, the maintainers'
# tools), which their pages say.
get_property(pmsi_man_pages GLOBAL PROPERTY PMSI_MAN_PAGES)
list(APPEND pmsi_man_pages ${PMSI_MAN_PAGES})
list(REMOVE_DUPLICATES pmsi_man_pages)
install(FILES ${pmsi_man_pages} DESTINATION usr/share/man/man1)

# tabc, the maintainers' table compiler, ships with the tables it compiles
# (the program folder of a build of one's own does not hold it).
install(TARGETS tabc RUNTIME DESTINATION ${PMSI_INSTALL_PROGRAM_DIR})

set(pmsi_completion ${CMAKE_SOURCE_DIR}/kestro/cli/kestro-cli.bash-completion)
if(EXISTS ${pmsi_completion})
  install(FILES ${pmsi_completion}
    DESTINATION usr/share/bash-completion/completions RENAME kestro-cli)
endif()

install(FILES ${pmsi_packaging}/lintian-overrides
  DESTINATION usr/share/lintian/overrides RENAME ${pmsi_package})

# CPack: one .deb, laid out from the root as above.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${pmsi_package})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "PMSI SSR <pmsi-ssr@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The programs' own libraries are not linked: the programs load them from
# their folder at run time. dpkg-shlibdeps gives the system libraries that
# the programs and those libraries are linked with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What a French desktop user expects besides: Qt's own French texts (the file
# dialogs, the standard buttons), xdg-open as the viewer of the reports and
# the guide, the shell's completion of kestro-cli. Recommended rather than
# required: apt installs them by default, and the programs run without them
# (Qt's dialogs partly English, no viewer for the reports, no completion),
# which leaves an administrator free to install kestro-cli alone on a server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils, bash-completion")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "grouping and chaining of the PMSI SSR weekly summaries")
set(CPACK_PACKAGE_DESCRIPTION [=[
Groupage, chaînage et export des résumés hebdomadaires standardisés (RHS)
des établissements de soins de suite et de réadaptation (PMSI SSR) :
kestro, le programme de l'utilisateur, trie et groupe les RHS (verdan),
les chaîne aux clés anonymes (etape1, etape2) et exporte les résultats,
chiffrés, pour la tutelle ; kestro-cli fait de même en ligne de commande ;
tutelle ouvre et vérifie un export.

Grouping, chaining with the anonymous patient keys and encrypted export of
the weekly rehabilitation summaries (RHS) that French hospitals report under
the PMSI SSR scheme, with the desktop front end kestro, its batch
counterpart kestro-cli and the authority's tool tutelle.
]=])

include(CPack)
