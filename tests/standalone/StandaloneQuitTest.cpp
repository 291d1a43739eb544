// The standalone application quits in order on SIGTERM (a desktop logout, a service
// manager) and on SIGINT (a terminal's Ctrl+C): it stores its state in its settings file
// as when its window is closed, and exits with status 0.
//
// Each case starts the built application with a home folder of its own whose settings
// hold a state that names one parameter only (the others keep their defaults). The state
// the application stores is then complete, with that parameter's value: it can only come
// from a processor that restored the file's state at start and stored its own on the
// signal. Needs an X display (run through scripts/with-xvfb.sh).
#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include "StateBlob.h"
#include "TestHelpers.h"
#include "WaitUntil.h"

#include <chrono>
#include <csignal>
#include <future>
#include <thread>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace
{
struct TemporaryHome
{
    TemporaryHome() { folder.createDirectory(); }
    ~TemporaryHome() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("vantrelle-standalone-home", "", false);
};

juce::PropertiesFile::Options settingsOptions (const juce::File& home)
{
    // Where the framework's standalone keeps its settings, below the given home folder.
    juce::PropertiesFile::Options options;
    options.applicationName = "Vantrelle_Echo";
    options.filenameSuffix = ".settings";
    options.folderName = home.getChildFile (".config").getFullPathName();
    return options;
}

void writeSettingsWithState (const juce::File& home, const juce::MemoryBlock& blob)
{
    juce::PropertiesFile settings (settingsOptions (home));
    settings.setValue ("filterState", blob.toBase64Encoding());
    ASSERT_TRUE (settings.saveIfNeeded());
}

std::unique_ptr<juce::XmlElement> storedState (const juce::File& home)
{
    juce::PropertiesFile settings (settingsOptions (home));
    juce::MemoryBlock blob;
    // The product's checked decoder: a state the application failed to replace may be
    // one the framework's decoder throws on.
    if (! StateBlob::decodeBase64State (settings.getValue ("filterState"), blob))
        return {};
    return StateBlob::read (blob.getData(), (int) blob.getSize());
}

// Starts the application with HOME set to `home`; returns its process id (or -1).
pid_t start (const juce::File& home)
{
    // In an AddressSanitizer build the application's leak check at exit is off: the
    // system libraries the framework loads at run time (X11, ALSA) and unloads again leave
    // allocations that the check can neither name nor suppress. What this test checks is
    // the exit status of the quit path.
    std::vector<std::string> env;
    std::string asanOptions = "ASAN_OPTIONS=detect_leaks=0";
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        if (entry.rfind ("ASAN_OPTIONS=", 0) == 0)
            asanOptions = entry + ":detect_leaks=0";
        else if (entry.rfind ("HOME=", 0) != 0)
            env.push_back (entry);
    }
    env.push_back ("HOME=" + home.getFullPathName().toStdString());
    env.push_back (asanOptions);

    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    std::string program = VANTRELLE_STANDALONE;
    char* argv[] = { program.data(), nullptr };
    pid_t pid = -1;
    return posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

// The root window's listing of top-level windows.
std::string windowListing()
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
    return listing;
}

// Whether a top-level window titled like the application is on the display.
bool windowShown() { return windowListing().find ("\"Vantrelle_Echo\"") != std::string::npos; }

// How many windows with the given title are listed.
int windowsTitled (const std::string& title)
{
    const auto listing = windowListing();
    const auto quoted = "\"" + title + "\"";
    int count = 0;
    for (auto at = listing.find (quoted); at != std::string::npos; at = listing.find (quoted, at + 1))
        ++count;
    return count;
}

// The screen position and size of the application's main window ("Vantrelle_Echo"), if
// listed.
bool mainWindowGeometry (int& x, int& y, int& w, int& h)
{
    const auto listing = windowListing();
    const auto at = listing.find ("\"Vantrelle_Echo\": (");
    if (at == std::string::npos)
        return false;
    const auto line = listing.substr (at, listing.find ('\n', at) - at);
    const auto geometry = line.find (")  ");
    return geometry != std::string::npos && std::sscanf (line.c_str() + geometry + 3, "%dx%d+%d+%d", &w, &h, &x, &y) == 4;
}

template <typename Condition>
bool waitFor (Condition condition, int seconds)
{
    // Each look runs a program (xwininfo), which paces the loop by itself.
    return waiting::waitUntil (condition, std::chrono::seconds (seconds), [] { std::this_thread::yield(); });
}

struct Exit
{
    bool exited = false;
    int status = -1, signal = 0;
};

Exit waitForExit (pid_t pid, int seconds)
{
    Exit result;
    // A blocking waitpid on a thread of its own, waited for with a deadline.
    auto reaped = std::async (std::launch::async, [pid] {
        int status = 0;
        return waitpid (pid, &status, 0) == pid ? status : -1;
    });
    if (reaped.wait_for (std::chrono::seconds (seconds)) != std::future_status::ready)
    {
        kill (pid, SIGKILL);
        reaped.wait();
        return result;
    }
    const int status = reaped.get();
    if (status == -1)
        return result;
    result.exited = WIFEXITED (status);
    result.status = result.exited ? WEXITSTATUS (status) : -1;
    result.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    return result;
}
} // namespace

TEST (StandaloneQuit, ASignalQuitsInOrderAndStoresTheState)
{
    struct Case
    {
        int signal;
        float delayTime; // "GDT" in the state the application starts from
    };

    for (const auto& c : { Case { SIGTERM, 1234.0f }, Case { SIGINT, 777.0f } })
    {
        SCOPED_TRACE (c.signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const TemporaryHome homeFolder;
        const auto& home = homeFolder.folder;
        ASSERT_TRUE (home.isDirectory());

        writeSettingsWithState (home,
                                testing_helpers::blobOf (
                                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantrelle_Echo ProgramName=\"Signal test\">"
                                    "<PARAM id=\"GDT\" value=\""
                                    + juce::String (c.delayTime) + "\"/></Vantrelle_Echo>"));

        const auto pid = start (home);
        ASSERT_GT (pid, 0);

        // The window is shown after the saved state has been restored.
        if (! waitFor (windowShown, 60))
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            FAIL() << "no window within 60 s";
        }

        ASSERT_EQ (kill (pid, c.signal), 0);
        const auto exit = waitForExit (pid, 60);
        ASSERT_TRUE (exit.exited) << "ended by signal " << exit.signal << " (0: still running after 60 s, killed)";
        EXPECT_EQ (exit.status, 0);

        const auto state = storedState (home);
        ASSERT_NE (state, nullptr) << "no state in the settings file";
        EXPECT_EQ (state->getNumChildElements(), 58) << "the stored state is the processor's own, not the file's";
        const auto* gdt = state->getChildByAttribute ("id", "GDT");
        ASSERT_NE (gdt, nullptr);
        EXPECT_FLOAT_EQ ((float) gdt->getDoubleAttribute ("value"), c.delayTime);
        EXPECT_EQ (state->getStringAttribute ("ProgramName"), "Signal test");
    }
}

// A quit while the Save dialog is open, opened by a double-click on Save as a hurried user
// would: exactly one dialog is open, and the signal still ends the application in order
// with its state stored.
TEST (StandaloneQuit, ASignalWhileTheSaveDialogIsOpenStillQuitsInOrder)
{
    const TemporaryHome homeFolder;
    const auto& home = homeFolder.folder;
    ASSERT_TRUE (home.isDirectory());
    writeSettingsWithState (home, testing_helpers::blobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                                                           "<Vantrelle_Echo ProgramName=\"Dialog test\">"
                                                           "<PARAM id=\"GDT\" value=\"876\"/></Vantrelle_Echo>"));

    const auto pid = start (home);
    ASSERT_GT (pid, 0);
    auto killAndFail = [pid] (const char* what) {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        return what;
    };

    if (! waitFor (windowShown, 60))
        FAIL() << killAndFail ("no window within 60 s");

    // The Save button's centre: the editor sits 4 pixels in from the window's left edge,
    // below its 26-pixel title bar and the 30-pixel muted-input notice; the button spans
    // 599..659 x 1..29 of the editor. The window can be listed before it has its final
    // place and size (708 x 519 at 100 %), and the first clicks can come before the editor
    // takes input: the place is read again and the click repeated until a dialog shows.
    const auto title = std::string ("Select save position...");
    const bool dialogShown = waitFor (
        [&] {
        if (windowsTitled (title) > 0)
            return true;

        int x = 0, y = 0, w = 0, h = 0;
        if (! mainWindowGeometry (x, y, w, h) || w != 708 || h != 519)
            return false;

        const auto doubleClick = "xdotool mousemove " + std::to_string (x + 4 + 629) + " "
                               + std::to_string (y + 56 + 15) + " click --repeat 2 --delay 60 1";
        return std::system (doubleClick.c_str()) == 0 && windowsTitled (title) > 0;
        },
        60);

    if (! dialogShown)
        FAIL() << killAndFail ("no Save dialog within 60 s");

    EXPECT_EQ (windowsTitled (title), 1) << "a second click opened a second dialog";

    ASSERT_EQ (kill (pid, SIGTERM), 0);
    const auto exit = waitForExit (pid, 60);
    ASSERT_TRUE (exit.exited) << "ended by signal " << exit.signal << " (0: still running after 60 s, killed)";
    EXPECT_EQ (exit.status, 0);

    const auto state = storedState (home);
    ASSERT_NE (state, nullptr) << "no state in the settings file";
    const auto* gdt = state->getChildByAttribute ("id", "GDT");
    ASSERT_NE (gdt, nullptr);
    EXPECT_FLOAT_EQ ((float) gdt->getDoubleAttribute ("value"), 876.0f);
}

// Settings files the application did not write as it would: each case starts the
// application, which shows its window, and quits in order on SIGTERM; the state it stores
// is complete and holds what the file's state meant, or the defaults when the file's state
// (or the whole file) could not be used. Under AddressSanitizer and UndefinedBehaviorSanitizer
// a report ends the application with a failing status.
TEST (StandaloneQuit, HostileSettingsFilesStartAndQuitInOrder)
{
    const auto stateOf = [] (const char* delayTime) {
        return testing_helpers::blobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Vantrelle_Echo ProgramName=\"S\">"
                                        "<PARAM id=\"GDT\" value=\""
                                        + juce::String (delayTime) + "\"/></Vantrelle_Echo>")
            .toBase64Encoding();
    };
    const auto value = [] (const juce::String& name, const juce::String& text) {
        juce::XmlElement entry ("VALUE");
        entry.setAttribute ("name", name);
        entry.setAttribute ("val", text);
        return entry.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    };
    const auto file = [] (const juce::String& values) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + values + "</PROPERTIES>\n";
    };

    const struct
    {
        const char* name;
        juce::String settings;
        float storedDelayTime;
    } cases[] {
        { "state of -1 bytes", file (value ("filterState", "-1.ABCD")), 500.0f },
        { "state of 2147483647 bytes", file (value ("filterState", "2147483647.A")), 500.0f },
        { "window at 2147483647",
          file (value ("filterState", stateOf ("444")) + value ("windowX", "2147483647") + value ("windowY", "2147483647")),
          444.0f },
        { "sample rate 1e9999999999",
          file (value ("filterState", stateOf ("666"))
                + value ("audioSetup", "<DEVICESETUP audioDeviceType=\"ALSA\" audioDeviceRate=\"1e9999999999\"/>")),
          666.0f },
        { "150,000 references",
          file (value ("filterState", stateOf ("555")) + value ("note", juce::String::repeatedString ("<", 150000))),
          500.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const TemporaryHome homeFolder;
        const auto& home = homeFolder.folder;
        const auto settingsFile = home.getChildFile (".config/Vantrelle_Echo.settings");
        ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (settingsFile.replaceWithText (c.settings));

        const auto pid = start (home);
        ASSERT_GT (pid, 0);

        if (! waitFor (windowShown, 60))
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            ADD_FAILURE() << "no window within 60 s";
            continue;
        }

        EXPECT_EQ (kill (pid, SIGTERM), 0);
        const auto exit = waitForExit (pid, 60);
        EXPECT_TRUE (exit.exited) << "ended by signal " << exit.signal << " (0: still running after 60 s, killed)";
        EXPECT_EQ (exit.status, 0);

        const auto state = storedState (home);
        EXPECT_NE (state, nullptr) << "no state in the settings file";
        if (state == nullptr)
            continue;
        EXPECT_EQ (state->getNumChildElements(), 58);
        const auto* gdt = state->getChildByAttribute ("id", "GDT");
        EXPECT_NE (gdt, nullptr);
        if (gdt != nullptr)
        {
            EXPECT_FLOAT_EQ ((float) gdt->getDoubleAttribute ("value"), c.storedDelayTime);
        }
    }
}
