# The macOS build: the AppKit + WKWebView backend (src/native/cocoa/, Objective-C++ with ARC) and
# the program as an application bundle, and here the check that compiles that backend.

# The bundle's Info.plist is written from the configuration record by a small tool. It is plain
# C++, built with the tests too, so that it stays compiled where the bundle cannot be made.
if(KARVELQORVA_COCOA OR KARVELQORVA_TESTS)
  add_executable(karvelqorva_info_plist tools/info_plist.cpp)
  target_link_libraries(karvelqorva_info_plist PRIVATE karvelqorva_core karvelqorva_settings)
endif()

if(NOT KARVELQORVA_COCOA)
  # Elsewhere, the macOS check: the macOS build's plain C++ compiled with clang against the macOS
  # C library surface of tools/macos_check/libc/, and the backend against GNUstep's AppKit headers
  # and the project's WebKit stand-in (tools/macos_check.sh). `cmake --build --preset macos-check`.
  add_custom_target(macos_check
    COMMAND bash "${PROJECT_SOURCE_DIR}/tools/macos_check.sh"
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    COMMENT "Compiling the macOS build's C++ and its backend"
    USES_TERMINAL VERBATIM)
  return()
endif()

if(NOT APPLE)
  message(FATAL_ERROR "KARVELQORVA_COCOA builds the macOS program and needs macOS; "
                      "on this system `bash tools/macos_check.sh` compiles the backend")
endif()

enable_language(OBJCXX)
set(CMAKE_OBJCXX_STANDARD 20)
set(CMAKE_OBJCXX_STANDARD_REQUIRED ON)
set(CMAKE_OBJCXX_EXTENSIONS OFF)

file(READ "${PROJECT_SOURCE_DIR}/src/config/configuration.cpp" kq_configuration)
if(NOT kq_configuration MATCHES "c\\.product_name = \"([^\"]+)\";")
  message(FATAL_ERROR "src/config/configuration.cpp sets no product_name")
endif()
set(kq_bundle_name "${CMAKE_MATCH_1}")

file(GLOB COCOA_SOURCES CONFIGURE_DEPENDS src/native/cocoa/*.mm)
add_library(karvelqorva_cocoa STATIC ${COCOA_SOURCES})
target_compile_options(karvelqorva_cocoa PRIVATE -fobjc-arc)
if(KARVELQORVA_THREAD_CHECKS)
  target_compile_definitions(karvelqorva_cocoa PRIVATE KQ_THREAD_CHECKS=1)
endif()
target_link_libraries(karvelqorva_cocoa PRIVATE karvelqorva_native karvelqorva_config
                      karvelqorva_base PUBLIC "-framework AppKit"
                      "-framework CoreGraphics"
                      "-framework WebKit")

# The application on the Cocoa backend, as <product name>.app.
add_library(karvelqorva_shell INTERFACE)
target_link_libraries(karvelqorva_shell INTERFACE karvelqorva_app karvelqorva_cocoa
                      karvelqorva_core)
set(kq_icon "${PROJECT_SOURCE_DIR}/icons/icon.icns")
set_source_files_properties("${kq_icon}" PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
add_executable(karvelqorva MACOSX_BUNDLE src/app/main.cpp "${kq_icon}")
target_link_libraries(karvelqorva PRIVATE karvelqorva_shell karvelqorva_settings)
set_target_properties(karvelqorva PROPERTIES OUTPUT_NAME "${kq_bundle_name}")
add_custom_command(TARGET karvelqorva POST_BUILD
  COMMAND karvelqorva_info_plist "$<TARGET_BUNDLE_CONTENT_DIR:karvelqorva>/Info.plist"
          "$<TARGET_FILE_NAME:karvelqorva>" icon.icns
  COMMENT "Writing the bundle's Info.plist from the configuration"
  VERBATIM)
install(TARGETS karvelqorva BUNDLE DESTINATION .)
