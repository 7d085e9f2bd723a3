# Checks the layers' include rule: a folder of src includes only from itself
# and the folders it is built on. The network core (netinfo, config, probe)
# returns values and knows no catalog: only the rendering layer and those
# above it make words. The window (gui) is four layers of its own: the
# toolkit, which knows no domain, below the rest; the main window and the
# check page side by side on it, each seeing the other through one header
# only; the program on top. Every breach is listed, then the build stops.
#   cmake -DROOT=<src> [-DSTAMP=<file>] -P layer_rule.cmake
set(core base i18n netinfo config probe render app)
set(allowed_base base)
set(allowed_i18n base i18n)
set(allowed_netinfo base netinfo)
set(allowed_config base netinfo config)
set(allowed_probe base netinfo config probe)
set(allowed_render base i18n netinfo config probe render)
set(allowed_app base i18n netinfo config probe render app)
set(allowed_gui_toolkit base i18n gui_toolkit)
set(allowed_gui_main_window ${core} gui_toolkit gui_main_window)
set(allowed_gui_check_page ${core} gui_toolkit gui_check_page)
set(allowed_gui_program ${core} gui_toolkit gui_main_window gui_check_page gui_program)
# The one interface each way between the main window and the check page:
# what the window asks of the page, and what a page asks of its window.
set(also_gui_main_window gui/check_page/access.h)
set(also_gui_check_page gui/main_window/page_host.h)
set(layers ${core} gui_toolkit gui_main_window gui_check_page gui_program)

# The layer of a path inside src (a folder, or gui's folder as gui_<name>);
# empty when it is in none.
function(layer_of path result)
  set(layer "")
  if(path MATCHES "^gui/([a-z_0-9]+)/")
    set(layer "gui_${CMAKE_MATCH_1}")
  elseif(path MATCHES "^([a-z_0-9]+)/")
    set(layer "${CMAKE_MATCH_1}")
  endif()
  set(${result} "${layer}" PARENT_SCOPE)
endfunction()

get_filename_component(ROOT "${ROOT}" ABSOLUTE)
set(breaches "")
file(GLOB_RECURSE sources "${ROOT}/*.h" "${ROOT}/*.cpp")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH name "${ROOT}" "${source}")
  layer_of("${name}" layer)
  if(name MATCHES "^gui/" AND NOT layer MATCHES "^gui_")
    # A window source in none of its folders may include nothing.
    list(APPEND breaches "${name}: in none of the window's folders")
    set(layer "gui_")
  else()
    list(FIND layers "${layer}" known)
    if(known EQUAL -1)
      continue()  # The program's entry point, beside the layers.
    endif()
  endif()
  file(STRINGS "${source}" includes REGEX "^#include \"[a-z_0-9]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" header "${line}")
    layer_of("${header}" target)
    if(header MATCHES "^gui/" AND NOT target MATCHES "^gui_")
      set(target "gui_")  # In none of the window's folders: never allowed.
    endif()
    list(FIND layers "${target}" index)
    if(index EQUAL -1 AND NOT target STREQUAL "gui_")
      continue()  # Generated headers and the like.
    endif()
    list(FIND allowed_${layer} "${target}" index)
    list(FIND also_${layer} "${header}" also)
    if(index EQUAL -1 AND also EQUAL -1)
      list(APPEND breaches "${name}: ${line}")
    elseif(layer MATCHES "^gui_" AND header STREQUAL "app/textmode.h")
      # The window takes what it shares with the text mode from
      # app/values.h, not from the text mode itself.
      list(APPEND breaches "${name}: ${line} (the text mode)")
    endif()
  endforeach()
endforeach()

if(breaches)
  list(JOIN breaches "\n  " text)
  message(FATAL_ERROR "A layer includes one above it or beside it:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
