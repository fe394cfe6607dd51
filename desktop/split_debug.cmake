# Keeps the debug information of one binary in a file of its own, named by the
# binary's build ID as gdb looks for it:
#   cmake -DBINARY=FILE -DDEBUG_DIR=DIR -DOBJCOPY=objcopy -DREADELF=readelf -P split_debug.cmake
# writes DIR/.build-id/NN/REST.debug (gdb -iex "set debug-file-directory DIR").
execute_process(COMMAND ${READELF} -n ${BINARY} OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${BINARY} has no build ID")
endif()
set(folder ${DEBUG_DIR}/.build-id/${CMAKE_MATCH_1})
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${BINARY} ${folder}/${CMAKE_MATCH_2}.debug
  COMMAND_ERROR_IS_FATAL ANY)
