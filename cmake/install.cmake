# Install rules for where Debian expects each piece, and a .deb of them
# (cpack -G DEB) whose dependencies come from dpkg-shlibdeps.
include(GNUInstallDirs)

set(SONDO_MAINTAINER "The sondo developers <developers@sondo.dev>" CACHE STRING
    "Maintainer of the package: name <address>")
set(SONDO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(SONDO_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(GZIP gzip REQUIRED)

# The menu entry's icon at the sizes the window icon is drawn at.
set(SONDO_ICON_SIZES 16 32 64)
set(icons)
foreach(size IN LISTS SONDO_ICON_SIZES)
  set(icon ${SONDO_PACKAGING_OUT}/icons/${size}x${size}/sondo.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SONDO_PACKAGING_OUT}/icons/${size}x${size}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/make_icon.py --png ${size} ${icon}
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_icon.py
    COMMENT "Icon ${size}x${size}")
  list(APPEND icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Debian's changelog and copyright (machine-readable; it carries the notices
# of the libraries compiled into the executable: tools/third_party_notices.py).
set(VERSION ${PROJECT_VERSION})
set(HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(MAINTAINER ${SONDO_MAINTAINER})
string(TIMESTAMP DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${SONDO_PACKAGING_DIR}/changelog.in ${SONDO_PACKAGING_OUT}/changelog @ONLY)
configure_file(${SONDO_PACKAGING_DIR}/copyright ${SONDO_PACKAGING_OUT}/copyright @ONLY)
add_custom_command(
  OUTPUT ${SONDO_PACKAGING_OUT}/changelog.gz
  COMMAND ${GZIP} -9nf -k changelog
  DEPENDS ${SONDO_PACKAGING_OUT}/changelog
  WORKING_DIRECTORY ${SONDO_PACKAGING_OUT})
add_custom_target(sondo_package_files ALL DEPENDS ${icons} ${SONDO_PACKAGING_OUT}/changelog.gz)

install(TARGETS sondo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${SONDO_MANUAL}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${SONDO_COMPLETIONS_DIR}/sondo DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${SONDO_COMPLETIONS_DIR}/_sondo DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${SONDO_COMPLETIONS_DIR}/sondo.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${SONDO_PACKAGING_DIR}/sondo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${SONDO_PACKAGING_OUT}/copyright ${SONDO_PACKAGING_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sondo)
set(CPACK_PACKAGE_VENDOR "The sondo developers")
set(CPACK_PACKAGE_CONTACT ${SONDO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "HTTP inspector: one request and what happened on the way")
# CPack puts the summary above this as the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "sondo makes one HTTP request and reports the address that was requested,
the final URL after redirects, the client's own addresses, the server's
addresses in public DNS, the status code, the headers and the body as text,
as a text report or a JSON document. It is both a window and a console
command, and runs batches of URLs with a concurrency bound.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
