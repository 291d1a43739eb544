// The standalone application: the framework's standalone window, device handling and
// settings file (~/.config/Vantrelle_Echo.settings on Linux), with these additions: a quit
// request by signal (SIGTERM from a desktop logout or a service manager, SIGINT from a
// terminal) leaves through the same path as a quit from the window, so the state is
// stored. Without it SIGTERM ends the process at once and the framework's own SIGINT
// handling quits without storing. A press on the window's close box quits, too, while a
// dialog blocks the window.
//
// Compiled into the standalone target only (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP).

#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "EditorSettings.h"

#include <atomic>
#include <memory>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <signal.h>
#endif

namespace
{
// Set by the signal handler, taken by the message thread. Only a lock-free atomic store
// happens inside the handler.
std::atomic<int> quitSignalsPending { 0 };
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
extern "C" void requestQuitFromSignal (int) { quitSignalsPending.store (1); }

void installQuitSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = requestQuitFromSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    // Replaces the framework's SIGINT handler, which quits without storing the state.
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGINT, &action, nullptr);
}
#else
void installQuitSignalHandlers() {}
#endif

// While a modal dialog (the framework's own file dialog, an alert) blocks the window, the
// framework drops a press on the window's close box: it shows it only to the desktop's
// global mouse listeners. This one hears it and asks the application to quit as a quit
// signal does (the state stored, what is modal closed, then the quit). It listens only
// while the window is blocked, since a global listener keeps a framework timer running.
class BlockedCloseBox final : private juce::MouseListener
{
public:
    // Looks whether a dialog blocks the window now; nullptr stops listening.
    void update (juce::DocumentWindow* window)
    {
        target = window;
        listen (window != nullptr && window->isCurrentlyBlockedByAnotherModalComponent());
    }

private:
    void mouseDown (const juce::MouseEvent& e) override
    {
        auto* closeBox = target != nullptr ? target->getCloseButton() : nullptr;

        if (closeBox == nullptr || e.eventComponent == nullptr || ! closeBox->isCurrentlyBlockedByAnotherModalComponent()
            || ! (e.eventComponent == closeBox || closeBox->isParentOf (e.eventComponent)))
            return;

        // Posted, so that it runs after the press has been handled.
        juce::MessageManager::callAsync ([] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }

    void listen (bool shouldListen)
    {
        if (shouldListen == listening)
            return;

        listening = shouldListen;

        if (listening)
            juce::Desktop::getInstance().addGlobalMouseListener (this);
        else
            juce::Desktop::getInstance().removeGlobalMouseListener (this);
    }

    // (The framework's plug-in headers define Component as juce::Component.)
    Component::SafePointer<juce::DocumentWindow> target;
    bool listening = false;
};

class VantrelleStandaloneApp final : public juce::JUCEApplication, private juce::Timer
{
public:
    VantrelleStandaloneApp()
    {
        // The framework's standalone settings, unchanged: the same file as before.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#else
        options.folderName = "";
#endif

        // The framework's reader would wait for ever on a FIFO, read a device to its end
        // or overflow its stack on deep nesting, before the window appears: the file is
        // read only when it passes the settings check (else it is removed; when it cannot
        // be, the application runs without settings).
        if (const auto safe = EditorSettings::safeStorageOptions (options))
            appProperties.setStorageParameters (*safe);
        else
            settingsUnreadable = true;
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // Before the window, so that a signal during start-up is not lost.
        installQuitSignalHandlers();
        startTimer (signalPollMs);

        // The framework's window reads its state, device setup and position as it is
        // built, with readers that throw or overflow on some values: those are checked
        // first.
        if (! settingsUnreadable)
            EditorSettings::makeStandaloneSettingsSafe (*appProperties.getUserSettings());

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settingsUnreadable ? nullptr : appProperties.getUserSettings(), false);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        stopTimer();
        blockedCloseBox.update (nullptr);
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    // The desktop's quit, a quit signal: store the state, close what is modal, quit.
    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    // How often the message thread looks for a quit signal (and for a dialog that blocks
    // the window).
    static constexpr int signalPollMs = 100;

    void timerCallback() override
    {
        if (quitSignalsPending.exchange (0) != 0)
            systemRequestedQuit();

        blockedCloseBox.update (mainWindow.get());
    }

    juce::ApplicationProperties appProperties;
    bool settingsUnreadable = false;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    BlockedCloseBox blockedCloseBox;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new VantrelleStandaloneApp(); }
