# The Debian packages (CPack's DEB generator, scripts/package.sh): one per install
# component, with dependencies from the binaries (dpkg-shlibdeps), the licence as each
# package's copyright file and a compressed changelog, and maintainer scripts that register
# the server machine-wide on configuration and unregister it before removal.
#   quenbrook          vellum, the module, the platform library, the type library, man page, completion
#   python3-quenbrook  the quenbrook package for Debian's python3
#   libquenbrook-dev   headers, GUIDs, quenbrook.pc, the CMake package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenbrook)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quenbrook developers")
set(CPACK_PACKAGE_CONTACT "The Quenbrook developers <developers@quenbrook.example.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime python development)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The platform library is the runtime package's own: found in the build, not in a package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${QUENBROOK_OUTPUT_DIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME quenbrook)
# The platform library's shlibs file; its ldconfig trigger (debian/triggers, which CPack
# does not take) is added by scripts/package.sh.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION sound)
# The platform library opens SQLite and libffi itself when first needed, so dpkg-shlibdeps
# does not see them.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libsqlite3-0 (>= 3.37), libffi8")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "ID3 tag automation server and its command-line host
Quenbrook is an in-process automation server that reads and edits the ID3 tags
of audio files through dual interfaces, on top of the id3lib tag library. This
package holds the server module, its type library, the platform library and
vellum, the command-line host. The server is registered for every user.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-quenbrook)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "quenbrook (= ${PROJECT_VERSION}), python3 (>= 3.11), python3 (<< 3.12)")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Python package of the Quenbrook automation server
The quenbrook package binds late to the automation classes registered on the
Quenbrook platform, as Python's COM client binds on Windows, with type stubs.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libquenbrook-dev)
# The library of the GUIDs holds data alone, as the interfaces' GUID libraries of the field
# do; lintian's no-code-sections check is overridden for it (packaging/debian/).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/libquenbrook-dev.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME libquenbrook-dev COMPONENT development)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "quenbrook (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "C++ developer kit of the Quenbrook automation server
Headers of the Quenbrook platform and interfaces, the GUIDs of the interfaces,
a pkg-config file and a CMake package for C++ clients of the server.")

configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/postinst.in ${CMAKE_CURRENT_BINARY_DIR}/debian/postinst @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/prerm.in ${CMAKE_CURRENT_BINARY_DIR}/debian/prerm @ONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
 ${CMAKE_CURRENT_BINARY_DIR}/debian/postinst ${CMAKE_CURRENT_BINARY_DIR}/debian/prerm
 ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)

include(CPack)
