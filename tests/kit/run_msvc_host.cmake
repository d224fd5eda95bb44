# Runs msvc_host.exe under Wine beside copies of the real DLL and the
# reference child, in a folder of its own, then reads what the child
# recorded: every message the host caused must have reached the child, in
# order, and the child must have ended on the exit notice.
#   cmake -DWINE=wine -DBIN=<build>/bin -DWORK=<folder> -P run_msvc_host.cmake

function(fail what)
  message(FATAL_ERROR "MsvcHost: ${what}")
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
foreach(file msvc_host.exe vivudo_raz.dll DuzedEreze.exe)
  file(COPY_FILE "${BIN}/${file}" "${WORK}/${file}")
endforeach()
file(WRITE "${WORK}/DuzedEreze.script" [[
send child_hello {"data":{"from":"child"}}
wait host_ping 60000
send child_pong {"data":{"pong":1}}
wait sys_game_update_end 60000
send sys_switch_zone {"data":{"zone_id":12}}
send sys_start_game
send sys_plugin_ready
]])

execute_process(
  COMMAND ${WINE} msvc_host.exe
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE host_result
  OUTPUT_VARIABLE host_output
  ERROR_VARIABLE host_errors
  TIMEOUT 180)
message("${host_output}${host_errors}")
if(NOT host_result STREQUAL "0")
  fail("msvc_host.exe ended with ${host_result}")
endif()
if(NOT host_output MATCHES "every check held")
  fail("msvc_host.exe did not finish its checks")
endif()

# The child ends on the exit notice that release sent: wait for its record
# to say so.
set(record "")
foreach(attempt RANGE 100)
  file(GLOB records "${WORK}/DuzedEreze.*.record")
  list(LENGTH records count)
  if(count EQUAL 1)
    file(READ "${records}" text)
    if(text MATCHES "\"event\":\"exit\"")
      set(record "${records}")
      break()
    endif()
  elseif(count GREATER 1)
    fail("more than one child ran: ${records}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.2)
endforeach()
if(record STREQUAL "")
  fail("the child never recorded its exit")
endif()

file(STRINGS "${record}" lines)
set(received "")
set(exit_code "")
foreach(line IN LISTS lines)
  string(JSON event GET "${line}" event)
  if(event STREQUAL "recv")
    string(JSON cmd GET "${line}" cmd)
    list(APPEND received ${cmd})
    if(cmd STREQUAL "host_ping")
      string(JSON user GET "${line}" user_data)
      string(JSON body GET "${line}" body)
      if(NOT user EQUAL 77 OR NOT body STREQUAL [[{"data":{"ping":1}}]])
        fail("host_ping arrived as user ${user}, body ${body}")
      endif()
    elseif(cmd STREQUAL "sys_zadi_exits")
      string(JSON body GET "${line}" body)
      if(NOT body STREQUAL [[{"data":{"exit_code":0}}]])
        fail("the exit notice's body is ${body}")
      endif()
    endif()
  elseif(event STREQUAL "exit")
    string(JSON exit_code GET "${line}" code)
  endif()
endforeach()

set(expected
  sys_key_info_set sys_game_need_update sys_notify_zadi_environment host_ping
  sys_zone_change sys_before_game_begin sys_game_begin sys_game_end sys_game_need_update
  sys_game_update_begin sys_game_update_end sys_zadi_exits)
if(NOT received STREQUAL expected)
  fail("the child received\n  ${received}\nexpected\n  ${expected}")
endif()
if(NOT exit_code STREQUAL "0")
  fail("the child ended with ${exit_code}, not 0 (the exit notice)")
endif()
message("MsvcHost: the child received every message in order and ended on the exit notice")
file(REMOVE_RECURSE "${WORK}")
