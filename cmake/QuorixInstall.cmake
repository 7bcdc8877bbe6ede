# What `cmake --install` puts in place, as a Linux desktop application installs: both programs in
# bin/, the desktop entry, the icon in the hicolor theme (scalable and 48 to 256 pixels, drawn
# from the SVG at build time), the AppStream metainfo, a man page for each program made from its
# --help at build time, the bash completion of the command line and the licence. The programs
# carry their resources (icon fonts, lamp tables, licence text) compiled in.
include(GNUInstallDirs)

set(QUORIX_APP_ID com.quorix_instruments.Spectroscopy)
set(QUORIX_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS quorix-spectroscopy quorix-spectroscopy-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUORIX_PACKAGING}/${QUORIX_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUORIX_PACKAGING}/${QUORIX_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QUORIX_PACKAGING}/quorix-spectroscopy-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME quorix-spectroscopy-cli)
install(FILES ${PROJECT_SOURCE_DIR}/resources/images/quorix-icon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUORIX_APP_ID}.svg)

find_program(QUORIX_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(QUORIX_HELP2MAN help2man REQUIRED)
find_program(QUORIX_GZIP gzip REQUIRED)

set(quorix_generated_install_files)
foreach(size 48 64 128 256)
    set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}/${QUORIX_APP_ID}.png)
    add_custom_command(
        OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}
        COMMAND ${QUORIX_RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
                ${PROJECT_SOURCE_DIR}/resources/images/quorix-icon.svg
        DEPENDS ${PROJECT_SOURCE_DIR}/resources/images/quorix-icon.svg
        COMMENT "Drawing the ${size} px application icon")
    list(APPEND quorix_generated_install_files ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Man pages from each program's --help and --version (the window's program runs offscreen).
foreach(program quorix-spectroscopy quorix-spectroscopy-cli)
    if(program STREQUAL "quorix-spectroscopy")
        set(summary "desktop application for Quorix spectrometers")
    else()
        set(summary "drive a Quorix spectrometer and work on its spectrum files without a window")
    endif()
    set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
    set(include ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.h2m)
    if(program STREQUAL "quorix-spectroscopy-cli")
        # Every command's options too.
        set(make_include ${QUORIX_PACKAGING}/man-commands $<TARGET_FILE:${program}> ${include})
    else()
        set(make_include ${CMAKE_COMMAND} -E copy ${QUORIX_PACKAGING}/${program}.h2m ${include})
    endif()
    add_custom_command(
        OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
        COMMAND ${make_include}
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                ${QUORIX_HELP2MAN} --no-info --section=1 --name=${summary}
                --include=${include} --output=${page} $<TARGET_FILE:${program}>
        COMMAND ${QUORIX_GZIP} -9 -n -f ${page}
        DEPENDS ${program} ${QUORIX_PACKAGING}/man-commands ${QUORIX_PACKAGING}/quorix-spectroscopy.h2m
        COMMENT "Writing the man page of ${program}")
    list(APPEND quorix_generated_install_files ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The licence and the changelog, where Debian looks for them.
set(QUORIX_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quorix-spectroscopy)
install(FILES ${QUORIX_PACKAGING}/copyright ${QUORIX_PACKAGING}/README.Debian
        DESTINATION ${QUORIX_DOC_DIR})
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(
    OUTPUT ${changelog}
    COMMAND ${QUORIX_GZIP} -9 -n -c ${QUORIX_PACKAGING}/changelog > ${changelog}
    DEPENDS ${QUORIX_PACKAGING}/changelog
    COMMENT "Compressing the changelog")
list(APPEND quorix_generated_install_files ${changelog})
install(FILES ${changelog} DESTINATION ${QUORIX_DOC_DIR})

# Made with every ordinary build; a sanitizer build (whose programs must not be run by help2man
# outside the tests) makes them only when asked for.
if(QUORIX_SANITIZE OR QUORIX_TSAN OR QUORIX_BUILD_FUZZ)
    add_custom_target(quorix-install-files DEPENDS ${quorix_generated_install_files})
else()
    add_custom_target(quorix-install-files ALL DEPENDS ${quorix_generated_install_files})
endif()

# The Debian package (scripts/package): version, dependencies from dpkg-shlibdeps, descriptions.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorix-spectroscopy)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorix")
set(CPACK_PACKAGE_CONTACT "Quorix Spectroscopy developers <support@quorix-instruments.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop and command-line software for Quorix spectrometers")
# CPack puts a blank in front of each line of the long description; "." is an empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quorix Spectroscopy drives the compact Quorix USB spectrometer (320-1050 nm).
It takes single and continuous spectra with integration time, averaging and
trigger; measures background and reference for background-corrected,
sensitivity-corrected, transmission and absorption spectra; finds the
integration time automatically; follows bands and peaks in time; searches
peaks and smooths on a live plot; saves and loads CSV files with autosave;
and calibrates the wavelength scale, guided by calibration-lamp line tables.
.
The command-line program quorix-spectroscopy-cli does the same jobs without
a window, for automation.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.quorix-instruments.com/downloads/spectroscopy")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE.txt)
set(CPACK_STRIP_FILES ON)
include(CPack)
