// Collects the areas a component asks to repaint. Installed on a component as its cached
// image, it sees every repaint of that component and of its children (theirs reach it on
// their way to the top-level component) and keeps them from going further, so a test or
// benchmark can paint exactly what was asked for, when it chooses.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::RectangleList<int>& areaToFill) : area (areaToFill) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        area.add ({ 0, 0, 1 << 16, 1 << 16 });
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& r) override
    {
        area.add (r);
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int>& area;
};
