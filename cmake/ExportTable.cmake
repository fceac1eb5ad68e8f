# kestrel_built_exports(TABLE OUT): the exports of TABLE (exports.tsv) whose
# state is "built", as a list of ORDINAL:NAME entries in the table's order.
# Used in a configure step and in script mode (cmake -P).
function(kestrel_built_exports table out)
  file(STRINGS ${table} _rows REGEX "^[0-9]")
  set(_list "")
  foreach(_row IN LISTS _rows)
    string(REPLACE "\t" ";" _f "${_row}")
    list(GET _f 0 _ord)
    list(GET _f 1 _name)
    list(GET _f 4 _state)
    if(_state STREQUAL "built")
      list(APPEND _list "${_ord}:${_name}")
    endif()
  endforeach()
  set(${out} "${_list}" PARENT_SCOPE)
endfunction()
