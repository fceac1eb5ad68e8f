# kestrel_add_test(<name> <target> [DISPLAY] [ARGS ...])
#
# Natively the test program runs directly. In the win64 configuration it runs
# under 64-bit Wine through scripts/wine-run.sh, inside one fresh WINEPREFIX per
# ctest run (fixture wine_prefix) and with LC_ALL=zh_CN.UTF-8 (code page 936);
# DISPLAY tests also get an Xvfb server. The win32 configuration builds its
# tests but cannot run 32-bit programs here, so nothing is registered there.

set(KESTREL_WINE_RUN ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)
set(KESTREL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)

if(WIN32 AND KESTREL_ARCH STREQUAL "x86_64" AND NOT TEST wine_prefix_setup)
  add_test(NAME wine_prefix_setup
           COMMAND ${KESTREL_WINE_RUN} --prefix ${KESTREL_WINE_PREFIX} --create)
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
  add_test(NAME wine_prefix_cleanup
           COMMAND ${KESTREL_WINE_RUN} --prefix ${KESTREL_WINE_PREFIX} --shutdown)
  set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine_prefix)
endif()

function(kestrel_add_test name target)
  cmake_parse_arguments(KT "DISPLAY" "TIMEOUT" "ARGS" ${ARGN})
  if(NOT KT_TIMEOUT)
    set(KT_TIMEOUT 300)
  endif()
  if(NOT WIN32)
    add_test(NAME ${name} COMMAND $<TARGET_FILE:${target}> ${KT_ARGS})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${KT_TIMEOUT})
  elseif(KESTREL_ARCH STREQUAL "x86_64")
    set(_disp)
    if(KT_DISPLAY)
      set(_disp --display)
    endif()
    add_test(NAME ${name}
             COMMAND ${KESTREL_WINE_RUN} --prefix ${KESTREL_WINE_PREFIX} ${_disp}
                     -- $<TARGET_FILE:${target}> ${KT_ARGS}
             WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT ${KT_TIMEOUT})
  endif()
endfunction()
