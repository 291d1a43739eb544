// The standalone application quits in order on SIGTERM (a desktop logout, a service
// manager) and on SIGINT (a terminal's Ctrl+C): it stores its state in its settings file
// as when its window is closed, and exits with status 0. So it does, too, with a file
// dialog open, also when the quit comes from the window's close box.
//
// Each case starts the built application with a home folder of its own whose settings
// hold a state that names one parameter only (the others keep their defaults). The state
// the application stores is then complete, with that parameter's value: it can only come
// from a processor that restored the file's state at start and stored its own on the
// signal. Needs an X display (run through scripts/with-xvfb.sh).
#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include "SpawnStandalone.h"
#include "StateBlob.h"
#include "TestHelpers.h"
#include "WaitUntil.h"

#include <chrono>
#include <csignal>
#include <functional>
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

// Starts the application with HOME set to `home` and, if `path` is not empty, PATH set to
// it; returns its process id (or -1).
pid_t start (const juce::File& home, const std::string& path = {})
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
        // (Outside a KDE session the framework prefers zenity to kdialog.)
        else if (entry.rfind ("HOME=", 0) != 0 && (path.empty() || entry.rfind ("PATH=", 0) != 0)
                 && entry.rfind ("KDE_FULL_SESSION=", 0) != 0)
            env.push_back (entry);
    }
    env.push_back ("HOME=" + home.getFullPathName().toStdString());
    if (! path.empty())
        env.push_back ("PATH=" + path);
    env.push_back (asanOptions);

    return spawnStandalone (std::move (env));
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
    bool ended = false; // false: still running at the deadline, then killed
    bool exited = false;
    int status = -1, signal = 0;
};

// Waits for the process to end, with a deadline; `meanwhile`, when given, runs at once and
// then every `every` until it has ended (a press the application may not have heard yet).
Exit waitForExit (pid_t pid, int seconds, const std::function<void()>& meanwhile = {},
                  std::chrono::milliseconds every = std::chrono::milliseconds (500))
{
    Exit result;
    // A blocking waitpid on a thread of its own, waited for with a deadline.
    auto reaped = std::async (std::launch::async, [pid] {
        int status = 0;
        return waitpid (pid, &status, 0) == pid ? status : -1;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
    for (;;)
    {
        if (meanwhile)
            meanwhile();
        const auto until = meanwhile ? std::min (deadline, std::chrono::steady_clock::now() + every) : deadline;
        if (reaped.wait_until (until) == std::future_status::ready)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            kill (pid, SIGKILL);
            reaped.wait();
            return result;
        }
    }
    result.ended = true;
    const int status = reaped.get();
    if (status == -1)
        return result;
    result.exited = WIFEXITED (status);
    result.status = result.exited ? WEXITSTATUS (status) : -1;
    result.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    return result;
}

// The state letter and the parent of a process, from /proc; false once it has gone.
bool processStatus (pid_t pid, char& state, pid_t& parent, std::string& name)
{
    std::FILE* f = std::fopen (("/proc/" + std::to_string (pid) + "/stat").c_str(), "r");
    if (f == nullptr)
        return false;
    char buffer[512] = {};
    const auto n = std::fread (buffer, 1, sizeof buffer - 1, f);
    std::fclose (f);
    // "pid (name) state ppid ...": the name can hold spaces and parentheses, so the fields
    // after it are read from its last closing parenthesis.
    const std::string line (buffer, n);
    const auto open = line.find ('('), close = line.rfind (')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    name = line.substr (open + 1, close - open - 1);
    int ppid = 0;
    if (std::sscanf (line.c_str() + close + 1, " %c %d", &state, &ppid) != 2)
        return false;
    parent = (pid_t) ppid;
    return true;
}

// The running child processes of `parent` with the given program name.
std::vector<pid_t> childrenNamed (pid_t parent, const std::string& program)
{
    std::vector<pid_t> found;
    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = (pid_t) entry.getFile().getFileName().getIntValue();
        char state = 0;
        pid_t ppid = 0;
        std::string name;
        if (pid > 0 && processStatus (pid, state, ppid, name) && ppid == parent && name == program && state != 'Z')
            found.push_back (pid);
    }
    return found;
}

// Whether a process still runs (one that has ended but is not yet collected does not).
bool processRuns (pid_t pid)
{
    char state = 0;
    pid_t parent = 0;
    std::string name;
    return processStatus (pid, state, parent, name) && state != 'Z';
}

// The desktop's file dialog program the framework runs when it finds it on the PATH.
bool zenityInstalled() { return std::system ("which zenity >/dev/null 2>&1") == 0; }

// How a quit is asked for while a file dialog is open.
enum class QuitBy
{
    sigterm,
    sigint,
    closeBox // a press on the close box in the window's title bar
};

const char* nameOf (QuitBy q)
{
    return q == QuitBy::sigterm ? "SIGTERM" : q == QuitBy::sigint ? "SIGINT" : "close box";
}

// Opens the menu bar's Load or Save dialog with a double-click, as a hurried user would,
// asks the application to quit, and checks that it ends in order: exit status 0, its state
// stored, and no dialog program left running. With `desktopDialog` the application finds
// zenity on its PATH and the framework runs it; otherwise its PATH holds only `which`, with
// which the framework looks for zenity, and the framework's own dialog opens. Returns the
// seconds from the quit request to the exit (negative on a failure).
double quitWithFileDialogOpen (bool desktopDialog, bool saveDialog, QuitBy quitBy)
{
    const TemporaryHome homeFolder;
    const auto& home = homeFolder.folder;
    EXPECT_TRUE (home.isDirectory());
    writeSettingsWithState (home, testing_helpers::blobOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                                                           "<Vantrelle_Echo ProgramName=\"Dialog test\">"
                                                           "<PARAM id=\"GDT\" value=\"876\"/></Vantrelle_Echo>"));

    std::string path;
    if (! desktopDialog)
    {
        const auto bin = home.getChildFile ("bin");
        const auto which =
            juce::File ("/usr/bin/which").existsAsFile() ? juce::File ("/usr/bin/which") : juce::File ("/bin/which");
        EXPECT_TRUE (bin.createDirectory().wasOk() && which.createSymbolicLink (bin.getChildFile ("which"), true));
        path = bin.getFullPathName().toStdString();
    }

    const auto pid = start (home, path);
    EXPECT_GT (pid, 0);
    if (pid <= 0)
        return -1;

    std::vector<pid_t> dialogPrograms;
    auto fail = [pid, &dialogPrograms] (const std::string& what) {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        for (auto p : dialogPrograms)
            kill (p, SIGKILL);
        ADD_FAILURE() << what;
        return -1.0;
    };

    if (! waitFor (windowShown, 60))
        return fail ("no window within 60 s");

    // The Load and Save buttons' centres: the editor sits 4 pixels in from the window's left
    // edge, below its 26-pixel title bar and the 30-pixel muted-input notice; Load spans
    // 539..599 and Save 599..659 x 1..29 of the editor. The window can be listed before it
    // has its place and size (708 x 519 at 100 %), and the first clicks can come before the
    // editor takes input: the place is read again and the click repeated until a dialog shows.
    const std::string title = saveDialog ? "Select save position..." : "Select preset to load...";
    const int buttonX = saveDialog ? 629 : 569;
    int x = 0, y = 0, w = 0, h = 0;
    const bool dialogShown = waitFor (
        [&] {
        if (windowsTitled (title) > 0)
            return true;

        if (! mainWindowGeometry (x, y, w, h) || w != 708 || h != 519)
            return false;

        const auto doubleClick = "xdotool mousemove " + std::to_string (x + 4 + buttonX) + " "
                               + std::to_string (y + 56 + 15) + " click --repeat 2 --delay 60 1";
        return std::system (doubleClick.c_str()) == 0 && windowsTitled (title) > 0;
        },
        60);

    dialogPrograms = childrenNamed (pid, "zenity");
    if (! dialogShown)
        return fail ("no dialog within 60 s");

    EXPECT_EQ (windowsTitled (title), 1) << "a second click opened a second dialog";
    if (desktopDialog)
    {
        EXPECT_EQ (dialogPrograms.size(), 1u) << "the dialog is not the desktop's (zenity)";
    }
    else
    {
        EXPECT_TRUE (dialogPrograms.empty()) << "zenity runs, though it is not on the application's PATH";
    }

    // The dialog is moved clear of the main window's close box, as a user would drag it
    // aside to reach it; the close box is at the title bar's right end.
    const int closeBoxX = x + w - 4 - 15, closeBoxY = y + 4 + 13;
    if (quitBy == QuitBy::closeBox)
    {
        const auto move = "xdotool search --name '^" + title + "$' windowmove 0 " + std::to_string (closeBoxY + 40);
        if (std::system (move.c_str()) != 0)
            return fail ("could not move the dialog");
    }

    const auto asked = std::chrono::steady_clock::now();
    // A press that comes before the application has seen the framework's dialog block its
    // window can go unheard (it looks every 100 ms), so it is repeated every half second
    // until the application has ended.
    std::function<void()> press;
    if (quitBy == QuitBy::closeBox)
    {
        press = [&] {
            const auto click =
                "xdotool mousemove " + std::to_string (closeBoxX) + " " + std::to_string (closeBoxY) + " click 1";
            std::system (click.c_str());
        };
    }
    else
    {
        EXPECT_EQ (kill (pid, quitBy == QuitBy::sigterm ? SIGTERM : SIGINT), 0);
    }

    const auto exit = waitForExit (pid, 30, press);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - asked;
    if (! exit.ended)
    {
        // (waitForExit has ended and reaped the application.)
        for (auto p : dialogPrograms)
            kill (p, SIGKILL);
        ADD_FAILURE() << "still running 30 s after the quit request";
        return -1.0;
    }

    EXPECT_TRUE (exit.exited && exit.status == 0) << "exit status " << exit.status << ", signal " << exit.signal;

    for (auto p : dialogPrograms)
        EXPECT_TRUE (waitFor ([p] { return ! processRuns (p); }, 30)) << "the dialog program " << p << " still runs";

    const auto state = storedState (home);
    EXPECT_NE (state, nullptr) << "no state in the settings file";
    if (state != nullptr)
    {
        const auto* gdt = state->getChildByAttribute ("id", "GDT");
        EXPECT_NE (gdt, nullptr);
        if (gdt != nullptr)
        {
            EXPECT_FLOAT_EQ ((float) gdt->getDoubleAttribute ("value"), 876.0f);
        }
    }

    return took.count();
}

struct DialogCase
{
    bool save;
    QuitBy quitBy;
};

// The ways to quit with the Save dialog open, and two with the Load dialog. (SIGTERM with the
// Save dialog open is the test after these, with the dialog the machine has.)
const DialogCase dialogCases[] = { { true, QuitBy::sigint },
                                   { true, QuitBy::closeBox },
                                   { false, QuitBy::sigterm },
                                   { false, QuitBy::closeBox } };

void quitWithEachDialogCase (bool desktopDialog)
{
    for (const auto& c : dialogCases)
    {
        SCOPED_TRACE (std::string (c.save ? "Save" : "Load") + " dialog, " + nameOf (c.quitBy));
        const auto seconds = quitWithFileDialogOpen (desktopDialog, c.save, c.quitBy);
        if (seconds >= 0)
            std::printf ("%s dialog (%s) open, %s: ended %.2f s after the request\n", c.save ? "Save" : "Load",
                         desktopDialog ? "zenity" : "the framework's own", nameOf (c.quitBy), seconds);
    }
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

// A quit while a file dialog of the menu bar is open ends the application in order, however
// it is asked for: by SIGTERM, by SIGINT, or by a press on the window's close box. The
// framework shows the desktop's dialog program when it finds zenity, its own dialog
// otherwise; each has a test. The dialog opens with a double-click, as a hurried user would,
// and exactly one opens.
TEST (StandaloneQuit, AQuitWithTheDesktopsFileDialogOpenEndsInOrder)
{
    if (! zenityInstalled())
        GTEST_SKIP() << "zenity is not installed (scripts/setup.sh installs it)";

    quitWithEachDialogCase (true);
}

TEST (StandaloneQuit, AQuitWithTheFrameworksOwnFileDialogOpenEndsInOrder) { quitWithEachDialogCase (false); }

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
