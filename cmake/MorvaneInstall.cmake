# cmake --install: the program keeps its data beside it (the media folder, the help pages), as in the
# build tree, in <prefix>/lib/morvane; <prefix>/bin/morvane links to it, and the desktop entry, icon and
# project file type make it appear in the desktop's application menu and open .MVPRJ files.
include(GNUInstallDirs)

set(MORVANE_INSTALL_APPDIR ${CMAKE_INSTALL_LIBDIR}/morvane)
install(TARGETS morvane morvane-render morvane-export morvane-xinfo RUNTIME DESTINATION ${MORVANE_INSTALL_APPDIR})
install(TARGETS morvane-ffmpeg-encoder LIBRARY DESTINATION ${MORVANE_INSTALL_APPDIR})
install(DIRECTORY ${MORVANE_MEDIA_DIR} DESTINATION ${MORVANE_INSTALL_APPDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/help/ DESTINATION ${MORVANE_INSTALL_APPDIR})
foreach(program morvane morvane-render morvane-export morvane-xinfo)
    install(CODE "
        set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(REMOVE \"\${link}\")
        file(CREATE_LINK \"../${MORVANE_INSTALL_APPDIR}/${program}\" \"\${link}\" SYMBOLIC)
        message(STATUS \"Installing: \${link}\")")
endforeach()

set(MORVANE_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/assets/desktop)
install(FILES ${MORVANE_DESKTOP_DIR}/org.morvane.Morvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${MORVANE_DESKTOP_DIR}/org.morvane.Morvane.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${MORVANE_DESKTOP_DIR}/org.morvane.Morvane.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
# The desktop's caches learn of the new entry and file type at once; a staged install (DESTDIR, a
# package build) leaves that to the package's own triggers.
install(CODE "
    if(NOT \"\$ENV{DESTDIR}\")
        find_program(update_mime update-mime-database)
        find_program(update_desktop update-desktop-database)
        if(update_mime)
            execute_process(COMMAND \${update_mime} \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/mime\")
        endif()
        if(update_desktop)
            execute_process(COMMAND \${update_desktop} \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
        endif()
    endif()")
