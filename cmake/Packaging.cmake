# What `cmake --install` puts beside the program folder, and the Debian
# packages (`cpack -G DEB` in the build folder). The targets install
# themselves into lib/arkleto/ (the program folder); this adds the links in
# bin/, the manual pages, the shell completion, the systemd units and the
# Debian files. Included last, so every target and install() rule exists.
#
# Every install rule names the package it belongs to, by component:
#   cli        arkleto-cli: the command line, its units, pages and completion,
#              and what every program shares (settings, texts, the encoder)
#   desktop    arkleto: the desktop program and the viewer
#   simulator  arkleto-simulator: the printer simulator, off PATH

set(ARK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(ARK_PACKAGING_BUILD_DIR ${PROJECT_BINARY_DIR}/packaging)
set(ARK_INSTALL_PROGRAM_DIR lib/arkleto)

set(ARK_DEB_NAME_cli arkleto-cli)
set(ARK_DEB_NAME_desktop arkleto)
set(ARK_DEB_NAME_simulator arkleto-simulator)
set(ark_components cli simulator)
if(TARGET arkleto)
    list(INSERT ark_components 1 desktop)
endif()

find_program(ARK_GZIP gzip REQUIRED)

# Debian wants manual pages and changelogs compressed with gzip -9n (no name,
# no time stamp), so the same sources always give the same bytes.
function(ark_gzip_file source output)
    add_custom_command(OUTPUT ${output}.gz
        COMMAND ${ARK_GZIP} -9nkf ${output}
        DEPENDS ${output} ${source}
        VERBATIM)
endfunction()

# --- Programs reachable from bin/ --------------------------------------------
# Relative links, so that they hold for any prefix and inside a scratch root.
# The simulator stays off PATH: it is a test tool that serves passwords and
# files unencrypted.
set(ark_link_dir ${ARK_PACKAGING_BUILD_DIR}/bin)
file(REMOVE_RECURSE ${ark_link_dir})
file(MAKE_DIRECTORY ${ark_link_dir})
foreach(program arkleto-cli arkleto)
    if(NOT TARGET ${program})
        continue()
    endif()
    file(CREATE_LINK ../${ARK_INSTALL_PROGRAM_DIR}/${program} ${ark_link_dir}/${program} SYMBOLIC)
    set(component cli)
    if(program STREQUAL "arkleto")
        set(component desktop)
    endif()
    install(FILES ${ark_link_dir}/${program} DESTINATION bin COMPONENT ${component})
endforeach()

# The helpers the systemd units run; they sit beside arkleto-cli.
install(PROGRAMS ${ARK_PACKAGING_DIR}/systemd/arkleto-backup ${ARK_PACKAGING_DIR}/systemd/arkleto-sync
    DESTINATION ${ARK_INSTALL_PROGRAM_DIR} COMPONENT cli)

# --- Manual pages --------------------------------------------------------------
set(ark_man_programs_cli arkleto-cli)
set(ark_man_programs_desktop arkleto)
set(ark_man_programs_simulator arkmfp)
set(ark_man_pages)
foreach(component ${ark_components})
    foreach(program ${ark_man_programs_${component}})
        set(source ${ARK_PACKAGING_DIR}/man/${program}.1)
        set(page ${ARK_PACKAGING_BUILD_DIR}/man/${program}.1)
        configure_file(${source} ${page} @ONLY)
        ark_gzip_file(${source} ${page})
        list(APPEND ark_man_pages ${page}.gz)
        install(FILES ${page}.gz DESTINATION share/man/man1 COMPONENT ${component})
    endforeach()
endforeach()

# --- Debian documentation files --------------------------------------------------
# 1.0.0-2 is the first version of the three packages; 1.0.0-1 was one
# package named arkleto that held them all (see Replaces and Breaks below).
set(ARK_DEB_RELEASE 2)
set(ARK_DEB_SPLIT_VERSION 1.0.0-2)
set(ARK_DEB_VERSION ${PROJECT_VERSION}-${ARK_DEB_RELEASE})
set(ARK_PACKAGE_MAINTAINER "Arkleto maintainers <maintainers@users.noreply.c-seed-4f7e2d8b.example>"
    CACHE STRING "Maintainer field of the Debian package and its changelog")
set(ark_changelog ${ARK_PACKAGING_BUILD_DIR}/changelog.Debian)
configure_file(${ARK_PACKAGING_DIR}/debian/changelog.in ${ark_changelog} @ONLY)
ark_gzip_file(${ARK_PACKAGING_DIR}/debian/changelog.in ${ark_changelog})

add_custom_target(ark_packaging_files ALL DEPENDS ${ark_man_pages} ${ark_changelog}.gz)

# Each package carries its own copyright and changelog, as Debian requires.
foreach(component ${ark_components})
    install(FILES ${ARK_PACKAGING_DIR}/debian/copyright ${ark_changelog}.gz
        DESTINATION share/doc/${ARK_DEB_NAME_${component}} COMPONENT ${component})
endforeach()

install(FILES ${ARK_PACKAGING_DIR}/completion/arkleto-cli
    DESTINATION share/bash-completion/completions COMPONENT cli)
set(ark_examples share/doc/${ARK_DEB_NAME_cli}/examples)
install(FILES ${ARK_PACKAGING_DIR}/systemd/backup.conf.example
    DESTINATION ${ark_examples} RENAME backup.conf COMPONENT cli)
install(FILES ${ARK_PACKAGING_DIR}/systemd/printers.ini.example
    DESTINATION ${ark_examples} RENAME printers.ini COMPONENT cli)
install(FILES ${ARK_PACKAGING_DIR}/kubernetes/arkleto-backup-cronjob.yaml
    DESTINATION ${ark_examples} COMPONENT cli)
install(FILES ${ARK_PACKAGING_DIR}/systemd/sync.conf.example
    DESTINATION ${ark_examples} RENAME sync.conf COMPONENT cli)

# --- systemd units ---------------------------------------------------------------
# The units name the helper by its installed path, known only at install time
# (cpack installs with prefix /usr whatever the build's prefix is).
set(ark_unit_dir ${ARK_PACKAGING_BUILD_DIR}/systemd)
foreach(flavour system user)
    install(CODE "configure_file(\"${ARK_PACKAGING_DIR}/systemd/${flavour}/arkleto-backup@.service\"
        \"${ark_unit_dir}/${flavour}/arkleto-backup@.service\" @ONLY)" COMPONENT cli)
    install(FILES ${ark_unit_dir}/${flavour}/arkleto-backup@.service
        ${ARK_PACKAGING_DIR}/systemd/arkleto-backup@.timer
        DESTINATION lib/systemd/${flavour} COMPONENT cli)
endforeach()
# The folder sync is a user unit only: it writes into a user's folder.
install(CODE "configure_file(\"${ARK_PACKAGING_DIR}/systemd/user/arkleto-sync@.service\"
    \"${ark_unit_dir}/user/arkleto-sync@.service\" @ONLY)" COMPONENT cli)
install(FILES ${ark_unit_dir}/user/arkleto-sync@.service DESTINATION lib/systemd/user COMPONENT cli)
install(FILES ${ARK_PACKAGING_DIR}/systemd/arkleto.sysusers
    DESTINATION lib/sysusers.d RENAME arkleto.conf COMPONENT cli)

# --- The Debian packages ---------------------------------------------------------
# Debian keeps a site's edits of a configuration file across upgrades only
# for a conffile under /etc: in arkleto-cli the program settings file (where
# sites set their printers' passwords) moves there, and the program folder
# reaches it through a link. Done on the staged files, so that
# `cmake --install` keeps the plain program folder.
set(ark_deb_stage_script ${ARK_PACKAGING_BUILD_DIR}/deb-stage.cmake)
file(CONFIGURE OUTPUT ${ark_deb_stage_script} @ONLY CONTENT [=[
if(CPACK_GENERATOR STREQUAL "DEB")
    set(stage "${CPACK_TEMPORARY_DIRECTORY}/cli")
    set(ini "${stage}${CPACK_PACKAGING_INSTALL_PREFIX}/lib/arkleto/Arkleto.ini")
    if(NOT EXISTS "${ini}" OR IS_SYMLINK "${ini}")
        message(FATAL_ERROR "the staged program folder of arkleto-cli holds no Arkleto.ini")
    endif()
    file(MAKE_DIRECTORY "${stage}/etc/arkleto")
    file(RENAME "${ini}" "${stage}/etc/arkleto/Arkleto.ini")
    file(CREATE_LINK /etc/arkleto/Arkleto.ini "${ini}" SYMBOLIC)
    # Where the system service looks for its configurations.
    file(MAKE_DIRECTORY "${stage}/etc/arkleto/backup")

    # A package's lintian overrides mean nothing outside a package.
    set(desktop "${CPACK_TEMPORARY_DIRECTORY}/desktop")
    if(IS_DIRECTORY "${desktop}")
        set(overrides "${desktop}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides")
        file(MAKE_DIRECTORY "${overrides}")
        file(COPY_FILE "@ARK_PACKAGING_DIR@/debian/arkleto.lintian-overrides" "${overrides}/arkleto")
    endif()
endif()
]=])
set(CPACK_PRE_BUILD_SCRIPTS ${ark_deb_stage_script})

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${ark_components})
# An install rule that names no package would be left out of all of them.
get_cmake_property(ark_install_components COMPONENTS)
foreach(component ${ark_install_components})
    if(NOT component IN_LIST ark_components)
        message(FATAL_ERROR "install rules of component '${component}' belong to no Debian "
                            "package: give them COMPONENT cli, desktop or simulator")
    endif()
endforeach()
set(CPACK_PACKAGE_NAME arkleto)
set(CPACK_PACKAGE_VENDOR "Arkleto developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ARK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ARK_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SOURCE arkleto)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ARK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The desktop program links the libraries arkleto-cli brings (the encoder);
# dpkg-shlibdeps finds them here and leaves them to the Depends below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${ARK_PROGRAM_DIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# Both took over files of the single package of release 1.
set(ark_takes_over "arkleto (<< ${ARK_DEB_SPLIT_VERSION})")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME ${ARK_DEB_NAME_cli})
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_CLI_PACKAGE_REPLACES "${ark_takes_over}")
set(CPACK_DEBIAN_CLI_PACKAGE_BREAKS "${ark_takes_over}")
# ocr and sync --ocr need trained data for at least one language (more
# through tesseract-ocr-LANG).
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS "tesseract-ocr-eng")
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_EXTRA
    ${ARK_PACKAGING_DIR}/debian/conffiles
    ${ARK_PACKAGING_DIR}/debian/postinst
    ${ARK_PACKAGING_DIR}/debian/postrm)
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "document boxes of networked multifunction printers (command line)
Arkleto reaches the document boxes that networked multifunction printers
keep on their hard disks, over the printers' own dialect of FTP.

This package holds arkleto-cli, which lists boxes and documents, fetches
documents, backs up every box of a printer into a dated backup set and
restores, verifies and unpacks such sets, makes scans searchable (OCR), and
backs up every printer of an address book unattended: the systemd service
and timer arkleto-backup@ with status and metrics files, the user units
arkleto-sync@ that copy new scans into a folder, the manual page and the
bash completion. It needs no desktop libraries.")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME ${ARK_DEB_NAME_desktop})
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "${ARK_DEB_NAME_cli} (= ${ARK_DEB_VERSION})")
# Open hands files to the desktop through xdg-open.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "xdg-utils")
# The single package of 1.0.0-1 brought the simulator to try the program.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SUGGESTS "${ARK_DEB_NAME_simulator}")
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION
    "document boxes of networked multifunction printers (desktop program)
Arkleto browses the document boxes that networked multifunction printers
keep on their hard disks, over the printers' own dialect of FTP: it fetches,
views, renames, deletes and converts scanned TIFF, JPEG and PDF documents,
backs up every box of a printer into a dated backup set and restores such a
set.

This package holds the desktop program (Qt 6) and its viewer viewlet; the
command line comes with arkleto-cli.")

set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME ${ARK_DEB_NAME_simulator})
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_REPLACES "${ark_takes_over}")
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_BREAKS "${ark_takes_over}")
# It reads the printer settings of Arkleto.ini beside it when present.
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_SUGGESTS "${ARK_DEB_NAME_cli}")
set(CPACK_DEBIAN_SIMULATOR_DESCRIPTION
    "printer simulator for trying and testing Arkleto
arkmfp is an FTP server that behaves like the FTP service of a networked
multifunction printer with document boxes, in the printer's own dialect, over
a folder tree, with scenario files for faults and unusual replies.

It is a test tool that sends passwords and files unencrypted, and is
installed off PATH as /usr/lib/arkleto/arkmfp.")
include(CPack)
