# Writes a header listing every message key that the sources name literally
# in a T("...") or Errorf("...") call or a say("...") message, so a test can
# check that English has each of them.
#   cmake -DSOURCES=<list> -DOUTPUT=<header> -P used_keys.cmake
set(keys "")
foreach(source IN LISTS SOURCES)
  file(READ "${source}" text)
  string(REGEX MATCHALL "(T|Errorf|say)\\(\"[a-z0-9_]+\\.[a-z0-9_.]+\"" calls "${text}")
  foreach(call IN LISTS calls)
    string(REGEX REPLACE "^.*\\(\"([^\"]+)\"$" "\\1" key "${call}")
    list(APPEND keys "${key}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES keys)
list(SORT keys)
set(body "")
foreach(key IN LISTS keys)
  string(APPEND body "    \"${key}\",\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "#pragma once\n\n#include <array>\n#include <string_view>\n\n// Generated: the message keys the sources name literally.\nnamespace vexo::testing {\ninline constexpr std::string_view kUsedMessageKeys[] = {\n${body}};\n}  // namespace vexo::testing\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
