# Makes the build tree's throw-away signing seed once and writes its public key as a header.
# -DSIGN=korvallin-sign -DSEED=seed file -DHEADER=header to write
if(NOT EXISTS ${SEED})
  execute_process(COMMAND ${SIGN} keygen ${SEED} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "korvallin-sign keygen failed")
  endif()
endif()
execute_process(COMMAND ${SIGN} public ${SEED} OUTPUT_VARIABLE hex OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "korvallin-sign public failed")
endif()
file(CONFIGURE OUTPUT ${HEADER} CONTENT "#pragma once\n#define KORVALLIN_RELEASE_KEY_HEX \"${hex}\"\n")
