// The standalone application with its editor open, no audio device and nothing changing:
// the whole process wakes at most 120 times a second. The editor's timers rest while its
// processor runs no block and no parameter or mouse moves, and the window's repaint timer
// (100 Hz on a display that reports no rate, as here) sleeps while nothing is to be
// painted. Before, the process woke some 460 to 560 times a second. Needs an X display
// (run through scripts/with-xvfb.sh).
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "ProcThreads.h"
#include "SpawnStandalone.h"
#include "WaitUntil.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
// The application with a home and an editor settings folder of its own (under `folder`).
pid_t startApplication (const juce::File& folder)
{
    folder.getChildFile ("home").createDirectory();
    folder.getChildFile ("settings").createDirectory();

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        if (entry.rfind ("HOME=", 0) != 0 && entry.rfind ("VANTRELLE_EDITOR_SETTINGS_DIR=", 0) != 0)
            env.push_back (entry);
    }
    env.push_back ("HOME=" + folder.getChildFile ("home").getFullPathName().toStdString());
    env.push_back ("VANTRELLE_EDITOR_SETTINGS_DIR=" + folder.getChildFile ("settings").getFullPathName().toStdString());

    return spawnStandalone (std::move (env));
}

bool windowShown()
{
    std::string listing;
    if (FILE* pipe = popen ("xwininfo -root -tree 2>/dev/null", "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = fread (buffer, 1, sizeof buffer, pipe)) > 0)
            listing.append (buffer, n);
        pclose (pipe);
    }
    return listing.find ("\"Vantrelle_Echo\": (") != std::string::npos;
}

struct RunningApplication
{
    explicit RunningApplication (const juce::File& folder) : pid (startApplication (folder)) {}

    ~RunningApplication()
    {
        if (pid > 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    const pid_t pid;
};

TEST (StandaloneIdle, TheOpenEditorWithNothingChangingWakesTheProcessAtMost120TimesASecond)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("vantrelle-standalone-idle", "", false);
    ASSERT_TRUE (folder.createDirectory());
    const RunningApplication app (folder);
    ASSERT_GT (app.pid, 0) << "could not start " << VANTRELLE_STANDALONE;

    // Each look runs a program (xwininfo), which paces the loop by itself.
    ASSERT_TRUE (waiting::waitUntil (windowShown, std::chrono::seconds (60), [] { std::this_thread::yield(); }))
        << "the application's window never showed";

    const auto process = std::to_string (app.pid);
    const auto every = [] (int, const procthreads::ThreadInfo&) { return true; };
    const auto start = procthreads::threads (process);
    const auto woken = [&] { return procthreads::switchesSince (start, procthreads::threads (process), every); };

    // Whole stretches of three seconds with at most 360 wake-ups of all its threads.
    constexpr auto stretch = std::chrono::seconds (3);
    constexpr int64_t budget = 120 * 3;
    int64_t lastStretch = -1;
    EXPECT_TRUE (procthreads::waitForQuietStretch (woken, stretch, budget, std::chrono::seconds (60), lastStretch))
        << "the application woke " << lastStretch << " times in the last stretch looked at (at most " << budget
        << " in " << stretch.count() << " s)";
    EXPECT_FALSE (procthreads::threads (process).empty()) << "the application ended";

    folder.deleteRecursively();
}
} // namespace
