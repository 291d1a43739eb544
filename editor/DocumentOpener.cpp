#include "DocumentOpener.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
#include <sys/stat.h>
#endif

namespace DocumentOpener
{
namespace
{
// Keeps started children and polls them, so each finished one is waited for (reaped).
// Lives until the framework shuts down; message thread only.
class ChildReaper : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    ~ChildReaper() override
    {
        stopTimer();
        clearSingletonInstance();
    }

    bool start (const juce::StringArray& arguments)
    {
        auto child = std::make_unique<juce::ChildProcess>();

        // No stream wanted: the child's output goes to /dev/null instead of a pipe that
        // nobody reads.
        if (! child->start (arguments, 0))
            return false;

        children.push_back (std::move (child));
        startTimer (pollIntervalMs);
        return true;
    }

    int numRunning()
    {
        reapFinished();
        return (int) children.size();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ChildReaper)

private:
    void timerCallback() override
    {
        reapFinished();

        if (children.empty())
            stopTimer();
    }

    void reapFinished()
    {
        // isRunning waits for a child that has ended without blocking.
        children.erase (std::remove_if (children.begin(), children.end(), [] (const auto& c) { return ! c->isRunning(); }),
                        children.end());
    }

    static constexpr int pollIntervalMs = 500;
    std::vector<std::unique_ptr<juce::ChildProcess>> children;
};

JUCE_IMPLEMENT_SINGLETON (ChildReaper)
} // namespace

bool isRegularFile (const juce::File& file)
{
#if JUCE_LINUX || JUCE_BSD
    struct stat info = {};
    return file.getFullPathName().isNotEmpty() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISREG (info.st_mode);
#else
    return file.existsAsFile();
#endif
}

juce::StringArray commandFor (const juce::File& document)
{
    if (! isRegularFile (document))
        return {};

    return { "xdg-open", document.getFullPathName() };
}

bool open (const juce::File& document, const ProgramStarter& startProgram)
{
#if JUCE_LINUX || JUCE_BSD
    const auto command = commandFor (document);
    return ! command.isEmpty() && startProgram != nullptr && startProgram (command);
#else
    juce::ignoreUnused (startProgram);
    return juce::Process::openDocument (document.getFullPathName(), {});
#endif
}

bool open (const juce::File& document) { return open (document, startAndReap); }

bool startAndReap (const juce::StringArray& arguments) { return ChildReaper::getInstance()->start (arguments); }

int numChildrenRunning()
{
    auto* reaper = ChildReaper::getInstanceWithoutCreating();
    return reaper != nullptr ? reaper->numRunning() : 0;
}
} // namespace DocumentOpener
