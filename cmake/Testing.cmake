# kestrel_add_test(<name> <target> [DISPLAY] [SIMCAM] [TIMEOUT <s>] [ARGS ...])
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
# SIMCAM: the Windows test talks to the simulated camera in the native simcam
# program (tests/lib/CameraUnderTest.h is the client of its control socket).
# In the win64 configuration the fixture simcam starts that program once per
# ctest run, with no cameras (a test adds its own through the control socket,
# at addresses of its own), through scripts/simcam-fixture.sh; the test finds
# the control address in the file named by KESTREL_SIMCAM_CONTROL_FILE (a
# drive-Z: path holding "127.0.0.1:<port>"). The program is
# KESTREL_NATIVE_SIMCAM, built by a native configuration. Native tests host
# the camera in-process: SIMCAM changes nothing there.
#
# kestrel_wine_path(<var> <unix path>) gives the Windows form of a path
# (drive Z:) for arguments of Windows test programs.

set(KESTREL_WINE_RUN ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)
set(KESTREL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(KESTREL_NATIVE_SIMCAM ${CMAKE_SOURCE_DIR}/build/linux/bin/simcam CACHE FILEPATH
    "The native simcam program that the Windows tests under Wine talk to (fixture simcam)")
set(KESTREL_SIMCAM_STATE ${CMAKE_BINARY_DIR}/simcam-fixture)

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

# The fixture simcam of the win64 configuration, registered with its first user.
# One fixture for the whole tree: test names are per directory, but all the
# fixture's users share one state directory, so a second copy would stop the
# first one's simcam.
function(kestrel_simcam_fixture)
  get_property(registered GLOBAL PROPERTY KESTREL_SIMCAM_FIXTURE)
  if(registered)
    return()
  endif()
  set_property(GLOBAL PROPERTY KESTREL_SIMCAM_FIXTURE TRUE)
  if(NOT EXISTS ${KESTREL_NATIVE_SIMCAM})
    message(WARNING "No native simcam at ${KESTREL_NATIVE_SIMCAM}: the tests that need it fail until it is "
                    "built (cmake --build <native build> --target simcam) or KESTREL_NATIVE_SIMCAM names it.")
  endif()
  set(fixture ${CMAKE_SOURCE_DIR}/scripts/simcam-fixture.sh)
  add_test(NAME simcam_setup COMMAND ${fixture} start ${KESTREL_SIMCAM_STATE} ${KESTREL_NATIVE_SIMCAM})
  set_tests_properties(simcam_setup PROPERTIES FIXTURES_SETUP simcam TIMEOUT 60)
  add_test(NAME simcam_cleanup COMMAND ${fixture} stop ${KESTREL_SIMCAM_STATE})
  set_tests_properties(simcam_cleanup PROPERTIES FIXTURES_CLEANUP simcam TIMEOUT 60)
endfunction()

function(kestrel_add_test name target)
  cmake_parse_arguments(KT "DISPLAY;SIMCAM" "TIMEOUT" "ARGS" ${ARGN})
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
    if(KT_SIMCAM)
      kestrel_simcam_fixture()
      set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED simcam)
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
                   "KESTREL_SIMCAM_CONTROL_FILE=Z:${KESTREL_SIMCAM_STATE}/control")
    endif()
  endif()
endfunction()

function(kestrel_wine_path var path)
  get_filename_component(path "${path}" ABSOLUTE)
  string(REPLACE "/" "\\" path "${path}")
  set(${var} "Z:${path}" PARENT_SCOPE)
endfunction()
