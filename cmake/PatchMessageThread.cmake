# The plug-in message thread on Linux (LV2 and VST3).
#
# A host that loads the plug-in and does not show its editor leaves the framework's own
# message thread to deliver the plug-in's messages (timers, async updates). In the
# framework as installed, that thread looks at its queue and, when the queue is empty,
# sleeps 1 ms and looks again (juce_audio_plugin_client/utility/juce_LinuxMessageThread.h):
# 700 to 900 wake-ups a second and several per cent of a core for an instance doing nothing.
#
# The LV2 and the VST3 targets compile against a copy of that header, written into the
# build folder at configure time from the installed framework, in which the thread waits
# in poll() on the event loop's own descriptors (the message queue's socket, the X
# connection) until one of them has something, as the framework's standalone loop does.
# Stopping the thread (on shutdown, or when a host takes over the event loop for an open
# editor) posts an empty message so that the wait ends. Each change is checked: if the
# text it replaces is not found, configuration stops, so a framework update is looked at
# rather than silently unpatched. See docs/DEVELOPING.md, "Framework patches".
#
# The VST3 wrapper includes the header by a path relative to itself, which no include
# folder can shadow; on Linux the VST3 target therefore also compiles a copy of the
# wrapper whose framework-internal includes go through the include path.

if(NOT (CMAKE_SYSTEM_NAME STREQUAL "Linux") OR NOT (TARGET Vantrelle_Echo_LV2 OR TARGET Vantrelle_Echo_VST3))
    return()
endif()

set(vantrelle_mt_dir ${CMAKE_BINARY_DIR}/patched-juce-message-thread)
set(vantrelle_mt_client juce_audio_plugin_client)

include(${CMAKE_CURRENT_LIST_DIR}/FrameworkPatch.cmake)

#---------------------------------------------------------------------------------------------
# The message thread.
set(vantrelle_mt_header ${vantrelle_mt_client}/utility/juce_LinuxMessageThread.h)
file(READ ${JUCE_MODULES_DIR}/${vantrelle_mt_header} vantrelle_mt_text)

vantrelle_patch_replace(vantrelle_mt_text ${vantrelle_mt_header}
"#if JUCE_LINUX || JUCE_BSD

namespace juce
{
"
"#if JUCE_LINUX || JUCE_BSD

// patched: the event loop's descriptors, for the wait below
#include <poll.h>
#include <vector>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace juce
{
")

vantrelle_patch_replace(vantrelle_mt_text ${vantrelle_mt_header}
"        signalThreadShouldExit();
        stopThread (-1);"
"        signalThreadShouldExit();

        // patched: a message ends the thread's wait for the event loop
        if (isThreadRunning())
            MessageManager::callAsync ([] {});

        stopThread (-1);")

vantrelle_patch_replace(vantrelle_mt_text ${vantrelle_mt_header}
"        while (! threadShouldExit())
        {
            if (! dispatchNextMessageOnSystemQueue (true))
                Thread::sleep (1);
        }"
"        // patched: with nothing to dispatch, waits until a descriptor of the event loop
        // (the message queue, the X connection) has input, instead of sleeping 1 ms and
        // looking again. The set is read again after every wake-up; the timeout picks up a
        // descriptor that another thread registers while this one waits.
        std::vector<pollfd> descriptors;

        while (! threadShouldExit())
        {
            if (dispatchNextMessageOnSystemQueue (true))
                continue;

            descriptors.clear();

            for (auto fd : LinuxEventLoopInternal::getRegisteredFds())
                descriptors.push_back ({ fd, POLLIN, 0 });

            poll (descriptors.data(), (nfds_t) descriptors.size(), 1000);
        }")

vantrelle_patch_write(${vantrelle_mt_dir} ${vantrelle_mt_header} "${vantrelle_mt_text}")

#---------------------------------------------------------------------------------------------
# The LV2 wrapper includes the header through the include path.
if(TARGET Vantrelle_Echo_LV2)
    target_include_directories(Vantrelle_Echo_LV2 BEFORE PRIVATE ${vantrelle_mt_dir})
    # Marks the compile command, so no compiler cache hands back an object built without
    # the copy (a header that shadows another is invisible to a cache's direct mode).
    target_compile_definitions(Vantrelle_Echo_LV2 PRIVATE VANTRELLE_PATCHED_MESSAGE_THREAD=1)
endif()

#---------------------------------------------------------------------------------------------
# The VST3 wrapper: a copy whose "../utility/" includes become include-path ones (so the
# header above is found first), without its own include of the event loop's internal
# header (the patched header brings it; the header has no include guard). The unit that
# includes the wrapper is copied beside it unchanged and takes the original's place in the
# VST3 target.
if(TARGET Vantrelle_Echo_VST3)
    set(vantrelle_mt_wrapper ${vantrelle_mt_client}/VST3/juce_VST3_Wrapper.cpp)
    set(vantrelle_mt_unit ${vantrelle_mt_client}/juce_audio_plugin_client_VST3.cpp)
    file(READ ${JUCE_MODULES_DIR}/${vantrelle_mt_wrapper} vantrelle_mt_text)

    vantrelle_patch_replace(vantrelle_mt_text ${vantrelle_mt_wrapper}
        "#include \"../utility/juce_LinuxMessageThread.h\""
        "#include <${vantrelle_mt_header}> // patched: through the include path")
    string(REGEX REPLACE "#include \"\\.\\./utility/([A-Za-z_]+\\.h)\""
           "#include <${vantrelle_mt_client}/utility/\\1>" vantrelle_mt_text "${vantrelle_mt_text}")
    string(FIND "${vantrelle_mt_text}" "#include \"../" vantrelle_mt_relative)
    if(NOT vantrelle_mt_relative EQUAL -1)
        message(FATAL_ERROR "${vantrelle_mt_wrapper}: a relative include is left; check the framework version")
    endif()
    vantrelle_patch_replace(vantrelle_mt_text ${vantrelle_mt_wrapper}
        " #include \"juce_events/native/juce_linux_EventLoopInternal.h\""
        " // patched: juce_linux_EventLoopInternal.h comes with juce_LinuxMessageThread.h")
    # The state and value checks of PatchVst3State.cmake go into the same copy.
    include(${CMAKE_CURRENT_LIST_DIR}/PatchVst3State.cmake)
    vantrelle_patch_vst3_state(vantrelle_mt_text ${vantrelle_mt_wrapper})
    vantrelle_patch_write(${vantrelle_mt_dir} ${vantrelle_mt_wrapper} "${vantrelle_mt_text}")

    file(READ ${JUCE_MODULES_DIR}/${vantrelle_mt_unit} vantrelle_mt_text)
    vantrelle_patch_replace(vantrelle_mt_text ${vantrelle_mt_unit}
        "#include \"VST3/juce_VST3_Wrapper.cpp\""
        "#include \"VST3/juce_VST3_Wrapper.cpp\" // the patched copy beside this one")
    vantrelle_patch_write(${vantrelle_mt_dir} ${vantrelle_mt_unit} "${vantrelle_mt_text}")

    # The framework's wrapper library hands every format's unit to the VST3 target; the
    # copy takes the original's place there.
    vantrelle_patch_use_copy(juce_audio_plugin_client_VST3 ${vantrelle_mt_dir} ${vantrelle_mt_unit})

    target_include_directories(Vantrelle_Echo_VST3 BEFORE PRIVATE ${vantrelle_mt_dir})
    target_compile_definitions(Vantrelle_Echo_VST3 PRIVATE VANTRELLE_PATCHED_MESSAGE_THREAD=1)
endif()
