# The Debian package, built by `cpack -G DEB` in the build directory (scripts/package.sh does
# both steps): sparkrec_VERSION_ARCH.deb with everything `cmake --install` puts under /usr, the
# binary stripped, and its dependencies read from the binary by dpkg-shlibdeps (dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sparkrec)
set(CPACK_PACKAGE_VENDOR "the sparkrec developers")
set(CPACK_PACKAGE_CONTACT "sparkrec maintainers <maintainers@users.noreply.c-seed-53924897.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record a process's CPU and memory use as sparklines")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
sparkrec samples one process, or a command it starts, at a fixed interval
and prints the CPU usage and the resident memory of each sample, then a
sparkline of each series with its maximum. Its own X11 window does the same
from a form, with colour themes, and can keep a CSV log of process counts.
Recordings can be saved as CSV, JSON, SVG or Prometheus metrics for
node_exporter's textfile collector, or pushed to a Prometheus Pushgateway.
]=])
string(STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# What Debian wants in every package besides the installed files: the copyright and changelog
# under usr/share/doc/sparkrec, and manual pages compressed.
set(CPACK_SPARKREC_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/finish_package.cmake)
include(CPack)
