# Installation under CMAKE_INSTALL_PREFIX: the executables, the desktop integration (entry,
# AppStream metainfo, hicolor icons), the manual pages and the devserver's SQL. Nothing
# installed reads the source or build folder at run time: the interface and its fonts are
# embedded in the executables, the PDF's fonts come through fontconfig.
set(PENLORE_APP_ID "com.vantrel.penlore")
set(packaging_dir "${PROJECT_SOURCE_DIR}/packaging")

foreach(executable penlore penlore-web penlore-cli)
  if(TARGET ${executable})
    install(TARGETS ${executable} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(TARGETS penlore-devserver RUNTIME DESTINATION ${PENLORE_INSTALL_PKGLIBDIR})
install(FILES "${PROJECT_SOURCE_DIR}/backend/devserver/bootstrap.sql" DESTINATION ${PENLORE_INSTALL_BACKEND_DATADIR})
install(DIRECTORY "${PROJECT_SOURCE_DIR}/backend/supabase/migrations/"
        DESTINATION ${PENLORE_INSTALL_BACKEND_DATADIR}/migrations FILES_MATCHING PATTERN "*.sql")

install(FILES "${packaging_dir}/${PENLORE_APP_ID}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${packaging_dir}/${PENLORE_APP_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${PENLORE_ICON_SVG}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${PENLORE_HICOLOR_SIZES})
  install(FILES "${PENLORE_ICONS_DIR}/icon-${size}x${size}.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${PENLORE_APP_ID}.png)
endforeach()
install(FILES "${packaging_dir}/screenshots/editor.png" DESTINATION ${CMAKE_INSTALL_DATADIR}/penlore/screenshots)

# penlore-cli(1) is printed by penlore-cli itself from its command table, so it says what
# --help says; the two hosts' pages are short and written by hand.
set(PENLORE_CLI_MAN_PAGE "${PROJECT_BINARY_DIR}/packaging/penlore-cli.1")
add_custom_command(OUTPUT "${PENLORE_CLI_MAN_PAGE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/packaging"
  COMMAND sh -c "\"$0\" --man > \"$1\"" $<TARGET_FILE:penlore-cli> "${PENLORE_CLI_MAN_PAGE}"
  DEPENDS penlore-cli
  COMMENT "Writing penlore-cli(1)"
  VERBATIM)
add_custom_target(penlore_man_pages ALL DEPENDS "${PENLORE_CLI_MAN_PAGE}")
install(FILES "${PENLORE_CLI_MAN_PAGE}" "${packaging_dir}/man/penlore.1" "${packaging_dir}/man/penlore-web.1"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Checks of the installed tree and of the package (packaging/tests/).
find_program(PENLORE_DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(PENLORE_APPSTREAMCLI appstreamcli)
find_program(PENLORE_GROFF groff)
if(PENLORE_DESKTOP_FILE_VALIDATE)
  add_test(NAME packaging_desktop_entry
    COMMAND ${PENLORE_DESKTOP_FILE_VALIDATE} "${packaging_dir}/${PENLORE_APP_ID}.desktop")
endif()
if(PENLORE_APPSTREAMCLI)
  add_test(NAME packaging_metainfo
    COMMAND ${PENLORE_APPSTREAMCLI} validate --no-net --pedantic "${packaging_dir}/${PENLORE_APP_ID}.metainfo.xml")
endif()
if(PENLORE_GROFF)
  add_test(NAME packaging_man_pages
    COMMAND bash "${packaging_dir}/tests/man_pages_test.sh" $<TARGET_FILE:penlore-cli> "${PENLORE_CLI_MAN_PAGE}"
            "${packaging_dir}/man/penlore.1" "${packaging_dir}/man/penlore-web.1")
endif()
add_test(NAME packaging_install_tree
  COMMAND bash "${packaging_dir}/tests/install_tree_test.sh" "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
set_tests_properties(packaging_install_tree PROPERTIES TIMEOUT 300)
if(TARGET penlore)
  add_test(NAME packaging_debian_package
    COMMAND bash "${packaging_dir}/tests/debian_package_test.sh" "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
  # Installs the package on this machine (or in a private root): never beside another test that
  # starts the desktop host.
  set_tests_properties(packaging_debian_package PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
endif()
set_property(TEST packaging_install_tree APPEND PROPERTY LABELS packaging)
foreach(test packaging_desktop_entry packaging_metainfo packaging_man_pages packaging_debian_package)
  if(TEST ${test})
    set_property(TEST ${test} APPEND PROPERTY LABELS packaging)
  endif()
endforeach()
