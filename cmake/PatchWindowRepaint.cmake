# The framework's window on Linux: its "vertical blank" timer.
#
# As installed (juce_gui_basics/native/juce_linux_Windowing.cpp), every window runs a timer
# at the display's refresh rate (100 Hz where the display reports none, as under Xvfb) for
# as long as it exists, whether anything is to be painted or not: with the framework's
# timer thread that is about 300 wake-ups a second for an editor on which nothing moves.
#
# Every program that compiles the framework's juce_gui_basics module compiles, on Linux, a
# copy of the module's unit written into the build folder at configure time, whose includes
# go through the include path except the window source, which is a patched copy beside it:
# the timer starts when something asks for a repaint and stops on a tick that finds nothing
# left to paint, no paint of the window's still on its way, no listener for the ticks and
# the window's back buffer let go (which the framework does 3 s after its last paint). Each
# change is checked; if the text is not found, configuration stops. See
# docs/DEVELOPING.md, "Framework patches".
#
# A VBlankAttachment made while the window sleeps gets its ticks from the window's next
# repaint on (nothing in this product uses one).

if(NOT (CMAKE_SYSTEM_NAME STREQUAL "Linux") OR NOT TARGET juce_gui_basics)
    return()
endif()

set(vantrelle_wr_dir ${CMAKE_BINARY_DIR}/patched-juce-window-repaint)

include(${CMAKE_CURRENT_LIST_DIR}/FrameworkPatch.cmake)

#---------------------------------------------------------------------------------------------
# The window source.
set(vantrelle_wr_window juce_gui_basics/native/juce_linux_Windowing.cpp)
file(READ ${JUCE_MODULES_DIR}/${vantrelle_wr_window} vantrelle_wr_text)

# A repaint wakes the timer.
vantrelle_patch_replace(vantrelle_wr_text ${vantrelle_wr_window}
"        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }
"
"        if (repainter != nullptr)
        {
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
            startVBlankTimer(); // patched
        }
    }
")

# A tick with nothing left to do stops it.
vantrelle_patch_replace(vantrelle_wr_text ${vantrelle_wr_window}
"        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }
"
"        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();

        // patched: sleeps until the next repaint
        if (vBlankListeners.isEmpty() && (repainter == nullptr || repainter->isIdle()))
            vBlankManager.stopTimer();
    }
")

vantrelle_patch_replace(vantrelle_wr_text ${vantrelle_wr_window}
"        void repaint (Rectangle<int> area)
        {
"
"        // patched: nothing to paint, no paint on its way, the back buffer let go
        bool isIdle() const
        {
            return regionsNeedingRepaint.isEmpty() && image.isNull()
                   && XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) == 0;
        }

        void repaint (Rectangle<int> area)
        {
")

# A change of display or size sets the rate; only a running timer is (re)started with it.
vantrelle_patch_replace(vantrelle_wr_text ${vantrelle_wr_window}
"            const auto frequencyToUse = newIntFrequencyHz != 0 ? newIntFrequencyHz : 100;

            if (vBlankManager.getTimerInterval() != frequencyToUse)
                vBlankManager.startTimerHz (frequencyToUse);
        }
    }
"
"            const auto frequencyToUse = newIntFrequencyHz != 0 ? newIntFrequencyHz : 100;

            // patched: the rate is kept for startVBlankTimer; a sleeping timer stays asleep
            if (std::exchange (vBlankHz, frequencyToUse) != frequencyToUse && vBlankManager.isTimerRunning())
                vBlankManager.startTimerHz (frequencyToUse);
        }
    }

    // patched: the timer runs while there is something to paint (see onVBlank)
    void startVBlankTimer()
    {
        if (! vBlankManager.isTimerRunning())
            vBlankManager.startTimerHz (vBlankHz);
    }

    int vBlankHz = 100;
")

vantrelle_patch_write(${vantrelle_wr_dir} ${vantrelle_wr_window} "${vantrelle_wr_text}")

#---------------------------------------------------------------------------------------------
# The module's unit: every include through the include path, but the window source's,
# which stays relative and so finds the patched copy beside it.
set(vantrelle_wr_unit juce_gui_basics/juce_gui_basics.cpp)
file(READ ${JUCE_MODULES_DIR}/${vantrelle_wr_unit} vantrelle_wr_text)

string(REGEX REPLACE "#include \"([A-Za-z0-9_/]+\\.(h|cpp|mm))\"" "#include <juce_gui_basics/\\1>"
       vantrelle_wr_text "${vantrelle_wr_text}")
vantrelle_patch_replace(vantrelle_wr_text ${vantrelle_wr_unit}
    "#include <juce_gui_basics/native/juce_linux_Windowing.cpp>"
    "#include \"native/juce_linux_Windowing.cpp\" // patched: the copy beside this one")
string(REGEX MATCHALL "#include \"[^\"]*\"" vantrelle_wr_relative "${vantrelle_wr_text}")
if(NOT vantrelle_wr_relative STREQUAL "#include \"native/juce_linux_Windowing.cpp\"")
    message(FATAL_ERROR "${vantrelle_wr_unit}: unexpected relative includes (${vantrelle_wr_relative}); check the framework version")
endif()

vantrelle_patch_write(${vantrelle_wr_dir} ${vantrelle_wr_unit} "${vantrelle_wr_text}")

# The framework's module library hands its unit to every program that uses the module; the
# copy takes the original's place there.
vantrelle_patch_use_copy(juce_gui_basics ${vantrelle_wr_dir} ${vantrelle_wr_unit})
