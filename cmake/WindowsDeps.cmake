# FFmpeg and tinyxml2 for the Windows configurations, cross-built by
# scripts/build-deps.sh into a cache outside the work tree.
#
# Defines:
#   kestrel::ffmpeg       avcodec, avutil and swscale (DLLs with import libraries)
#   kestrel::tinyxml2     static tinyxml2
#   KESTREL_FFMPEG_DLLS   the FFmpeg DLLs that travel with the binaries
#   KESTREL_FFMPEG_DLL_DIR, KESTREL_MINGW_IDL_DIR
#   kestrel_copy_runtime_dlls(<target>)  copies the FFmpeg DLLs next to <target>

if(DEFINED ENV{KESTREL_DEPS_CACHE} AND NOT "$ENV{KESTREL_DEPS_CACHE}" STREQUAL "")
  set(_kestrel_deps_default "$ENV{KESTREL_DEPS_CACHE}")
else()
  set(_kestrel_deps_default "$ENV{HOME}/.cache/kestrel-deps")
endif()
set(KESTREL_DEPS_CACHE "${_kestrel_deps_default}" CACHE PATH
    "Cache of the Windows third-party libraries built by scripts/build-deps.sh")

set(_kestrel_deps_index "${KESTREL_DEPS_CACHE}/deps-${KESTREL_ARCH}.cmake")
set(_kestrel_deps_hint
    "Build them with:\n  ${CMAKE_SOURCE_DIR}/scripts/build-deps.sh --arch ${KESTREL_ARCH}\n(or point KESTREL_DEPS_CACHE at an existing cache).")
if(NOT EXISTS "${_kestrel_deps_index}")
  message(FATAL_ERROR "The Windows ${KESTREL_ARCH} libraries (FFmpeg, tinyxml2) are missing from "
                      "${KESTREL_DEPS_CACHE}. ${_kestrel_deps_hint}")
endif()
include("${_kestrel_deps_index}")
# A rebuilt cache rewrites the index: configure again then.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_kestrel_deps_index}")

foreach(_prefix IN ITEMS "${KESTREL_FFMPEG_PREFIX}" "${KESTREL_TINYXML2_PREFIX}" "${KESTREL_MINGW_IDL_DIR}/..")
  if(NOT EXISTS "${_prefix}/.kestrel-stamp")
    message(FATAL_ERROR "${_prefix} is incomplete. ${_kestrel_deps_hint}")
  endif()
endforeach()

# FFmpeg: one imported DLL per library, linked by the full path of its import
# library (the global link options switch -Bstatic on and off, so -l is unsafe).
set(KESTREL_FFMPEG_DLL_DIR "${KESTREL_FFMPEG_PREFIX}/bin")
set(KESTREL_FFMPEG_DLLS)
add_library(kestrel::ffmpeg INTERFACE IMPORTED GLOBAL)
foreach(_lib IN ITEMS avcodec swscale avutil)
  file(GLOB _dll "${KESTREL_FFMPEG_DLL_DIR}/${_lib}-*.dll")
  set(_implib "${KESTREL_FFMPEG_PREFIX}/lib/lib${_lib}.dll.a")
  list(LENGTH _dll _n)
  if(NOT _n EQUAL 1 OR NOT EXISTS "${_implib}")
    message(FATAL_ERROR "FFmpeg's ${_lib} is missing from ${KESTREL_FFMPEG_PREFIX}. ${_kestrel_deps_hint}")
  endif()
  add_library(kestrel::ffmpeg_${_lib} SHARED IMPORTED GLOBAL)
  set_target_properties(kestrel::ffmpeg_${_lib} PROPERTIES
    IMPORTED_LOCATION "${_dll}"
    IMPORTED_IMPLIB "${_implib}"
    INTERFACE_INCLUDE_DIRECTORIES "${KESTREL_FFMPEG_PREFIX}/include")
  target_link_libraries(kestrel::ffmpeg INTERFACE kestrel::ffmpeg_${_lib})
  list(APPEND KESTREL_FFMPEG_DLLS "${_dll}")
endforeach()

add_library(kestrel::tinyxml2 STATIC IMPORTED GLOBAL)
set_target_properties(kestrel::tinyxml2 PROPERTIES
  IMPORTED_LOCATION "${KESTREL_TINYXML2_PREFIX}/lib/libtinyxml2.a"
  INTERFACE_INCLUDE_DIRECTORIES "${KESTREL_TINYXML2_PREFIX}/include")

# Global, so that the function works the same from every directory.
set_property(GLOBAL PROPERTY KESTREL_FFMPEG_DLLS "${KESTREL_FFMPEG_DLLS}")

function(kestrel_copy_runtime_dlls target)
  get_property(_dlls GLOBAL PROPERTY KESTREL_FFMPEG_DLLS)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_dlls} $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
