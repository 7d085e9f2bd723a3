# Checks the window's include rule: a folder of src/gui includes only from
# itself and the folders listed before it, the window does not include the
# text mode, and no layer below the window includes it. Every breach is
# listed, then the build stops.
#   cmake -DROOT=<src> -DFOLDERS=<lowest..highest> -DSTAMP=<file> -P gui_include_rule.cmake
set(breaches "")
set(allowed "")
foreach(folder IN LISTS FOLDERS)
  list(APPEND allowed "${folder}")
  file(GLOB_RECURSE sources "${ROOT}/gui/${folder}/*.h" "${ROOT}/gui/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^#include \"gui/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"gui/([^\"]*)\".*$" "\\1" target "${line}")
      string(REGEX MATCH "^[^/]+/" target_folder "${target}")
      string(REGEX REPLACE "/$" "" target_folder "${target_folder}")
      list(FIND allowed "${target_folder}" index)
      if(index EQUAL -1)
        file(RELATIVE_PATH name "${ROOT}" "${source}")
        list(APPEND breaches "${name} includes gui/${target}")
      endif()
    endforeach()
  endforeach()
endforeach()

# The window takes what it shares with the text mode from app/values.h, not
# from the text mode itself.
file(GLOB_RECURSE window_sources "${ROOT}/gui/*.h" "${ROOT}/gui/*.cpp")
foreach(source IN LISTS window_sources)
  file(STRINGS "${source}" includes REGEX "^#include \"app/textmode.h\"")
  if(includes)
    file(RELATIVE_PATH name "${ROOT}" "${source}")
    list(APPEND breaches "${name} includes the text mode")
  endif()
endforeach()

# Sources beside the folders belong to none of them.
file(GLOB loose "${ROOT}/gui/*.h" "${ROOT}/gui/*.cpp")
foreach(source IN LISTS loose)
  file(RELATIVE_PATH name "${ROOT}" "${source}")
  list(APPEND breaches "${name} is in no folder")
endforeach()

# The layers below the window know nothing of it; only the program's entry
# point opens it.
file(GLOB_RECURSE lower "${ROOT}/*.h" "${ROOT}/*.cpp")
foreach(source IN LISTS lower)
  file(RELATIVE_PATH name "${ROOT}" "${source}")
  if(name MATCHES "^gui/" OR name STREQUAL "main.cpp")
    continue()
  endif()
  file(STRINGS "${source}" includes REGEX "^#include \"gui/")
  foreach(line IN LISTS includes)
    list(APPEND breaches "${name}: ${line}")
  endforeach()
endforeach()

if(breaches)
  list(JOIN breaches "\n  " text)
  message(FATAL_ERROR "The window's include rule is broken:\n  ${text}")
endif()
file(WRITE "${STAMP}" "")
