# The layers' include rule on small trees: each planted breach stops it and
# is named; includes along the layers pass, the window's four folders
# included.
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
  "app/textmode.cpp|gui/program/program.h"
  "config/config.cpp|gui/toolkit/layout.h"
  "gui/toolkit/services.h|app/options.h"
  "gui/toolkit/layout.cpp|netinfo/info.h"
  "gui/toolkit/owner_drawn.cpp|config/profile.h"
  "gui/toolkit/focus.cpp|probe/session.h"
  "gui/toolkit/focus.cpp|gui/main_window/logic.h"
  "gui/toolkit/layout.cpp|gui/check_page/access.h"
  "gui/main_window/view_windows.cpp|gui/check_page/view_windows.h"
  "gui/main_window/logic.h|gui/check_page/logic.h"
  "gui/check_page/logic.cpp|gui/main_window/logic.h"
  "gui/check_page/view_windows.h|gui/main_window/view_windows.h"
  "gui/check_page/logic.cpp|gui/program/system_services.h"
  "gui/main_window/logic.cpp|gui/program/window_windows.h"
  "gui/program/program_windows.cpp|app/textmode.h"
  "gui/stray.cpp|base/error.h")
set(allowed
  "probe/ping.cpp|config/profile.h"
  "config/profile.cpp|netinfo/address.h"
  "render/report.cpp|i18n/i18n.h"
  "render/info.cpp|probe/result.h"
  "app/textmode.cpp|render/report.h"
  "gui/check_page/logic.cpp|app/values.h"
  "gui/check_page/logic.cpp|render/report.h"
  "gui/check_page/logic.h|gui/main_window/page_host.h"
  "gui/main_window/logic.h|gui/check_page/access.h"
  "gui/main_window/view_windows.h|gui/toolkit/page_windows.h"
  "gui/toolkit/control_set_windows.cpp|i18n/i18n.h"
  "gui/program/window_windows.cpp|gui/check_page/view_windows.h"
  "gui/program/window_windows.cpp|gui/main_window/view_windows.h"
  "main.cpp|gui/program/program.h"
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
