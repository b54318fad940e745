# Runs the fixed-container writer of the native build and of the cross
# build (under its emulator) and compares what they wrote, byte for byte.
# The one field allowed to differ is the attribute bits, which each
# platform takes from its own file metadata: the native build stores
# "normal" (0x80), Windows "normal" or, as Wine reports every regular file,
# "archive" (0x20).
#
# cmake -DNATIVE=prog -DCROSS=prog.exe -DEMULATOR=wine -DWORK=dir -P compare_containers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/script_arguments.cmake)
require_variables(NATIVE CROSS EMULATOR WORK)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
# Output through files: Wine's helper processes hold a pipe open for seconds.
execute_process(COMMAND "${NATIVE}" "${WORK}/native" RESULT_VARIABLE native_result)
execute_process(COMMAND ${EMULATOR} "${CROSS}" "${WORK}/cross" RESULT_VARIABLE cross_result
                OUTPUT_FILE "${WORK}/cross-output" ERROR_FILE "${WORK}/cross-output")
if(NOT native_result EQUAL 0 OR NOT cross_result EQUAL 0)
  message(FATAL_ERROR "writers failed: native ${native_result}, cross ${cross_result}")
endif()

# Header: signature 8, key check 8, mode tag 3, date 8, name length 4, the
# name "input.bin" (9), plain size 4; then the attributes, 4 bytes.
math(EXPR attr_at "8 + 8 + 3 + 8 + 4 + 9 + 4")
math(EXPR after_attr "${attr_at} + 4")
foreach(name chained.qrn plain.qrn)
  file(READ "${WORK}/native/${name}" native HEX)
  file(READ "${WORK}/cross/${name}" cross HEX)
  string(LENGTH "${native}" native_length)
  string(LENGTH "${cross}" cross_length)
  if(NOT native_length EQUAL cross_length)
    message(FATAL_ERROR "${name}: ${native_length} hex digits natively, ${cross_length} from the cross build")
  endif()
  math(EXPR hex_attr "2 * ${attr_at}")
  math(EXPR hex_after "2 * ${after_attr}")
  string(SUBSTRING "${native}" ${hex_attr} 8 native_attr)
  string(SUBSTRING "${cross}" ${hex_attr} 8 cross_attr)
  if(NOT native_attr STREQUAL "80000000")
    message(FATAL_ERROR "${name}: native attribute bits ${native_attr}, expected 80000000 (normal)")
  endif()
  if(NOT cross_attr MATCHES "^(80000000|20000000)$")
    message(FATAL_ERROR "${name}: Windows attribute bits ${cross_attr}, expected normal or archive")
  endif()
  string(SUBSTRING "${native}" 0 ${hex_attr} native_head)
  string(SUBSTRING "${cross}" 0 ${hex_attr} cross_head)
  string(SUBSTRING "${native}" ${hex_after} -1 native_rest)
  string(SUBSTRING "${cross}" ${hex_after} -1 cross_rest)
  if(NOT native_head STREQUAL cross_head OR NOT native_rest STREQUAL cross_rest)
    message(FATAL_ERROR "${name}: the containers differ")
  endif()
  math(EXPR bytes "${native_length} / 2")
  message(STATUS "${name}: ${bytes} bytes, identical but for the attribute bits (native ${native_attr}, Windows ${cross_attr})")
endforeach()
