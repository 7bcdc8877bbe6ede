# The icon fonts that IconFont draws from, compiled into a target's resources.
#
# The fonts are not part of the repository: scripts/setup installs them from their packages
# (npm packages pinned in third_party/icon-fonts/package.json, and Debian's fonts-elusive-icons).
# At build time each font's style sheet is turned into a name -> code point table by
# GenerateIconCharmap.cmake, and rcc compiles the fonts and the tables into one resource file:
#   :/icon-fonts/<key>.ttf       the font
#   :/icon-fonts/<key>.charmap   "name codepoint" lines
# with <key> one of mdi6, mdi, fa, ei, ph, ph-thin, ph-light, ph-bold, ph-fill.

set(QUORIX_ICON_FONTS_DIR "${PROJECT_SOURCE_DIR}/third_party/icon-fonts"
    CACHE PATH "Folder that scripts/setup installs the icon font packages into")
set(QUORIX_ELUSIVE_ICONS_DIR "/usr/share/fonts-elusive-icons"
    CACHE PATH "Folder of the Elusive Icons font package")

# Stops the configure step unless every pinned package is installed in its pinned version.
function(_quorix_check_icon_font_packages)
    set(manifest "${QUORIX_ICON_FONTS_DIR}/package.json")
    set(hint "Run scripts/setup to install the icon fonts.")
    file(READ "${manifest}" manifest_text)
    string(JSON count LENGTH "${manifest_text}" dependencies)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON name MEMBER "${manifest_text}" dependencies ${i})
        string(JSON wanted GET "${manifest_text}" dependencies "${name}")
        # An alias such as "npm:@mdi/font@5.9.55" pins the version after the last '@'.
        string(REGEX REPLACE "^npm:.+@" "" wanted "${wanted}")
        set(installed_manifest "${QUORIX_ICON_FONTS_DIR}/node_modules/${name}/package.json")
        if(NOT EXISTS "${installed_manifest}")
            message(FATAL_ERROR "Icon font package ${name} ${wanted} is not installed "
                                "(no ${installed_manifest}). ${hint}")
        endif()
        file(READ "${installed_manifest}" installed_text)
        string(JSON installed GET "${installed_text}" version)
        if(NOT installed STREQUAL wanted)
            message(FATAL_ERROR "Icon font package ${name} is ${installed}, the build needs "
                                "${wanted}. ${hint}")
        endif()
        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                     "${installed_manifest}")
    endforeach()
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${manifest}")
endfunction()

# quorix_add_icon_fonts(<target>): adds the icon font resources to the target's sources.
function(quorix_add_icon_fonts target)
    _quorix_check_icon_font_packages()

    set(npm "${QUORIX_ICON_FONTS_DIR}/node_modules")
    set(phosphor "${npm}/@phosphor-icons/web/src")
    set(mdi_css css/materialdesignicons.css)
    set(mdi_ttf fonts/materialdesignicons-webfont.ttf)
    # key | style sheet | class prefix in the style sheet | font
    set(fonts
        "mdi6|${npm}/@mdi/font/${mdi_css}|mdi|${npm}/@mdi/font/${mdi_ttf}"
        "mdi|${npm}/mdi5/${mdi_css}|mdi|${npm}/mdi5/${mdi_ttf}"
        "fa|${npm}/font-awesome/css/font-awesome.css|fa|${npm}/font-awesome/fonts/fontawesome-webfont.ttf"
        "ei|${QUORIX_ELUSIVE_ICONS_DIR}/css/elusive-icons.css|el|${QUORIX_ELUSIVE_ICONS_DIR}/fonts/elusiveicons-webfont.ttf"
        "ph|${phosphor}/regular/style.css|ph|${phosphor}/regular/Phosphor.ttf"
        "ph-thin|${phosphor}/thin/style.css|ph|${phosphor}/thin/Phosphor-Thin.ttf"
        "ph-light|${phosphor}/light/style.css|ph|${phosphor}/light/Phosphor-Light.ttf"
        "ph-bold|${phosphor}/bold/style.css|ph|${phosphor}/bold/Phosphor-Bold.ttf"
        "ph-fill|${phosphor}/fill/style.css|ph|${phosphor}/fill/Phosphor-Fill.ttf")

    set(out "${CMAKE_CURRENT_BINARY_DIR}/icon-fonts")
    set(generator "${PROJECT_SOURCE_DIR}/cmake/GenerateIconCharmap.cmake")
    set(qrc_entries "")
    set(inputs "")
    foreach(font IN LISTS fonts)
        string(REPLACE "|" ";" font "${font}")
        list(GET font 0 key)
        list(GET font 1 css)
        list(GET font 2 prefix)
        list(GET font 3 ttf)
        foreach(file "${css}" "${ttf}")
            if(NOT EXISTS "${file}")
                message(FATAL_ERROR "Icon font file ${file} is missing. "
                                    "Run scripts/setup to install the icon fonts.")
            endif()
        endforeach()
        set(charmap "${out}/${key}.charmap")
        add_custom_command(
            OUTPUT "${charmap}"
            COMMAND "${CMAKE_COMMAND}" "-DCSS=${css}" "-DPREFIX=${prefix}" "-DOUTPUT=${charmap}"
                    -P "${generator}"
            DEPENDS "${css}" "${generator}"
            COMMENT "Generating the ${key} icon table"
            VERBATIM)
        string(APPEND qrc_entries
            "        <file alias=\"${key}.ttf\">${ttf}</file>\n"
            "        <file alias=\"${key}.charmap\">${charmap}</file>\n")
        list(APPEND inputs "${charmap}" "${ttf}")
    endforeach()

    set(qrc "${out}/icon_fonts.qrc")
    file(CONFIGURE OUTPUT "${qrc}" @ONLY CONTENT
        "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n    <qresource prefix=\"/icon-fonts\">\n@qrc_entries@    </qresource>\n</RCC>\n")

    # Fonts shrink to about half with zlib, which rcc only uses by default when it saves 70 %.
    set(cpp "${out}/qrc_icon_fonts.cpp")
    add_custom_command(
        OUTPUT "${cpp}"
        COMMAND Qt5::rcc --name icon_fonts --compress-algo zlib --threshold 20 --output "${cpp}"
                "${qrc}"
        DEPENDS "${qrc}" ${inputs}
        COMMENT "Compiling the icon fonts into resources"
        VERBATIM)
    set_source_files_properties("${cpp}" PROPERTIES GENERATED ON SKIP_AUTOGEN ON)
    target_sources(${target} PRIVATE "${cpp}")
endfunction()
