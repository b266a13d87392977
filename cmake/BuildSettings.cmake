# Build settings of the program: the product web origin, the front-end directory and the main
# window's URL. Each set becomes an object library holding the settings and the packed front end,
# so the program and in-window test builds share one core library.

# Checks an origin and returns its host name in OUT_HOST; stops configuring on a bad value.
function(karvelqorva_check_origin origin out_host)
  if(NOT origin MATCHES "^(https?)://([^/?#@ ]+)/$")
    message(FATAL_ERROR
      "KARVELQORVA_WEB_ORIGIN must be an http or https URL whose path is '/', "
      "such as https://qorva.karvel.ai/ (got '${origin}')")
  endif()
  string(REGEX REPLACE ":[0-9]+$" "" host_name "${CMAKE_MATCH_2}")
  set(${out_host} "${host_name}" PARENT_SCOPE)
endfunction()

function(karvelqorva_add_settings target)
  cmake_parse_arguments(ARG "" "ORIGIN;FRONTEND;WINDOW_URL" "" ${ARGN})
  karvelqorva_check_origin("${ARG_ORIGIN}" host)
  if(NOT IS_DIRECTORY "${ARG_FRONTEND}")
    message(FATAL_ERROR "KARVELQORVA_FRONTEND_DIR must be a directory (got '${ARG_FRONTEND}')")
  endif()
  set(window_url "${ARG_WINDOW_URL}")
  if(window_url STREQUAL "")
    set(window_url "${ARG_ORIGIN}")
  endif()
  if(window_url MATCHES "^[ \t]|[ \t]$|[\"\\\\\n]")
    message(FATAL_ERROR "KARVELQORVA_WINDOW_URL must be a URL or an application path (got '${window_url}')")
  endif()

  set(dir "${CMAKE_BINARY_DIR}/generated/${target}")
  file(MAKE_DIRECTORY "${dir}")
  set(KQ_ORIGIN "${ARG_ORIGIN}")
  set(KQ_WINDOW_URL "${window_url}")
  configure_file("${PROJECT_SOURCE_DIR}/src/config/build_settings.cpp.in" "${dir}/build_settings.cpp" @ONLY)
  file(GLOB_RECURSE frontend_files CONFIGURE_DEPENDS "${ARG_FRONTEND}/*")
  add_custom_command(
    OUTPUT "${dir}/assets_data.cpp"
    COMMAND karvelqorva_embed assets "${ARG_FRONTEND}" "${dir}/assets_data.cpp"
            "KARVELQORVA_WEB_ORIGIN=${ARG_ORIGIN}" "KARVELQORVA_WEB_HOST=${host}"
    DEPENDS karvelqorva_embed ${frontend_files}
    COMMENT "Packing ${ARG_FRONTEND} for ${target}")
  add_library(${target} OBJECT "${dir}/build_settings.cpp" "${dir}/assets_data.cpp")
  target_link_libraries(${target} PUBLIC karvelqorva_core)
endfunction()
