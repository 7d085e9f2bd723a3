# The shipped Windows executable without its debug sections: they would
# almost double its size. The symbols stay beside it in <name>.exe.debug,
# which a debugger finds through the debug link left in the executable.

if(WIN32)
  if(VEXO_MINGW_TRIPLE)
    find_program(VEXO_OBJCOPY NAMES ${VEXO_MINGW_TRIPLE}-objcopy REQUIRED)
  else()
    set(VEXO_OBJCOPY "${CMAKE_OBJCOPY}")
  endif()
endif()

function(vexo_ship_stripped target)
  if(NOT WIN32)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${VEXO_OBJCOPY}" --only-keep-debug $<TARGET_FILE_NAME:${target}>
            $<TARGET_FILE_NAME:${target}>.debug
    COMMAND "${VEXO_OBJCOPY}" --strip-all $<TARGET_FILE_NAME:${target}>
    COMMAND "${VEXO_OBJCOPY}" --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Stripping ${target}; its symbols go to $<TARGET_FILE_NAME:${target}>.debug"
    VERBATIM)
endfunction()
