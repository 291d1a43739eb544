# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The posix thread model (std::thread and std::mutex through winpthreads); the C and C++
# runtimes and winpthreads are linked statically, so the .exe and the .vst3 need no
# MinGW DLLs beside them. Programs that run during the build (JUCE's juceaide) stay native.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VANTRELLE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VANTRELLE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTRELLE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTRELLE_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VANTRELLE_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VANTRELLE_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers only from the MinGW tree; programs from the build machine.
# Packages (JUCE's CMake config with its native juceaide) from both.
set(CMAKE_FIND_ROOT_PATH /usr/${VANTRELLE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
file(GLOB VANTRELLE_NATIVE_CMAKE_DIRS /usr/lib/*-linux-gnu/cmake)
list(APPEND CMAKE_PREFIX_PATH ${VANTRELLE_NATIVE_CMAKE_DIRS})

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
