# The framework's vertical-blank repaints on Windows.
#
# A window of the framework on Windows collects the areas it has to repaint and hands them
# to Windows (InvalidateRect) only on a vertical blank of its monitor: a thread per monitor
# waits for the blank through DXGI (IDXGIOutput::WaitForVBlank) and wakes the windows on
# the message thread. As installed (juce_gui_basics/native/juce_win32_Windowing.cpp):
# - where the wait fails, the thread sleeps 1 ms and tries again, for ever, and never wakes
#   the windows: they paint once when shown and never again (a click changes nothing on
#   screen), while the thread wakes several hundred times a second for nothing. wine 8
#   only stubs the wait; some remote and virtual displays on Windows fail it too;
# - the DXGI factory is used without looking whether CreateDXGIFactory made one, so the
#   first window crashes the program when it fails;
# - a window on a monitor that no DXGI output reports is never woken at all.
#
# Every Windows program that compiles the framework's juce_gui_basics module (the
# deliverables, the test host) compiles a copy of the module's unit written into the
# build folder at configure time, whose includes go through the include path except the
# windowing source, which is a patched copy beside it: where the wait fails, and for a
# monitor without an output (or with no factory at all), the thread ticks at about the
# display rate instead, sleeping between ticks, and wakes the windows on each tick. Where
# the wait works nothing changes: the thread waits for each blank and wakes the windows,
# as before. Each change is checked; if the text is not found, configuration stops. See
# docs/DEVELOPING.md, "Framework patches".

if(NOT (CMAKE_SYSTEM_NAME STREQUAL "Windows") OR NOT TARGET juce_gui_basics)
    return()
endif()

set(vantrelle_vb_dir ${CMAKE_BINARY_DIR}/patched-juce-vblank)

include(${CMAKE_CURRENT_LIST_DIR}/FrameworkPatch.cmake)

#---------------------------------------------------------------------------------------------
# The windowing source.
set(vantrelle_vb_windowing juce_gui_basics/native/juce_win32_Windowing.cpp)
file(READ ${JUCE_MODULES_DIR}/${vantrelle_vb_windowing} vantrelle_vb_text)

# The thread: the wait, or the tick where the wait fails or there is no output.
vantrelle_patch_replace(vantrelle_vb_text ${vantrelle_vb_windowing}
"    void run() override
    {
        while (! threadShouldExit())
        {
            if (output->WaitForVBlank() == S_OK)
                triggerAsyncUpdate();
            else
                Thread::sleep (1);
        }
    }
"
"    // patched: where there is no output or its wait for the vertical blank fails, a
    // steady tick at about the display rate stands in for the blank, so the windows still
    // repaint; the thread sleeps until the next tick is due (stopThread wakes it). The wait
    // is tried again on every tick, so an output whose wait works again is followed again.
    void run() override
    {
        constexpr double tickMs = 1000.0 / 60.0;
        auto nextTick = Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            if (output != nullptr && output->WaitForVBlank() == S_OK)
            {
                triggerAsyncUpdate();
                continue;
            }

            const auto now = Time::getMillisecondCounterHiRes();
            nextTick += tickMs;

            // A tick already overdue (the first one, the first after a wait that worked,
            // one after the thread was held up) starts the ticks again from now, so they
            // never come in a burst.
            if (nextTick < now)
                nextTick = now + tickMs;

            wait ((int) std::ceil (nextTick - now));

            if (! threadShouldExit())
                triggerAsyncUpdate();
        }
    }
")

# A thread without an output keeps the monitor it was made for.
vantrelle_patch_replace(vantrelle_vb_text ${vantrelle_vb_windowing}
"    void updateMonitor()
    {
        monitor = getMonitorFromOutput (output);
    }
"
"    void updateMonitor()
    {
        if (output != nullptr) // patched: a thread without an output keeps its monitor
            monitor = getMonitorFromOutput (output);
    }
")

# The dispatcher: the outputs it lists are real ones; a monitor without one ticks.
vantrelle_patch_replace(vantrelle_vb_text ${vantrelle_vb_windowing}
"            while (adapter->EnumOutputs (i, output.resetAndGetPointerAddress()) != DXGI_ERROR_NOT_FOUND)
            {
                if (getMonitorFromOutput (output) == monitor)
                {
                    threads.emplace_back (std::make_unique<VSyncThread> (output, monitor, listener));
                    return;
                }

                ++i;
            }
        }
    }
"
"            // patched: the list also ends on an error other than its end (no output then)
            while (SUCCEEDED (adapter->EnumOutputs (i, output.resetAndGetPointerAddress())) && output != nullptr)
            {
                if (getMonitorFromOutput (output) == monitor)
                {
                    threads.emplace_back (std::make_unique<VSyncThread> (output, monitor, listener));
                    return;
                }

                ++i;
            }
        }

        // patched: no DXGI output reports this monitor (or there is no DXGI factory): the
        // windows on it repaint on the steady tick of a thread without an output
        threads.emplace_back (std::make_unique<VSyncThread> (ComSmartPtr<IDXGIOutput>(), monitor, listener));
    }
")

vantrelle_patch_replace(vantrelle_vb_text ${vantrelle_vb_windowing}
"        ComSmartPtr<IDXGIFactory> factory;
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE (\"-Wlanguage-extension-token\")
        CreateDXGIFactory (__uuidof (IDXGIFactory), (void**)factory.resetAndGetPointerAddress());
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE

        UINT i = 0;
        ComSmartPtr<IDXGIAdapter> adapter;

        while (factory->EnumAdapters (i, adapter.resetAndGetPointerAddress()) != DXGI_ERROR_NOT_FOUND)
        {
"
"        ComSmartPtr<IDXGIFactory> factory;
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE (\"-Wlanguage-extension-token\")
        const auto created = CreateDXGIFactory (__uuidof (IDXGIFactory), (void**)factory.resetAndGetPointerAddress());
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE

        UINT i = 0;
        ComSmartPtr<IDXGIAdapter> adapter;

        // patched: no factory, no adapters (the windows then tick, see updateDisplay); the
        // list also ends on an error other than its end
        while (SUCCEEDED (created) && factory != nullptr
               && SUCCEEDED (factory->EnumAdapters (i, adapter.resetAndGetPointerAddress())) && adapter != nullptr)
        {
")

vantrelle_patch_write(${vantrelle_vb_dir} ${vantrelle_vb_windowing} "${vantrelle_vb_text}")

#---------------------------------------------------------------------------------------------
# The module's unit: every include through the include path, but the windowing source's,
# which stays relative and so finds the patched copy beside it.
set(vantrelle_vb_unit juce_gui_basics/juce_gui_basics.cpp)
file(READ ${JUCE_MODULES_DIR}/${vantrelle_vb_unit} vantrelle_vb_text)

string(REGEX REPLACE "#include \"([A-Za-z0-9_/]+\\.(h|cpp|mm))\"" "#include <juce_gui_basics/\\1>"
       vantrelle_vb_text "${vantrelle_vb_text}")
vantrelle_patch_replace(vantrelle_vb_text ${vantrelle_vb_unit}
    "#include <juce_gui_basics/native/juce_win32_Windowing.cpp>"
    "#include \"native/juce_win32_Windowing.cpp\" // patched: the copy beside this one")
string(REGEX MATCHALL "#include \"[^\"]*\"" vantrelle_vb_relative "${vantrelle_vb_text}")
if(NOT vantrelle_vb_relative STREQUAL "#include \"native/juce_win32_Windowing.cpp\"")
    message(FATAL_ERROR "${vantrelle_vb_unit}: unexpected relative includes (${vantrelle_vb_relative}); check the framework version")
endif()

vantrelle_patch_write(${vantrelle_vb_dir} ${vantrelle_vb_unit} "${vantrelle_vb_text}")

# The framework's module library hands its unit to every program that uses the module; the
# copy takes the original's place there.
vantrelle_patch_use_copy(juce_gui_basics ${vantrelle_vb_dir} ${vantrelle_vb_unit})
