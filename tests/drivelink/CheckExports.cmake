# Fails unless the dynamic symbols that libdrivelink.so defines are exactly its
# public API: the link manager, the registry and its global, the COM port paths.
#   cmake -DNM=nm -DLIB=libdrivelink.so -P CheckExports.cmake
execute_process(COMMAND ${NM} -D -C --defined-only ${LIB}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(allowed
  "^CCommuManage::" "^CCommuAction::" "^g_CommuAction$"
  "^SetComPortPath" "^GetComPortPath"
  "^(vtable|typeinfo|typeinfo name) for (CCommuManage|CCommuAction)$")
set(bad "")
set(count 0)
foreach(line IN LISTS lines)
  # "address type name"; the name may hold blanks.
  if(NOT line MATCHES "^[0-9a-f]+ ([A-Za-z]) (.+)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_2}")
  math(EXPR count "${count} + 1")
  set(ok FALSE)
  foreach(pattern IN LISTS allowed)
    if(name MATCHES "${pattern}")
      set(ok TRUE)
      break()
    endif()
  endforeach()
  if(NOT ok)
    string(APPEND bad "\n  ${name}")
  endif()
endforeach()
foreach(required "CCommuManage::UserAddTask" "CCommuAction::GetEthernetUDPManager" "g_CommuAction"
                 "SetComPortPath" "GetComPortPath")
  string(FIND "${out}" "${required}" at)
  if(at EQUAL -1)
    string(APPEND bad "\n  missing: ${required}")
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "libdrivelink.so exports more or less than its API:${bad}")
endif()
message(STATUS "libdrivelink.so exports ${count} symbols, all of its API")
