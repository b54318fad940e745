# The command-line tool of a cross build, run under its emulator as a user
# there would run it: a round trip, info, a wrong key, the refusal to
# replace an existing file, the names of a path written with "\",
# the system's reason for a missing input and several files in one
# command. The key comes from QUARNEL_KEY.
#
# cmake -DCLI=quarnel.exe -DEMULATOR=wine -DWORK=dir -P cli_under_emulator.cmake
include(${CMAKE_CURRENT_LIST_DIR}/script_arguments.cmake)
require_variables(CLI EMULATOR WORK)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
string(REPEAT "a line of notes to keep safe\n" 400 text)
file(WRITE "${WORK}/notes.txt" "${text}")

# run(EXPECTED_STATUS OUTPUT_VARIABLE args...). Output goes through files:
# Wine's helper processes keep a pipe open for seconds after the program ends.
function(run expect out)
  execute_process(COMMAND ${EMULATOR} "${CLI}" ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status
                  OUTPUT_FILE "${WORK}/../cli-stdout" ERROR_FILE "${WORK}/../cli-stderr")
  file(READ "${WORK}/../cli-stdout" stdout)
  file(READ "${WORK}/../cli-stderr" stderr)
  if(NOT status EQUAL expect)
    message(FATAL_ERROR "quarnel ${ARGN}: exit status ${status}, expected ${expect}\n${stdout}${stderr}")
  endif()
  set(${out} "${stdout}${stderr}" PARENT_SCOPE)
endfunction()

set(ENV{QUARNEL_KEY} "correct horse battery")
run(0 ignored encrypt notes.txt)
if(NOT EXISTS "${WORK}/notes.txt.qrn")
  message(FATAL_ERROR "encrypt did not write the proposed name notes.txt.qrn")
endif()
run(0 info info notes.txt.qrn)
# A new Windows file carries the archive bit, and info names it.
if(NOT info MATCHES "name: +\"notes.txt\"" OR NOT info MATCHES "plain size: +11600 bytes"
   OR NOT info MATCHES "attributes: +0x000000(20|80) \\((archive|normal)\\)")
  message(FATAL_ERROR "info shows the wrong record:\n${info}")
endif()
run(0 ignored decrypt -o restored.txt notes.txt.qrn)
file(READ "${WORK}/restored.txt" restored)
if(NOT restored STREQUAL text)
  message(FATAL_ERROR "the restored file differs from the original")
endif()

set(ENV{QUARNEL_KEY} "wrong horse")
run(5 wrong decrypt -o other.txt notes.txt.qrn)
if(NOT wrong MATCHES "wrong key" OR EXISTS "${WORK}/other.txt")
  message(FATAL_ERROR "a wrong key was not reported, or left a file:\n${wrong}")
endif()

set(ENV{QUARNEL_KEY} "correct horse battery")
file(WRITE "${WORK}/restored.txt" "keep me")
run(73 refused decrypt -o restored.txt notes.txt.qrn)
file(READ "${WORK}/restored.txt" kept)
if(NOT refused MATCHES "use --force" OR NOT kept STREQUAL "keep me")
  message(FATAL_ERROR "an existing output was replaced without --force:\n${refused}")
endif()
# A path written with "\" records only its last component, and the
# container's name is the whole file name with ".qrn" after it.
file(MAKE_DIRECTORY "${WORK}/sub.d")
file(WRITE "${WORK}/sub.d/plain" "no extension")
run(0 ignored encrypt "sub.d\\plain")
if(NOT EXISTS "${WORK}/sub.d/plain.qrn")
  file(GLOB made RELATIVE "${WORK}" "${WORK}/*" "${WORK}/sub.d/*")
  message(FATAL_ERROR "encrypt sub.d\\plain proposed another name than sub.d\\plain.qrn: ${made}")
endif()
run(0 info info "sub.d\\plain.qrn")
if(NOT info MATCHES "name: +\"plain\"\n")
  message(FATAL_ERROR "encrypt sub.d\\plain recorded more than its last component:\n${info}")
endif()

run(0 ignored decrypt --force -o restored.txt notes.txt.qrn)
file(READ "${WORK}/restored.txt" restored)
if(NOT restored STREQUAL text)
  message(FATAL_ERROR "--force did not replace the output")
endif()
# A missing input gives the system's reason; three files go both ways in one command.
run(1 missing encrypt -o absent.qrn absent.txt)
if(NOT missing MATCHES "\"absent.txt\": cannot open or read the input: [A-Za-z]")
  message(FATAL_ERROR "a missing input was reported without the system's reason:\n${missing}")
endif()
file(MAKE_DIRECTORY "${WORK}/many" "${WORK}/back")
foreach(n one two three)
  file(WRITE "${WORK}/many/${n}.txt" "${n}: ${text}")
endforeach()
run(0 ignored encrypt -j 2 many/one.txt many/two.txt many/three.txt)
run(0 ignored decrypt -O back many/one.txt.qrn many/two.txt.qrn many/three.txt.qrn)
foreach(n one two three)
  file(READ "${WORK}/back/${n}.txt" back)
  if(NOT back STREQUAL "${n}: ${text}")
    message(FATAL_ERROR "back/${n}.txt does not hold what many/${n}.txt held")
  endif()
endforeach()
# A walk follows no link out of its tree: a link to a folder or a file
# outside (a reparse point to the system, which std::filesystem takes for
# what it leads to) is named and skipped, and nothing is written outside.
file(MAKE_DIRECTORY "${WORK}/tree/sub" "${WORK}/outside")
file(WRITE "${WORK}/tree/sub/inside" "inside")
file(WRITE "${WORK}/outside/secret" "outside")
file(CREATE_LINK "../outside" "${WORK}/tree/link" SYMBOLIC)
file(CREATE_LINK "../outside/secret" "${WORK}/tree/file-link" SYMBOLIC)
run(0 walked encrypt -r tree)
if(NOT walked MATCHES "skipped \"tree/link\": a link, which a walk does not follow"
   OR EXISTS "${WORK}/outside/secret.qrn" OR NOT EXISTS "${WORK}/tree/sub/inside.qrn")
  file(GLOB made RELATIVE "${WORK}" "${WORK}/outside/*")
  message(FATAL_ERROR "encrypt -r followed a link out of its tree (outside: ${made}):\n${walked}")
endif()
# Wine 8 shows a link to a file as the file itself, no reparse point: there
# the case cannot be seen, and is only told.
if(NOT walked MATCHES "skipped \"tree/file-link\": a link, which a walk does not follow")
  if(walked MATCHES "encrypted \"tree/file-link\"")
    message(STATUS "a link to a file shows as the file under ${EMULATOR}: its skip is not checked here")
  else()
    message(FATAL_ERROR "encrypt -r neither skipped nor encrypted tree/file-link:\n${walked}")
  endif()
endif()
message(STATUS "quarnel round trip, info, wrong key, overwrite refusal, several files and a walk past a link under ${EMULATOR}: as expected")
