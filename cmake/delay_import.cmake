# Delay-loaded DLLs for an executable: each DLL named is loaded at the first
# call into it instead of when the program starts. Under Wine the window
# libraries cost a good part of a start (user32 brings gdi32 and its fonts),
# which a run that opens no window never needs.
#
# For each DLL an import library of the same name is made from the
# toolchain's own (every function it lists, delay-loaded) in a folder that
# the linker searches first, so that every -l<name> of the executable, its
# libraries' included, resolves to it.
function(vexo_delay_imports target)
  set(dir "${CMAKE_BINARY_DIR}/delay-imports")
  file(MAKE_DIRECTORY "${dir}")
  find_program(VEXO_NM NAMES x86_64-w64-mingw32-nm REQUIRED)
  find_program(VEXO_DLLTOOL NAMES x86_64-w64-mingw32-dlltool REQUIRED)
  foreach(name IN LISTS ARGN)
    set(library "${dir}/lib${name}.a")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${library}")
    if(EXISTS "${library}")
      continue()
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${name}.a
                    OUTPUT_VARIABLE original OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${VEXO_NM} -g --defined-only "${original}"
                    OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot list the import library ${original}")
    endif()
    string(REGEX MATCHALL "__imp_[A-Za-z0-9_@?$]+" imports "${symbols}")
    list(TRANSFORM imports REPLACE "^__imp_" "")
    list(REMOVE_DUPLICATES imports)
    list(JOIN imports "\n" exports)
    file(WRITE "${dir}/${name}.def" "LIBRARY ${name}.dll\nEXPORTS\n${exports}\n")
    # dlltool names its symbols after the output path: a name without the
    # folder keeps the build's path out of the executable's symbols.
    execute_process(COMMAND ${VEXO_DLLTOOL} -d ${name}.def -y lib${name}.a -D ${name}.dll
                    WORKING_DIRECTORY "${dir}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot make the delay-load import library for ${name}.dll")
    endif()
  endforeach()
  target_link_directories(${target} PRIVATE "${dir}")
  # The helper that loads a DLL on first use; named undefined up front so
  # that it is taken from delayimp wherever that stands on the line.
  target_link_options(${target} PRIVATE -Wl,-u,__delayLoadHelper2)
  target_link_libraries(${target} PRIVATE delayimp)
endfunction()
