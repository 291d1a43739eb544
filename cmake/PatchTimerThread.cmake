# The framework's timer thread on Linux.
#
# For every time a timer falls due, the framework's timer thread posts a message to the
# message thread and sleeps until the message thread has run the timers. As installed
# (juce_events/timers/juce_Timer.cpp), the message thread signals the end of that run while
# it still holds two locks the woken timer thread needs at once (the timer list's and the
# event's own), so the timer thread wakes, sleeps on the first lock, wakes, sleeps on the
# second and wakes again: about five wake-ups a tick where two do. With the editor's timers
# that is several hundred wake-ups a second; for one idle plug-in instance whose message
# thread no longer polls, three quarters of its processor time.
#
# Every program that compiles the framework's juce_events module (the shared code, the
# test hosts) compiles, on Linux, a copy of the module's unit written into the build folder
# at configure time, whose includes go through the include path except the timer source,
# which is a patched copy beside it: the run signals its end after releasing the timer
# list, and the event notifies its waiter after releasing its own lock. Each change is
# checked; if the text is not found, configuration stops. See docs/DEVELOPING.md, "Framework patches".

if(NOT (CMAKE_SYSTEM_NAME STREQUAL "Linux") OR NOT TARGET juce_events)
    return()
endif()

set(vantrelle_tt_dir ${CMAKE_BINARY_DIR}/patched-juce-timer-thread)

include(${CMAKE_CURRENT_LIST_DIR}/FrameworkPatch.cmake)

#---------------------------------------------------------------------------------------------
# The timer source.
set(vantrelle_tt_timer juce_events/timers/juce_Timer.cpp)
file(READ ${JUCE_MODULES_DIR}/${vantrelle_tt_timer} vantrelle_tt_text)

vantrelle_patch_replace(vantrelle_tt_text ${vantrelle_tt_timer}
"namespace juce
{
"
"#include <condition_variable> // patched: for CallbackEvent below
#include <optional>

namespace juce
{
")

# The run of the timers releases the list before it signals.
vantrelle_patch_replace(vantrelle_tt_text ${vantrelle_tt_timer}
"        auto timeout = Time::getMillisecondCounter() + 100;

        const LockType::ScopedLockType sl (lock);
"
"        auto timeout = Time::getMillisecondCounter() + 100;

        // patched: released before the signal below, so that the timer thread does not
        // wake into a lock that is still held
        std::optional<LockType::ScopedLockType> sl;
        sl.emplace (lock);
")
vantrelle_patch_replace(vantrelle_tt_text ${vantrelle_tt_timer}
"                break;
        }

        callbackArrived.signal();
    }
"
"                break;
        }

        sl.reset();
        callbackArrived.signal();
    }
")

# The event notifies after unlocking.
vantrelle_patch_replace(vantrelle_tt_text ${vantrelle_tt_timer}
"    WaitableEvent callbackArrived;
"
"    // patched: WaitableEvent's signal notifies while it holds its lock, so the waiter
    // wakes into that lock and sleeps once more; this one notifies after releasing it,
    // and its wait (0) only looks.
    struct CallbackEvent
    {
        bool wait (int timeOutMilliseconds) const
        {
            std::unique_lock<std::mutex> l (mutex);

            // A look without a wait is no timed wait: one with a timeout already past still
            // puts the thread to sleep for a moment.
            if (! triggered
                && (timeOutMilliseconds <= 0
                    || ! condition.wait_for (l, std::chrono::milliseconds (timeOutMilliseconds), [this] { return triggered; })))
                return false;

            triggered = false;
            return true;
        }

        void signal() const
        {
            {
                const std::lock_guard<std::mutex> l (mutex);
                triggered = true;
            }

            condition.notify_all();
        }

        mutable std::mutex mutex;
        mutable std::condition_variable condition;
        mutable bool triggered = false;
    };

    CallbackEvent callbackArrived;
")

# With no timer at all, the thread sleeps until one is added (adding a timer notifies it)
# instead of looking every 100 ms: an instance whose own timers rest then wakes it never.
# While timers run, the framework's 100 ms cap stays (it keeps the approximate millisecond
# counter that buttons, tooltips and text editors read fresh).
vantrelle_patch_replace(vantrelle_tt_text ${vantrelle_tt_timer}
"            wait (jlimit (1, 100, timeUntilFirstTimer));
"
"            wait (timeUntilFirstTimer == noTimers ? -1 : jlimit (1, 100, timeUntilFirstTimer)); // patched
")
vantrelle_patch_replace(vantrelle_tt_text ${vantrelle_tt_timer}
"        if (timers.empty())
            return 1000;
"
"        if (timers.empty())
            return noTimers; // patched: was 1000, which run() took for a 1 s timer
")
vantrelle_patch_replace(vantrelle_tt_text ${vantrelle_tt_timer}
"    std::vector<TimerCountdown> timers;
"
"    std::vector<TimerCountdown> timers;
    static constexpr int noTimers = std::numeric_limits<int>::max(); // patched
")

vantrelle_patch_write(${vantrelle_tt_dir} ${vantrelle_tt_timer} "${vantrelle_tt_text}")

#---------------------------------------------------------------------------------------------
# The module's unit: every include through the include path, but the timer source's, which
# stays relative and so finds the patched copy beside it.
set(vantrelle_tt_unit juce_events/juce_events.cpp)
file(READ ${JUCE_MODULES_DIR}/${vantrelle_tt_unit} vantrelle_tt_text)

string(REGEX REPLACE "#include \"([A-Za-z0-9_/]+\\.(h|cpp|mm))\"" "#include <juce_events/\\1>"
       vantrelle_tt_text "${vantrelle_tt_text}")
vantrelle_patch_replace(vantrelle_tt_text ${vantrelle_tt_unit}
    "#include <juce_events/timers/juce_Timer.cpp>"
    "#include \"timers/juce_Timer.cpp\" // patched: the copy beside this one")
string(REGEX MATCHALL "#include \"[^\"]*\"" vantrelle_tt_relative "${vantrelle_tt_text}")
if(NOT vantrelle_tt_relative STREQUAL "#include \"timers/juce_Timer.cpp\"")
    message(FATAL_ERROR "${vantrelle_tt_unit}: unexpected relative includes (${vantrelle_tt_relative}); check the framework version")
endif()

vantrelle_patch_write(${vantrelle_tt_dir} ${vantrelle_tt_unit} "${vantrelle_tt_text}")

# The framework's module library hands its unit to every program that uses the module; the
# copy takes the original's place there.
vantrelle_patch_use_copy(juce_events ${vantrelle_tt_dir} ${vantrelle_tt_unit})
