# Wayland protocol code is generated at build time by wayland-scanner from protocol files: those
# Debian packages (wayland-protocols) and the ones written into the tree.
#   qs_add_wayland_protocols(target file.xml...)
# A bare name such as "stable/xdg-shell/xdg-shell.xml" is looked up in the system protocol folder;
# a relative path that exists under the calling folder, or an absolute path, is used as it is.
# The target gets <name>-client-protocol.h (include folder added) and links <name>-protocol.c.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET GLOBAL wayland-client)
pkg_get_variable(QS_WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(QS_WAYLAND_SCANNER_PKG wayland-scanner wayland_scanner)
find_program(QS_WAYLAND_SCANNER NAMES wayland-scanner HINTS ${QS_WAYLAND_SCANNER_PKG} REQUIRED)
if(NOT QS_WAYLAND_PROTOCOLS_DIR)
  message(FATAL_ERROR "wayland-protocols not found (pkg-config wayland-protocols)")
endif()

function(qs_add_wayland_protocols target)
  # The generated code is a small library made in the calling folder: a custom command's outputs
  # can only be built by targets of the folder that declares them.
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
  set(lib ${target}_wayland_protocols)
  file(MAKE_DIRECTORY ${out_dir})
  set(generated)
  foreach(xml ${ARGN})
    if(IS_ABSOLUTE ${xml})
      set(path ${xml})
    elseif(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${xml})
      set(path ${CMAKE_CURRENT_SOURCE_DIR}/${xml})
    else()
      set(path ${QS_WAYLAND_PROTOCOLS_DIR}/${xml})
    endif()
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "Wayland protocol file not found: ${xml} (looked at ${path})")
    endif()
    get_filename_component(name ${path} NAME_WE)
    set(header ${out_dir}/${name}-client-protocol.h)
    set(code ${out_dir}/${name}-protocol.c)
    add_custom_command(OUTPUT ${header}
      COMMAND ${QS_WAYLAND_SCANNER} client-header ${path} ${header}
      DEPENDS ${path} VERBATIM)
    add_custom_command(OUTPUT ${code}
      COMMAND ${QS_WAYLAND_SCANNER} private-code ${path} ${code}
      DEPENDS ${path} VERBATIM)
    list(APPEND generated ${header} ${code})
  endforeach()
  add_library(${lib} STATIC ${generated})
  set_target_properties(${lib} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${lib} PUBLIC ${out_dir})
  target_link_libraries(${lib} PUBLIC PkgConfig::WAYLAND_CLIENT)
  target_link_libraries(${target} PUBLIC ${lib})
  # The headers exist before any of the target's own files compile.
  add_dependencies(${target} ${lib})
endfunction()
