# Ruffle, the Flash player that runs in the WebEngine view: the pinned npm package, installed by npm
# at build time into bin/ruffle beside the player. The player never fetches anything at run time.
set(QS_RUFFLE_VERSION 0.6.0)
set(QS_RUFFLE_PREFIX ${CMAKE_BINARY_DIR}/ruffle-npm)
set(QS_RUFFLE_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ruffle)
set(QS_RUFFLE_STAMP ${QS_RUFFLE_PREFIX}/installed-${QS_RUFFLE_VERSION})
# Installed, it goes to share/quillsaver/ruffle, where an installed player (and a show anywhere) finds it.
set(QS_RUFFLE_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/quillsaver/ruffle)
target_compile_definitions(quillsaver-flash PRIVATE QS_INSTALLED_RUFFLE="${CMAKE_INSTALL_FULL_DATADIR}/quillsaver/ruffle")
find_program(NPM_EXECUTABLE npm)
if(NOT NPM_EXECUTABLE)
  message(WARNING "npm not found: Ruffle is not installed and Flash items will fail")
  return()
endif()
add_custom_command(
  OUTPUT ${QS_RUFFLE_STAMP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QS_RUFFLE_PREFIX}
  COMMAND ${NPM_EXECUTABLE} install --prefix ${QS_RUFFLE_PREFIX} --no-audit --no-fund --ignore-scripts
          --no-save @ruffle-rs/ruffle@${QS_RUFFLE_VERSION}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QS_RUFFLE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${QS_RUFFLE_PREFIX}/node_modules/@ruffle-rs/ruffle ${QS_RUFFLE_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${QS_RUFFLE_STAMP}
  COMMENT "Installing Ruffle ${QS_RUFFLE_VERSION} with npm"
  VERBATIM)
add_custom_target(ruffle ALL DEPENDS ${QS_RUFFLE_STAMP})
# Ruffle's own files (its licences with them), not the source maps.
install(DIRECTORY ${QS_RUFFLE_DIR}/ DESTINATION ${QS_RUFFLE_INSTALL_DIR} PATTERN "*.map" EXCLUDE)
