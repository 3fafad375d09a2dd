# The configure-time choice of the release key, case by case in child processes (a refusal ends
# its process): cmake -DMODULE=src/core/updates/release_key_source.cmake -P this file.
cmake_minimum_required(VERSION 3.25)
if(DEFINED CASE_KEY)
  include(${MODULE})
  korvallin_release_key_source("${CASE_KEY}" ${CASE_DEVELOPER} source)
  message("source=${source}")
  return()
endif()

set(key "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef")
# key | developer build | what the output must hold
set(cases
  "${key}|OFF|source=pinned"
  "${key}|ON|source=pinned"
  "|ON|source=throwaway"
  "|OFF|A build for users needs the release key"
  "abc|ON|must be 64 hex digits, not 3"
  "${key}x|OFF|must be hex digits")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 case_key)
  list(GET fields 1 developer)
  list(GET fields 2 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMODULE=${MODULE} -DCASE_KEY=${case_key} -DCASE_DEVELOPER=${developer}
                          -P ${CMAKE_CURRENT_LIST_FILE}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE failed)
  string(FIND "${out}${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "key '${case_key}', developer ${developer}: expected '${expected}', got: ${out}${err}")
  endif()
  if(expected MATCHES "^source=" AND failed)
    message(FATAL_ERROR "key '${case_key}', developer ${developer}: refused: ${err}")
  endif()
  if(NOT expected MATCHES "^source=" AND NOT failed)
    message(FATAL_ERROR "key '${case_key}', developer ${developer}: configured although refused")
  endif()
endforeach()
