# Installation (cmake --install) and the Debian package (cmake --build build --target package).
# The programs, xscreensaver's description of the player, the man pages and the user docs.
install(TARGETS quillsaver quillcrate RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QS_SOURCE_DIR}/data/quillsaver.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES ${QS_SOURCE_DIR}/docs/man/quillsaver.1 ${QS_SOURCE_DIR}/docs/man/quillcrate.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The Wayland idle host, its man page and its systemd user unit.
if(TARGET quillsaver-idle)
  install(TARGETS quillsaver-idle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${QS_SOURCE_DIR}/docs/man/quillsaver-idle.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The unit names the program by the prefix of this install (the .deb's /usr, or --prefix).
  set(QS_IDLE_UNIT ${CMAKE_BINARY_DIR}/tools/quillsaver-idle/quillsaver-idle.service)
  install(CODE "
    file(READ \"${QS_SOURCE_DIR}/tools/quillsaver-idle/quillsaver-idle.service.in\" unit)
    string(REPLACE \"@BINDIR@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" unit \"\${unit}\")
    file(WRITE \"${QS_IDLE_UNIT}\" \"\${unit}\")")
  install(FILES ${QS_IDLE_UNIT} DESTINATION lib/systemd/user)
endif()
file(GLOB QS_USER_DOCS ${QS_SOURCE_DIR}/docs/*.md ${QS_SOURCE_DIR}/docs/*.png)
install(FILES ${QS_SOURCE_DIR}/README.md ${QS_USER_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillsaver)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "quillsaver developers")
set(CPACK_PACKAGE_CONTACT "quillsaver developers <quillsaver@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "slide-show screen saver that carries its own pictures and music")
set(CPACK_PACKAGE_DESCRIPTION "Each show is one program file: the quillsaver player with its pictures,\n\
animated GIFs, video, music, captions and settings appended. Shows run as xscreensaver savers,\n\
as presentations, or with a settings dialog; quillcrate builds, inspects and installs them.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
# The runtime libraries the programs actually link, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libmpv and libfluidsynth are opened on first use, so dpkg-shlibdeps cannot see them. MIDI
# melodies are rendered with this General MIDI soundfont; xscreensaver is the usual host.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libmpv2, libfluidsynth3, timgm6mb-soundfont | fluid-soundfont-gm, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xscreensaver")
# A show carries a copy of the player: keep it without debug information.
set(CPACK_STRIP_FILES ON)
include(CPack)
