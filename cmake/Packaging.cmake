# Installing the program and packaging it for Debian.
#
# The program's name, identifier and version are read from the configuration record, so that the
# installed files are named as the running program names itself (its application id, the
# window's class, the About dialog's icon).
include(GNUInstallDirs)

file(READ "${PROJECT_SOURCE_DIR}/src/config/configuration.cpp" kq_configuration)
foreach(field product_name version identifier)
  if(NOT kq_configuration MATCHES "c\\.${field} = \"([^\"]+)\";")
    message(FATAL_ERROR "src/config/configuration.cpp sets no ${field}")
  endif()
  set(kq_${field} "${CMAKE_MATCH_1}")
endforeach()
if(NOT kq_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "the project's version ${PROJECT_VERSION} is not the configuration's ${kq_version}")
endif()

set(KQ_ID "${kq_identifier}")
set(KQ_NAME "${kq_product_name}")
set(KQ_VERSION "${kq_version}")
set(KQ_BINARY "karvelqorva")
string(TOUPPER "${KQ_BINARY}" KQ_BINARY_UPPER)
set(KQ_ORIGIN "${KARVELQORVA_WEB_ORIGIN}")

set(pkg "${CMAKE_CURRENT_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${pkg}")
configure_file(packaging/desktop.in "${pkg}/${KQ_ID}.desktop" @ONLY)
configure_file(packaging/metainfo.xml.in "${pkg}/${KQ_ID}.metainfo.xml" @ONLY)
configure_file(packaging/karvelqorva.1.in "${pkg}/${KQ_BINARY}.1" @ONLY)
# Debian wants the manual page and the changelog compressed, without timestamps.
add_custom_command(
  OUTPUT "${pkg}/${KQ_BINARY}.1.gz" "${pkg}/changelog.gz"
  COMMAND gzip -9n -c "${pkg}/${KQ_BINARY}.1" > "${pkg}/${KQ_BINARY}.1.gz"
  COMMAND gzip -9n -c "${PROJECT_SOURCE_DIR}/packaging/changelog" > "${pkg}/changelog.gz"
  DEPENDS "${pkg}/${KQ_BINARY}.1" "${PROJECT_SOURCE_DIR}/packaging/changelog"
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(karvelqorva_docs ALL DEPENDS "${pkg}/${KQ_BINARY}.1.gz" "${pkg}/changelog.gz")

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)
install(TARGETS karvelqorva RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${pkg}/${KQ_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${pkg}/${KQ_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(icon "32x32:32x32.png" "128x128:128x128.png" "256x256:128x128@2x.png")
  string(REPLACE ":" ";" parts "${icon}")
  list(GET parts 0 size)
  list(GET parts 1 file)
  install(FILES "icons/${file}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps"
          RENAME "${KQ_ID}.png")
endforeach()
install(FILES icons/icon.svg DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME "${KQ_ID}.svg")
install(FILES "${pkg}/${KQ_BINARY}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES packaging/copyright "${pkg}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${KQ_BINARY}")

# Sets the package-kind marker in the staged program.
add_executable(karvelqorva_package_marker tools/package_marker.cpp)
target_link_libraries(karvelqorva_package_marker PRIVATE karvelqorva_core)

# The package check: the program with a local page that reports its package's kind, packaged
# alone the same way (tools/check_package.sh installs nothing; it runs it from the package).
option(KARVELQORVA_PACKAGE_CHECK "Also package the package check" OFF)
if(KARVELQORVA_PACKAGE_CHECK)
  karvelqorva_add_settings(karvelqorva_check_settings
    ORIGIN "http://127.0.0.1:48768/" FRONTEND "${PROJECT_SOURCE_DIR}/tests/package/www"
    WINDOW_URL "index.html")
  add_executable(karvelqorva_package_check src/app/main.cpp)
  target_link_libraries(karvelqorva_package_check PRIVATE karvelqorva_shell
                        karvelqorva_check_settings)
  install(TARGETS karvelqorva_package_check RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
          COMPONENT check EXCLUDE_FROM_ALL)
endif()

# --- The Debian package ---------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${KQ_BINARY}")
set(CPACK_PACKAGE_VERSION "${KQ_VERSION}")
set(CPACK_PACKAGE_VENDOR "Karvel")
set(CPACK_PACKAGE_CONTACT "Karvel <desktop@karvel.ai>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop window for the ${KQ_NAME} web workspace")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "This program opens the ${KQ_NAME} web application in a window of its own,
with the usual application menu, keyboard shortcuts and copy and paste.
Logins and settings are kept between runs, and a page of its own explains
when the service cannot be reached.")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION "web")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KARVELQORVA_WEB_ORIGIN}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME "${KQ_BINARY}")
set(CPACK_DEBIAN_PROGRAM_FILE_NAME DEB-DEFAULT)
if(KARVELQORVA_PACKAGE_CHECK)
  list(APPEND CPACK_COMPONENTS_ALL check)
  set(CPACK_DEBIAN_CHECK_PACKAGE_NAME "${KQ_BINARY}-package-check")
  set(CPACK_DEBIAN_CHECK_FILE_NAME DEB-DEFAULT)
  set(CPACK_COMPONENT_CHECK_DESCRIPTION "Checks the package kind the program reports")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
# After the files are staged and stripped, before the package's checksums are taken.
set(KQ_MARKER_TOOL "$<TARGET_FILE:karvelqorva_package_marker>")
file(GENERATE OUTPUT "${pkg}/mark_package.cmake" CONTENT
"file(GLOB_RECURSE programs \"\${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*\")
list(FILTER programs INCLUDE REGEX \"/bin/${KQ_BINARY}[^/]*$\")
if(NOT programs)
  message(FATAL_ERROR \"the staged package holds no ${KQ_BINARY}\")
endif()
foreach(program \${programs})
  execute_process(COMMAND \"${KQ_MARKER_TOOL}\" set \"\${program}\" _VAR_DEB
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR \"setting the package-kind marker of \${program} failed\")
  endif()
endforeach()
")
set(CPACK_PRE_BUILD_SCRIPTS "${pkg}/mark_package.cmake")
include(CPack)
