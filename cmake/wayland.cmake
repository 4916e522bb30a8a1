# tolvik_wayland_protocol(<target> <xml>): a library holding the code that wayland-scanner writes
# for one protocol, with its client and server headers under <build>/wayland.
find_package(PkgConfig REQUIRED)
pkg_get_variable(TOLVIK_WAYLAND_SCANNER wayland-scanner wayland_scanner)
pkg_get_variable(TOLVIK_WAYLAND_PROTOCOLS wayland-protocols pkgdatadir)
if(NOT TOLVIK_WAYLAND_SCANNER OR NOT TOLVIK_WAYLAND_PROTOCOLS)
  message(FATAL_ERROR "wayland-scanner (libwayland-bin) and wayland-protocols are needed")
endif()

function(tolvik_wayland_protocol target xml)
  get_filename_component(name ${xml} NAME_WE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/wayland)
  set(code ${dir}/${name}-protocol.c)
  set(headers ${dir}/${name}-client-protocol.h ${dir}/${name}-server-protocol.h)
  add_custom_command(OUTPUT ${code} ${headers}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${TOLVIK_WAYLAND_SCANNER} private-code ${xml} ${code}
    COMMAND ${TOLVIK_WAYLAND_SCANNER} client-header ${xml} ${dir}/${name}-client-protocol.h
    COMMAND ${TOLVIK_WAYLAND_SCANNER} server-header ${xml} ${dir}/${name}-server-protocol.h
    DEPENDS ${xml}
    COMMENT "Generating the code of the Wayland protocol ${name}")
  add_library(${target} STATIC ${code} ${headers})
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
