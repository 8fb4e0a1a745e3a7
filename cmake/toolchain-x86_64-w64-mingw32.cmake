# Cross-compiles the Windows build with Debian's MinGW-w64 (x86_64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(GOMOKU_MINGW_TRIPLE x86_64-w64-mingw32)
# The -posix compilers: their C++ library has std::thread, which the tests
# use; the programs are built by the same compilers, so what the tests run is
# what ships (linked statically below, so no winpthread DLL either).
set(CMAKE_C_COMPILER ${GOMOKU_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GOMOKU_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GOMOKU_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${GOMOKU_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# A Windows user gets one self-contained .exe, without the MinGW runtime DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
