# kestrel_add_test(<name> <target> [DISPLAY] [TIMEOUT <s>] [ARGS ...])
#
# Natively the test program runs directly. In the win64 configuration it runs
# under 64-bit Wine through scripts/wine-run.sh, inside one fresh WINEPREFIX per
# ctest run (fixture wine_prefix) and with LC_ALL=zh_CN.UTF-8 (code page 936);
# the FFmpeg DLLs and the build's bin directory are on its DLL search path.
# DISPLAY tests get an Xvfb server and a Wine session (desktop, registry copy)
# of their own. The program's stdout and stderr reach ctest as one stream.
# The win32 configuration builds its tests but cannot run 32-bit programs here,
# so nothing is registered there.
#
# kestrel_wine_path(<var> <unix path>) gives the Windows form of a path
# (drive Z:) for arguments of Windows test programs.

set(KESTREL_WINE_RUN ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)
set(KESTREL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)

if(WIN32 AND KESTREL_ARCH STREQUAL "x86_64" AND NOT TEST wine_prefix_setup)
  add_test(NAME wine_prefix_setup
           COMMAND ${KESTREL_WINE_RUN} --prefix ${KESTREL_WINE_PREFIX} --create)
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
  add_test(NAME wine_prefix_cleanup
           COMMAND ${KESTREL_WINE_RUN} --prefix ${KESTREL_WINE_PREFIX} --shutdown)
  set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine_prefix TIMEOUT 60)
endif()

# kestrel_wine_command(<var> [DISPLAY]): the runner's command line up to and
# without "--", for tests that wrap the runner themselves.
function(kestrel_wine_command out)
  cmake_parse_arguments(KW "DISPLAY" "" "" ${ARGN})
  set(cmd ${KESTREL_WINE_RUN} --prefix ${KESTREL_WINE_PREFIX})
  if(KW_DISPLAY)
    list(APPEND cmd --display)
  endif()
  list(APPEND cmd --path ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  if(KESTREL_FFMPEG_DLL_DIR)
    list(APPEND cmd --path ${KESTREL_FFMPEG_DLL_DIR})
  endif()
  set(${out} ${cmd} PARENT_SCOPE)
endfunction()

function(kestrel_add_test name target)
  cmake_parse_arguments(KT "DISPLAY" "TIMEOUT" "ARGS" ${ARGN})
  if(NOT KT_TIMEOUT)
    set(KT_TIMEOUT 300)
  endif()
  if(NOT WIN32)
    add_test(NAME ${name} COMMAND $<TARGET_FILE:${target}> ${KT_ARGS})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${KT_TIMEOUT})
  elseif(KESTREL_ARCH STREQUAL "x86_64")
    set(display)
    if(KT_DISPLAY)
      set(display DISPLAY)
    endif()
    kestrel_wine_command(runner ${display})
    add_test(NAME ${name}
             COMMAND ${runner} -- $<TARGET_FILE:${target}> ${KT_ARGS}
             WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT ${KT_TIMEOUT})
  endif()
endfunction()

function(kestrel_wine_path var path)
  get_filename_component(path "${path}" ABSOLUTE)
  string(REPLACE "/" "\\" path "${path}")
  set(${var} "Z:${path}" PARENT_SCOPE)
endfunction()
