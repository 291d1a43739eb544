# The Windows builds (standalone .exe and .vst3), cross-compiled with MinGW-w64 through
# cmake/mingw-w64-x86_64.cmake. scripts/test.sh's "windows" stage drives all of this.
#
# Debian's JUCE uses the system's libjpeg, libpng and zlib instead of its bundled copies.
# zlib comes from Debian's libz-mingw-w64-dev; libjpeg and libpng are cross-built from
# Debian's source packages into the build folder by scripts/windows-deps.sh.
set(VANTRELLE_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps/prefix" CACHE PATH
    "Prefix holding the MinGW builds of libjpeg and libpng (scripts/windows-deps.sh)")

foreach(lib libjpeg.a libpng16.a)
    if(NOT EXISTS "${VANTRELLE_WINDOWS_DEPS}/lib/${lib}")
        message(FATAL_ERROR "${VANTRELLE_WINDOWS_DEPS}/lib/${lib} is missing: run scripts/windows-deps.sh ${CMAKE_BINARY_DIR} first")
    endif()
endforeach()

# JUCE 7 has no DirectWrite text rendering under MinGW: text is laid out and drawn by
# JUCE's GDI-based typeface code instead (the framework says so with a warning otherwise).
target_compile_definitions(Vantrelle_Echo PUBLIC JUCE_USE_DIRECTWRITE=0)

find_library(VANTRELLE_MINGW_ZLIB NAMES libz.a z REQUIRED)

target_include_directories(Vantrelle_Echo PRIVATE "${VANTRELLE_WINDOWS_DEPS}/include")
target_link_libraries(Vantrelle_Echo PRIVATE
    "${VANTRELLE_WINDOWS_DEPS}/lib/libpng16.a"
    "${VANTRELLE_WINDOWS_DEPS}/lib/libjpeg.a"
    "${VANTRELLE_MINGW_ZLIB}")

# The test programs for the cross-built deliverables (they run under wine).
option(VANTRELLE_BUILD_WINDOWS_TESTS "Build the programs that test the Windows deliverables under wine" ON)
if(VANTRELLE_BUILD_WINDOWS_TESTS)
    add_subdirectory(tests/e2e/vst3-windows)
endif()
