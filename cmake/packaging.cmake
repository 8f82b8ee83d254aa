# What a user gets, made by `cpack` in the build folder: on Windows a zip with the window program
# (its icon is in the executable), the driver and a short README; on Linux a Debian package with
# the program, the driver, a menu entry with the program's icon, and the README.
set(CPACK_PACKAGE_NAME brassmill)
set(CPACK_PACKAGE_VENDOR Brassmill)
set(CPACK_PACKAGE_CONTACT "Brassmill maintainers <maintainers@brassmill.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop front end for the AMX Mod X plugin compiler")
set(CPACK_STRIP_FILES ON)

if(WIN32)
    if(NOT TARGET brassmill)
        return()
    endif()
    install(TARGETS brassmill brassmill-compile RUNTIME DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt DESTINATION . RENAME README.txt)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME brassmill-${PROJECT_VERSION}-win64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    include(CPack)
    return()
endif()

# The programs live in a folder of their own, which is their program folder; the driver is on the
# PATH through a link, the window program through a launcher that gives each user a program
# folder to write in.
set(program_dir libexec/brassmill)
install(TARGETS brassmill-compile RUNTIME DESTINATION ${program_dir})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ../${program_dir}/brassmill-compile ${CMAKE_BINARY_DIR}/packaging/brassmill-compile
    SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/brassmill-compile DESTINATION bin)
# The README links the pages of docs/ and the pictures' notes: they go with it.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/brassmill)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION share/doc/brassmill)
install(FILES ${PROJECT_SOURCE_DIR}/resources/README.md DESTINATION share/doc/brassmill/resources)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")

if(TARGET brassmill)
    install(TARGETS brassmill RUNTIME DESTINATION ${program_dir})
    install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/brassmill-launcher.sh DESTINATION bin
        RENAME brassmill)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/brassmill.desktop DESTINATION share/applications)

    # The menu icon: the full-colour images of the Windows icon, one PNG per size.
    find_program(BRASSMILL_ICOTOOL icotool)
    if(NOT BRASSMILL_ICOTOOL)
        message(FATAL_ERROR "The menu icons are taken from resources/brassmill.ico with icotool "
            "(Debian: icoutils).")
    endif()
    # Made here: Ninja makes an output's folder itself, Make does not.
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/icons)
    set(icon_pngs "")
    foreach(size 16 24 32 48 64 72 96 128)
        set(png ${CMAKE_BINARY_DIR}/packaging/icons/brassmill-${size}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${BRASSMILL_ICOTOOL} --extract --width=${size} --height=${size}
                --bit-depth=32 --output=${png} ${PROJECT_SOURCE_DIR}/resources/brassmill.ico
            DEPENDS ${PROJECT_SOURCE_DIR}/resources/brassmill.ico
            COMMENT "Taking the ${size} x ${size} menu icon from brassmill.ico")
        install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps
            RENAME brassmill.png)
        list(APPEND icon_pngs ${png})
    endforeach()
    add_custom_target(brassmill_menu_icons ALL DEPENDS ${icon_pngs})

    # The shared libraries come from dpkg-shlibdeps; the window font is read at run time.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
endif()

# The Linux compiler of AMX Mod X's distribution is a 32-bit program: on amd64 it runs only with
# the 32-bit C library, which Brassmill itself does not need.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_architecture
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(deb_architecture STREQUAL "amd64")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libc6-i386")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Below the summary line: CPack indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Brassmill runs amxxpc.exe on a picked or pasted plugin source,
shows the compile log in a report window and can save it to logs.txt. The menu
entry starts it from a program folder of the user's own, ~/.local/share/brassmill,
where amxxpc.exe belongs.")
include(CPack)
