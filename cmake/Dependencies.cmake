# Third-party libraries.
#   natively: Debian's -dev packages (FFmpeg, libpcap, tinyxml2);
#   Windows : FFmpeg and tinyxml2 cross-built by scripts/build-deps.sh into a
#             cache outside the work tree; wpcap.dll is loaded at run time.
# Every consumer links the imported targets kestrel::ffmpeg, kestrel::tinyxml2
# and (natively) kestrel::pcap. On Windows, TypeLib.cmake adds
# kestrel_add_typelib() (widl with the mingw-w64 IDL files from the same cache).

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KESTREL_FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
  pkg_check_modules(KESTREL_TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
  pkg_check_modules(KESTREL_PCAP REQUIRED IMPORTED_TARGET libpcap)
  add_library(kestrel::ffmpeg ALIAS PkgConfig::KESTREL_FFMPEG)
  add_library(kestrel::tinyxml2 ALIAS PkgConfig::KESTREL_TINYXML2)
  add_library(kestrel::pcap ALIAS PkgConfig::KESTREL_PCAP)
  # The libraries are system libraries here: nothing to copy.
  function(kestrel_copy_runtime_dlls target)
  endfunction()
else()
  include(WindowsDeps)
  include(TypeLib)
endif()

# GoogleTest from Debian's source package, built with the project's compiler
# (the same source for the native and the MinGW builds).
if(KESTREL_TESTS AND NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
