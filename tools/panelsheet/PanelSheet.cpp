// Runs every registered panel sheet. Each sheet owns its processor and components and
// destroys them before the next one starts.

#include "PanelSheet.h"
#include "MyFonts.h"

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI gui;

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "panelsheet");
    const juce::String filter = argc > 2 ? argv[2] : "";

    if (! folder.createDirectory())
    {
        std::cerr << "panelsheet: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    panelsheet::Snapshots snapshots (folder);
    int ran = 0;

    for (auto& sheet : panelsheet::registry())
    {
        if (filter.isNotEmpty() && ! juce::String (sheet.name).contains (filter))
            continue;

        sheet.render (snapshots);
        ++ran;
    }

    myFonts::customTypeface = nullptr;

    if (ran == 0 && filter.isNotEmpty())
    {
        std::cerr << "panelsheet: no sheet matches \"" << filter << "\"\n";
        return 1;
    }

    return snapshots.failures == 0 ? 0 : 1;
}
