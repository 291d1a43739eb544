// Entry point of the paint benchmarks: the framework's GUI is set up once for the whole
// run (fonts, the message thread), then every registered benchmark runs.

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "MyFonts.h"

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    myFonts::customTypeface = nullptr;
    return 0;
}
