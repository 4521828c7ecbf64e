# What `cmake --install` puts beside the program folder, and the Debian
# package (`cpack -G DEB` in the build folder). The targets install
# themselves into lib/arkleto/ (the program folder); this adds the links in
# bin/, the manual pages, the shell completion, the systemd units and the
# Debian files. Included last, so every target and install() rule exists.

set(ARK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(ARK_PACKAGING_BUILD_DIR ${PROJECT_BINARY_DIR}/packaging)
set(ARK_INSTALL_PROGRAM_DIR lib/arkleto)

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
set(ark_linked_programs arkleto-cli arkmfp)
if(TARGET arkleto)
    list(PREPEND ark_linked_programs arkleto)
endif()
set(ark_link_dir ${ARK_PACKAGING_BUILD_DIR}/bin)
file(REMOVE_RECURSE ${ark_link_dir})
file(MAKE_DIRECTORY ${ark_link_dir})
set(ark_links)
foreach(program ${ark_linked_programs})
    file(CREATE_LINK ../${ARK_INSTALL_PROGRAM_DIR}/${program} ${ark_link_dir}/${program} SYMBOLIC)
    list(APPEND ark_links ${ark_link_dir}/${program})
endforeach()
install(FILES ${ark_links} DESTINATION bin)

# The helper the systemd units run; it sits beside arkleto-cli.
install(PROGRAMS ${ARK_PACKAGING_DIR}/systemd/arkleto-backup DESTINATION ${ARK_INSTALL_PROGRAM_DIR})
install(PROGRAMS ${ARK_PACKAGING_DIR}/systemd/arkleto-sync DESTINATION ${ARK_INSTALL_PROGRAM_DIR})

# --- Manual pages --------------------------------------------------------------
set(ark_man_pages)
foreach(program ${ark_linked_programs})
    set(source ${ARK_PACKAGING_DIR}/man/${program}.1)
    set(page ${ARK_PACKAGING_BUILD_DIR}/man/${program}.1)
    configure_file(${source} ${page} @ONLY)
    ark_gzip_file(${source} ${page})
    list(APPEND ark_man_pages ${page}.gz)
endforeach()

# --- Debian documentation files --------------------------------------------------
set(ARK_DEB_RELEASE 1)
set(ARK_DEB_VERSION ${PROJECT_VERSION}-${ARK_DEB_RELEASE})
set(ARK_PACKAGE_MAINTAINER "Arkleto maintainers <maintainers@users.noreply.c-seed-4f7e2d8b.example>"
    CACHE STRING "Maintainer field of the Debian package and its changelog")
set(ark_changelog ${ARK_PACKAGING_BUILD_DIR}/changelog.Debian)
configure_file(${ARK_PACKAGING_DIR}/debian/changelog.in ${ark_changelog} @ONLY)
ark_gzip_file(${ARK_PACKAGING_DIR}/debian/changelog.in ${ark_changelog})

add_custom_target(ark_packaging_files ALL DEPENDS ${ark_man_pages} ${ark_changelog}.gz)

install(FILES ${ark_man_pages} DESTINATION share/man/man1)
install(FILES ${ARK_PACKAGING_DIR}/completion/arkleto-cli
    DESTINATION share/bash-completion/completions)
install(FILES ${ARK_PACKAGING_DIR}/debian/copyright ${ark_changelog}.gz
    DESTINATION share/doc/arkleto)
install(FILES ${ARK_PACKAGING_DIR}/systemd/backup.conf.example
    DESTINATION share/doc/arkleto/examples RENAME backup.conf)
install(FILES ${ARK_PACKAGING_DIR}/systemd/printers.ini.example
    DESTINATION share/doc/arkleto/examples RENAME printers.ini)
install(FILES ${ARK_PACKAGING_DIR}/kubernetes/arkleto-backup-cronjob.yaml
    DESTINATION share/doc/arkleto/examples)

# --- systemd units ---------------------------------------------------------------
# The units name the helper by its installed path, known only at install time
# (cpack installs with prefix /usr whatever the build's prefix is).
set(ark_unit_dir ${ARK_PACKAGING_BUILD_DIR}/systemd)
foreach(flavour system user)
    install(CODE "configure_file(\"${ARK_PACKAGING_DIR}/systemd/${flavour}/arkleto-backup@.service\"
        \"${ark_unit_dir}/${flavour}/arkleto-backup@.service\" @ONLY)")
    install(FILES ${ark_unit_dir}/${flavour}/arkleto-backup@.service
        ${ARK_PACKAGING_DIR}/systemd/arkleto-backup@.timer
        DESTINATION lib/systemd/${flavour})
endforeach()
# The folder sync is a user unit only: it writes into a user's folder.
install(CODE "configure_file(\"${ARK_PACKAGING_DIR}/systemd/user/arkleto-sync@.service\"
    \"${ark_unit_dir}/user/arkleto-sync@.service\" @ONLY)")
install(FILES ${ark_unit_dir}/user/arkleto-sync@.service DESTINATION lib/systemd/user)
install(FILES ${ARK_PACKAGING_DIR}/systemd/sync.conf.example
    DESTINATION share/doc/arkleto/examples RENAME sync.conf)
install(FILES ${ARK_PACKAGING_DIR}/systemd/arkleto.sysusers
    DESTINATION lib/sysusers.d RENAME arkleto.conf)

# --- The Debian package ----------------------------------------------------------
# Debian keeps a site's edits of a configuration file across upgrades only
# for a conffile under /etc: in the package the program settings file (where
# sites set their printers' passwords) moves there, and the program folder
# reaches it through a link. Done on the staged files, so that
# `cmake --install` keeps the plain program folder; so is the package's
# lintian override, which means nothing outside a package.
set(ark_deb_stage_script ${ARK_PACKAGING_BUILD_DIR}/deb-stage.cmake)
file(CONFIGURE OUTPUT ${ark_deb_stage_script} @ONLY CONTENT [=[
if(CPACK_GENERATOR STREQUAL "DEB")
    set(stage "${CPACK_TEMPORARY_DIRECTORY}")
    set(ini "${stage}${CPACK_PACKAGING_INSTALL_PREFIX}/lib/arkleto/Arkleto.ini")
    if(NOT EXISTS "${ini}" OR IS_SYMLINK "${ini}")
        message(FATAL_ERROR "the staged program folder holds no Arkleto.ini")
    endif()
    file(MAKE_DIRECTORY "${stage}/etc/arkleto")
    file(RENAME "${ini}" "${stage}/etc/arkleto/Arkleto.ini")
    file(CREATE_LINK /etc/arkleto/Arkleto.ini "${ini}" SYMBOLIC)
    # Where the system service looks for its configurations.
    file(MAKE_DIRECTORY "${stage}/etc/arkleto/backup")

    set(overrides "${stage}${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides")
    file(MAKE_DIRECTORY "${overrides}")
    file(COPY_FILE "@ARK_PACKAGING_DIR@/debian/lintian-overrides" "${overrides}/arkleto")
endif()
]=])
set(CPACK_PRE_BUILD_SCRIPTS ${ark_deb_stage_script})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME arkleto)
set(CPACK_PACKAGE_VENDOR "Arkleto developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ARK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "document boxes of networked multifunction printers")
set(CPACK_PACKAGE_DESCRIPTION
    "Arkleto browses the document boxes that networked multifunction printers
keep on their hard disks, over the printers' own dialect of FTP: it fetches,
views, renames, deletes and converts scanned TIFF, JPEG and PDF documents,
backs up every box of a printer into a dated backup set and restores such a
set.

The package holds the desktop program, the command-line program arkleto-cli
(which also backs up every printer of an address book, for cron or the
systemd timer arkleto-backup@.timer), and arkmfp, a printer simulator to try
the programs without a printer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ARK_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ARK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Open hands files to the desktop through xdg-open; OCR needs trained data
# for at least one language (more through tesseract-ocr-LANG).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, tesseract-ocr-eng")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${ARK_PACKAGING_DIR}/debian/conffiles
    ${ARK_PACKAGING_DIR}/debian/postinst
    ${ARK_PACKAGING_DIR}/debian/postrm)
include(CPack)
