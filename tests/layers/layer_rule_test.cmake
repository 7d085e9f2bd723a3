# The layers' include rule on small trees: each planted breach stops it and
# is named; includes along the layers pass.
#   cmake -DRULE=<layer_rule.cmake> -DWORK=<folder> -P layer_rule_test.cmake

# folder/file.cpp|included header
set(breaches
  "probe/ping.cpp|i18n/i18n.h"
  "config/profile.cpp|probe/result.h"
  "netinfo/info.cpp|config/config.h"
  "netinfo/local.cpp|render/words.h"
  "base/error.cpp|netinfo/address.h"
  "i18n/i18n.cpp|config/config.h"
  "render/report.cpp|app/options.h"
  "app/textmode.cpp|gui/program/program.h")
set(allowed
  "probe/ping.cpp|config/profile.h"
  "config/profile.cpp|netinfo/address.h"
  "render/report.cpp|i18n/i18n.h"
  "render/info.cpp|probe/result.h"
  "app/textmode.cpp|render/report.h"
  "gui/check_page/logic.cpp|app/values.h"
  "probe/dns.cpp|generated/table.h")

function(write_tree tree entries)
  file(REMOVE_RECURSE "${tree}")
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 source)
    list(GET parts 1 header)
    file(APPEND "${tree}/${source}" "#include \"${header}\"\n")
  endforeach()
endfunction()

function(run_rule tree result output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${RULE}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

set(failures "")

write_tree("${WORK}/allowed" "${allowed}")
run_rule("${WORK}/allowed" code out)
if(NOT code EQUAL 0)
  list(APPEND failures "includes along the layers were refused:\n${out}")
endif()

foreach(breach IN LISTS breaches)
  write_tree("${WORK}/breach" "${allowed};${breach}")
  run_rule("${WORK}/breach" code out)
  string(REPLACE "|" ": #include \"" expected "${breach}")
  if(code EQUAL 0)
    list(APPEND failures "not stopped: ${breach}")
  elseif(NOT out MATCHES "${expected}\"")
    list(APPEND failures "stopped without naming ${breach}:\n${out}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "every planted breach stopped the rule")
