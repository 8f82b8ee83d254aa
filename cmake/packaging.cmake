# What a user gets: on Windows a zip with the window program, the driver and a short README
# (cpack -G ZIP in the build folder, run by tools/build-windows.sh).
if(WIN32 AND TARGET brassmill)
    install(TARGETS brassmill brassmill-compile RUNTIME DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt DESTINATION . RENAME README.txt)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME brassmill-${PROJECT_VERSION}-win64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    set(CPACK_STRIP_FILES ON)
    include(CPack)
endif()
