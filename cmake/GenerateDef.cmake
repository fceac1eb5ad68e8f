# Writes the module-definition file of JxLPRSDK.dll.
# Inputs: NM, ARCHIVE (the static core), TABLE (exports.tsv), OUT, LIBRARY.
# Every export whose state is "built" must be defined in the core; its
# decorated stdcall name (i686: Name@N) goes into the file, and the linker's
# --kill-at exports it under the plain name at its fixed ordinal while the
# import library keeps the decorated symbol that stdcall callers reference.
execute_process(COMMAND ${NM} -g --defined-only ${ARCHIVE}
                OUTPUT_VARIABLE _syms RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${ARCHIVE}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ExportTable.cmake)
kestrel_built_exports(${TABLE} _built)
set(_out "LIBRARY ${LIBRARY}\nEXPORTS\n")
foreach(_export IN LISTS _built)
  string(REPLACE ":" ";" _f "${_export}")
  list(GET _f 0 _ord)
  list(GET _f 1 _name)
  if(_syms MATCHES " T _?(${_name}@[0-9]+)\n")
    string(APPEND _out "  ${CMAKE_MATCH_1} @${_ord}\n")
  elseif(_syms MATCHES " T (${_name})\n")
    string(APPEND _out "  ${_name} @${_ord}\n")
  else()
    message(FATAL_ERROR "export ${_name} (ordinal ${_ord}) is marked built but not defined in the core")
  endif()
endforeach()
file(WRITE ${OUT}.tmp "${_out}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
