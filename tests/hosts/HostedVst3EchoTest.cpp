// The echo's end-to-end cases (tests/support/EchoCases.h) through the built Linux VST3 in
// the framework's own VST3 hosting: the same figures the LV2 and the Windows VST3 meet.

#include <gtest/gtest.h>

#include "EchoCases.h"
#include "HostedPluginTestSupport.h"
#include "HostedVst3Echo.h"

namespace
{
// The framework running for as long as the instance lives.
struct FrameworkRunning
{
    juce::ScopedJuceInitialiser_GUI framework;
};

class LinuxVst3Echo final : private FrameworkRunning, public echocases::HostedVst3Echo
{
public:
    LinuxVst3Echo() : echocases::HostedVst3Echo (juce::File (hosted::vst3Bundle())) {}
};

const bool registered = echocases::registerCases ("HostedVst3Echo", [] { return std::make_unique<LinuxVst3Echo>(); });
} // namespace
