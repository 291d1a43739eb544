#include "PluginProcessor.h"

// The format wrappers (standalone, LV2, VST3) create every instance through this hook.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new VantrelleEchoAudioProcessor(); }
