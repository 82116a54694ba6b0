# Packages, made with CPack from the install rules:
#
#   Linux    a .deb (cpack -G DEB) and a .tar.gz (cpack -G TGZ)
#   Windows  a .zip (cpack -G ZIP), also when cross-built with MinGW-w64
#   others   a .tar.gz
#
#   cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVRA_BUILD_TESTS=OFF
#   cmake --build build/package && (cd build/package && cpack)
#
# The version is the project's. `.ci/package` builds the Linux packages,
# installs the .deb into a temporary root and runs the program from there.
#
# Cache variables:
#   KELVRA_PACKAGE_MAINTAINER  the Maintainer field of the .deb

# --- what is installed besides the program and its word sets ---------------

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .)
else()
  # The manual page, compressed as Debian's policy asks when gzip is there.
  set(KELVRA_MAN_SOURCE ${PROJECT_SOURCE_DIR}/docs/kelvra.1)
  find_program(KELVRA_GZIP gzip)
  mark_as_advanced(KELVRA_GZIP)
  if(KELVRA_GZIP)
    set(KELVRA_MAN_PAGE ${PROJECT_BINARY_DIR}/man/kelvra.1.gz)
    add_custom_command(OUTPUT ${KELVRA_MAN_PAGE}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E copy ${KELVRA_MAN_SOURCE} ${PROJECT_BINARY_DIR}/man/kelvra.1
      COMMAND ${KELVRA_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/kelvra.1
      DEPENDS ${KELVRA_MAN_SOURCE}
      COMMENT "Compressing the manual page"
      VERBATIM)
    add_custom_target(kelvra_man ALL DEPENDS ${KELVRA_MAN_PAGE})
  else()
    set(KELVRA_MAN_PAGE ${KELVRA_MAN_SOURCE})
  endif()
  install(FILES ${KELVRA_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# --- the packages -----------------------------------------------------------

set(KELVRA_PACKAGE_MAINTAINER "kelvra maintainers <maintainers@kelvra.example>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "kelvra maintainers")
set(CPACK_PACKAGE_CONTACT "${KELVRA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of at most 79 characters, as a Debian description wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "kelvra lists a TALIM source program on standard output, re-indented by its"
  "block commands, with the letter case of command words, function names and"
  "variables set to chosen styles. Comments can be stripped, included files"
  "expanded in place, and page headers and line numbers added for printing."
  "The vocabulary comes from two plain word lists beside the program.")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR TGZ DEB)
else()
  set(CPACK_GENERATOR TGZ)
endif()

# Debian: kelvra_1.0.0_amd64.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELVRA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# The dependencies are computed from the executable when dpkg-shlibdeps can
# do it; otherwise the two libraries every C++ program here needs are named.
find_program(KELVRA_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(KELVRA_DPKG_SHLIBDEPS)
set(_kelvra_shlibdeps OFF)
if(KELVRA_DPKG_SHLIBDEPS)
  execute_process(COMMAND ${KELVRA_DPKG_SHLIBDEPS} --version
                  RESULT_VARIABLE _kelvra_rc OUTPUT_QUIET ERROR_QUIET)
  if(_kelvra_rc EQUAL 0)
    set(_kelvra_shlibdeps ON)
  endif()
endif()
if(_kelvra_shlibdeps)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()
unset(_kelvra_shlibdeps)
unset(_kelvra_rc)

include(CPack)
