# The program's version in every form it is written in, all derived from the
# one in project(): 2031.4.7.12 gives the text "20310407.12" (year,
# month and day run together, then the build), the four numbers of the
# Windows version resource and the dotted form of the manifest.
#
# Defines the interface library vexo_version, whose include directory holds
# the generated "app/version.h", and VEXO_VERSION_TEXT for the tests. On
# Windows it also generates the resource script and the manifest it embeds;
# VEXO_RESOURCE_SCRIPT names the script.

foreach(part MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    message(FATAL_ERROR "project() needs a version of four numbers, not ${PROJECT_VERSION}")
  endif()
  # Each number of a Windows version resource and manifest has 16 bits.
  if(PROJECT_VERSION_${part} GREATER 65535)
    message(FATAL_ERROR "version number ${PROJECT_VERSION_${part}} does not fit Windows' 16 bits")
  endif()
endforeach()

# Month and day keep two digits, so that the text sorts by date.
function(_vexo_two_digits out value)
  if(value LESS 10)
    set(value "0${value}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
_vexo_two_digits(_vexo_month "${PROJECT_VERSION_MINOR}")
_vexo_two_digits(_vexo_day "${PROJECT_VERSION_PATCH}")

set(VEXO_VERSION_TEXT "${PROJECT_VERSION_MAJOR}${_vexo_month}${_vexo_day}.${PROJECT_VERSION_TWEAK}")
set(VEXO_VERSION_NUMBERS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")
set(VEXO_VERSION_DOTTED "${PROJECT_VERSION}")

set(VEXO_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${PROJECT_SOURCE_DIR}/src/app/version.h.in" "${VEXO_GENERATED_DIR}/app/version.h"
               @ONLY)
add_library(vexo_version INTERFACE)
target_include_directories(vexo_version INTERFACE "${VEXO_GENERATED_DIR}")

if(WIN32)
  set(VEXO_MANIFEST "${VEXO_GENERATED_DIR}/resources/vexo.manifest")
  configure_file("${PROJECT_SOURCE_DIR}/resources/vexo.manifest.in" "${VEXO_MANIFEST}" @ONLY)
  set(VEXO_RESOURCE_SCRIPT "${VEXO_GENERATED_DIR}/resources/vexo.rc")
  configure_file("${PROJECT_SOURCE_DIR}/resources/vexo.rc.in" "${VEXO_RESOURCE_SCRIPT}" @ONLY)
  # The compiled resources embed the manifest: rebuild them when it changes.
  set_source_files_properties("${VEXO_RESOURCE_SCRIPT}" PROPERTIES OBJECT_DEPENDS
                              "${VEXO_MANIFEST};${PROJECT_SOURCE_DIR}/resources/vexo.ico")
endif()
