# kestrel_add_typelib(<target> <idl> <out.tlb> [HEADER <file.h>] [IID <file_i.c>]
#                     [INCLUDE_DIRS <dir>...] [DEPENDS <file>...])
#
# Compiles <idl> with the MinGW widl of the configuration's architecture into
# the type library <out.tlb>; HEADER and IID also write the C/C++ declarations
# and the GUID definitions of the same IDL. <target> is a custom target (built
# by default) that other targets can depend on, e.g. a resource script that
# embeds the type library.
#
# The IDL may import the system IDL files ("oaidl.idl", "ocidl.idl", ...),
# include the MinGW C headers (<olectl.h> for the standard DISPIDs) and
# importlib("stdole2.tlb"); the IDL files and stdole2.tlb come from the
# dependency cache (KESTREL_MINGW_IDL_DIR, filled by scripts/build-deps.sh).

find_program(KESTREL_WIDL NAMES ${KESTREL_ARCH}-w64-mingw32-widl widl REQUIRED)
if(KESTREL_ARCH STREQUAL "i686")
  set(_kestrel_widl_arch --win32)
else()
  set(_kestrel_widl_arch --win64)
endif()
# The C headers of the same mingw-w64 release (wtypesbase.idl includes basetsd.h).
set(_kestrel_widl_headers /usr/${KESTREL_ARCH}-w64-mingw32/include)
if(NOT EXISTS "${KESTREL_MINGW_IDL_DIR}/oaidl.idl" OR NOT EXISTS "${KESTREL_MINGW_IDL_DIR}/stdole2.tlb")
  message(FATAL_ERROR "The IDL files for widl are missing from ${KESTREL_MINGW_IDL_DIR}: "
                      "run ${CMAKE_SOURCE_DIR}/scripts/build-deps.sh --arch ${KESTREL_ARCH}")
endif()

function(kestrel_add_typelib target idl out_tlb)
  cmake_parse_arguments(TL "" "HEADER;IID" "INCLUDE_DIRS;DEPENDS" ${ARGN})
  get_filename_component(idl "${idl}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(out_tlb "${out_tlb}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(idl_dir "${idl}" DIRECTORY)

  set(flags ${_kestrel_widl_arch} --nostdinc -I "${idl_dir}")
  foreach(dir IN LISTS TL_INCLUDE_DIRS)
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND flags -I "${dir}")
  endforeach()
  list(APPEND flags -I "${KESTREL_MINGW_IDL_DIR}" -I "${_kestrel_widl_headers}" -L "${KESTREL_MINGW_IDL_DIR}")

  set(outputs "${out_tlb}")
  set(commands COMMAND ${KESTREL_WIDL} ${flags} -t -o "${out_tlb}" "${idl}")
  if(TL_HEADER)
    get_filename_component(TL_HEADER "${TL_HEADER}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    list(APPEND outputs "${TL_HEADER}")
    list(APPEND commands COMMAND ${KESTREL_WIDL} ${flags} -h -o "${TL_HEADER}" "${idl}")
  endif()
  if(TL_IID)
    get_filename_component(TL_IID "${TL_IID}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    list(APPEND outputs "${TL_IID}")
    list(APPEND commands COMMAND ${KESTREL_WIDL} ${flags} -u -o "${TL_IID}" "${idl}")
  endif()

  get_filename_component(out_dir "${out_tlb}" DIRECTORY)
  get_filename_component(name "${out_tlb}" NAME)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
    ${commands}
    DEPENDS "${idl}" ${TL_DEPENDS}
    COMMENT "Compiling the type library ${name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
