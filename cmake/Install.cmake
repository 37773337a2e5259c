# What `cmake --install` lays out: the program as the command lumenook-artist, its desktop entry,
# its icons in the hicolor theme and its AppStream metainfo, in the usual places under the prefix.
include(GNUInstallDirs)

set(LUMENOOK_APP_ID app.lumenook.Artist)
set(LUMENOOK_HOMEPAGE "https://lumenook.app" CACHE STRING "The program's home page, named in its metainfo")
set(LUMENOOK_SCREENSHOTS "${LUMENOOK_HOMEPAGE}/screenshots" CACHE STRING
    "Where the metainfo's screenshots (the PNGs of docs/screenshots) are published")
set(LUMENOOK_RELEASE_DATE 2026-12-21)

install(TARGETS lumenook_artist RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(linux_resources ${PROJECT_SOURCE_DIR}/resources/linux)
install(FILES ${linux_resources}/${LUMENOOK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${linux_resources}/${LUMENOOK_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/${LUMENOOK_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${LUMENOOK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# resources/icons holds one folder per size (made by resources/make-icons.py), as the theme does.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
        FILES_MATCHING PATTERN "*.png" PATTERN "*.svg")
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumenook-artist)
