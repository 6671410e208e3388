# 32-bit Windows (i686) with Debian's mingw-w64.
set(MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
# SSE arithmetic instead of the x87 unit: with x87 a value held in an 80-bit register compares
# differently from the same value stored as a 64-bit double, so the result of a floating-point
# comparison would depend on where the compiler happens to keep it.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
