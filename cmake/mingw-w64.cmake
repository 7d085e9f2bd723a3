# Cross-compiles for 64-bit Windows with Debian's mingw-w64 toolchain.
#
#   cmake -S . -B build/windows \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#     -DCMAKE_PREFIX_PATH=$PWD/build/windows-deps/prefix
#
# The static Windows libraries come from scripts/build-windows-deps.sh.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEXO_MINGW_TRIPLE x86_64-w64-mingw32)

# The -posix variants use winpthreads, which std::thread and std::mutex need.
set(CMAKE_C_COMPILER ${VEXO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEXO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VEXO_MINGW_TRIPLE}-windres)

# Executables carry libstdc++, libgcc and winpthreads inside them, so they run
# on a bare Windows machine and under Wine without copying any DLLs along.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

get_filename_component(_vexo_repo_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# Libraries, headers and package files may only come from the mingw sysroot,
# the cached dependency prefix or a prefix named in CMAKE_PREFIX_PATH. The
# host's own Linux builds of yaml-cpp, curl and GoogleTest must never be used.
# Each prefix is also made a root path: in ONLY mode CMake would otherwise
# move it below /usr/x86_64-w64-mingw32 and miss it.
set(CMAKE_FIND_ROOT_PATH
  "/usr/${VEXO_MINGW_TRIPLE}"
  "${_vexo_repo_root}/build/windows-deps/prefix")
string(REPLACE ":" ";" _vexo_env_prefixes "$ENV{CMAKE_PREFIX_PATH}")
foreach(_vexo_prefix IN LISTS CMAKE_PREFIX_PATH _vexo_env_prefixes)
  if(_vexo_prefix)
    get_filename_component(_vexo_prefix "${_vexo_prefix}" ABSOLUTE)
    list(APPEND CMAKE_FIND_ROOT_PATH "${_vexo_prefix}")
  endif()
endforeach()
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)

# pkg-config must not hand out the host's .pc files either; it may only look
# in the same prefixes.
set(_vexo_pc_dirs "")
foreach(_vexo_prefix IN LISTS CMAKE_FIND_ROOT_PATH)
  list(APPEND _vexo_pc_dirs "${_vexo_prefix}/lib/pkgconfig")
endforeach()
string(REPLACE ";" ":" _vexo_pc_dirs "${_vexo_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_vexo_pc_dirs}")

# Build tools such as python or windres still come from the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest, try_run and gtest_discover_tests start the .exe files through Wine.
# Pass -DCMAKE_CROSSCOMPILING_EMULATOR= to turn this off.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${_vexo_repo_root}/scripts/wine-run.sh")
endif()
