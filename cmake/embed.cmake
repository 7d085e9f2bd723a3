# Turns files into a C++ source that holds their bytes, so that built-in
# files travel inside the executable.
#
# Run as a script: cmake -DOUTPUT=<file.cpp> -DSYMBOL=<function> -DFILES=<a;b;c> -P embed.cmake
# The generated source defines
#   std::span<const vexo::EmbeddedFile> SYMBOL();
# with the files sorted by name.

if(NOT OUTPUT OR NOT SYMBOL)
  message(FATAL_ERROR "embed.cmake needs OUTPUT and SYMBOL")
endif()

set(entries "")
set(arrays "")
set(names "")
foreach(path IN LISTS FILES)
  get_filename_component(name "${path}" NAME)
  list(APPEND names "${name}")
  set(path_of_${name} "${path}")
endforeach()
list(SORT names)

set(index 0)
foreach(name IN LISTS names)
  file(READ "${path_of_${name}}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "constexpr unsigned char kData${index}[] = {\n${bytes}0x00};\n")
  string(APPEND entries "    {\"${name}\", kData${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(content "// Generated at build time by cmake/embed.cmake; do not edit.
#include <span>
#include <string_view>

#include \"base/embedded.h\"

namespace {
${arrays}
constexpr vexo::EmbeddedFile kFiles[] = {
${entries}};
}  // namespace

std::span<const vexo::EmbeddedFile> ${SYMBOL}() { return kFiles; }
")

if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
