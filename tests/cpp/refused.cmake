# Compiles one case of refused.cpp: -DCXX=... -DSTD=17 -DSRC=... -DCASE=...
# -DINCLUDES="a;b" -DEXPECT=regex. The case "accepted" must compile; every
# other must fail with output matching EXPECT.
set(args -std=c++${STD} -fsyntax-only -Wall -Wextra -Werror -pedantic -DKALDO_CASE_${CASE}=1)
foreach(dir ${INCLUDES})
  list(APPEND args -I${dir})
endforeach()
execute_process(COMMAND ${CXX} ${args} ${SRC} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(CASE STREQUAL "accepted")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the accepted case does not compile:\n${out}")
  endif()
elseif(rc EQUAL 0)
  message(FATAL_ERROR "case ${CASE} compiled; it must be refused")
elseif(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "case ${CASE} was refused without the message /${EXPECT}/:\n${out}")
endif()
