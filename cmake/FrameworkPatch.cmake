# Helpers for the configure-time copies of framework files that the build patches (see
# PatchLv2Client.cmake, PatchMessageThread.cmake and PatchTimerThread.cmake).
include_guard(GLOBAL)

# Replaces `old` by `new` in the variable named `var`, whose text was read from `file`.
# `old` must occur exactly once; otherwise configuration stops, so that a framework update
# is looked at rather than silently left unpatched or patched in the wrong place.
function(vantrelle_patch_replace var file old new)
    string(FIND "${${var}}" "${old}" first)
    string(FIND "${${var}}" "${old}" last REVERSE)
    if(first EQUAL -1)
        message(FATAL_ERROR "${file}: the text to patch was not found; check the framework version:\n${old}")
    endif()
    if(NOT first EQUAL last)
        message(FATAL_ERROR "${file}: the text to patch occurs more than once; check the framework version:\n${old}")
    endif()
    string(REPLACE "${old}" "${new}" result "${${var}}")
    set(${var} "${result}" PARENT_SCOPE)
endfunction()

# Writes `text` to `relative` below the folder `dir`, going through configure_file so that an
# unchanged copy keeps its time stamp, and configures again when the framework's original
# (`relative` below the framework's modules) changes.
function(vantrelle_patch_write dir relative text)
    get_filename_component(name ${relative} NAME)
    file(WRITE ${dir}/staging/${name} "${text}")
    configure_file(${dir}/staging/${name} ${dir}/${relative} COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${JUCE_MODULES_DIR}/${relative})
endfunction()

# The framework's libraries hand their units to the targets that use them: in the sources
# `target` hands on, the framework's `relative` gives way to the patched copy below `dir`.
function(vantrelle_patch_use_copy target dir relative)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(FIND sources ${JUCE_MODULES_DIR}/${relative} index)
    if(index EQUAL -1)
        message(FATAL_ERROR "${relative}: not among the sources of ${target}; check the framework version")
    endif()
    list(REMOVE_AT sources ${index})
    list(APPEND sources ${dir}/${relative})
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${sources})
    set_property(GLOBAL APPEND PROPERTY VANTRELLE_FRAMEWORK_UNIT_COPIES ${dir}/${relative})
endfunction()

# GCC 12 at -O2 and above reports the framework's ListenerList (an iterator that unlinks
# itself in its destructor, juce_ListenerList.h) as a dangling pointer, in every framework
# unit that calls a listener list: dozens of warnings in a Release build, none about our
# code. The framework's own units (the installed modules' and the patched copies above)
# build without that one warning in the targets of the folders named; our sources keep it,
# and all their other warnings.
function(vantrelle_quiet_framework_units)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 12)
        return()
    endif()
    file(GLOB units ${JUCE_MODULES_DIR}/*/juce_*.cpp)
    get_property(copies GLOBAL PROPERTY VANTRELLE_FRAMEWORK_UNIT_COPIES)
    set_property(SOURCE ${units} ${copies} DIRECTORY ${ARGN}
        APPEND PROPERTY COMPILE_OPTIONS -Wno-dangling-pointer)
endfunction()
