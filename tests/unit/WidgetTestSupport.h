#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

// Helpers shared by the widget tests: a message manager for each test, mouse events aimed
// at a component, and renders of widgets into images at design coordinates.
namespace WidgetTest
{
class GuiFixture : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

inline juce::MouseEvent mouseEventFor (juce::Component& target, juce::Point<float> position = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now,
                             position, now, 1, false);
}

inline juce::MouseWheelDetails wheel (float deltaY, bool isSmooth)
{
    juce::MouseWheelDetails details {};
    details.deltaX = 0.0f;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = isSmooth;
    details.isInertial = false;
    return details;
}

// A transparent image of the component's bounds times scale with the component painted on it.
inline juce::Image render (juce::Component& component, float scale = 1.0f)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

// The rotary knob of a look-and-feel, drawn into a width x height box at the default
// rotary angles, scaled up by `scale`.
inline juce::Image renderKnob (juce::LookAndFeel& lookAndFeel, juce::Slider& slider, int width, int height,
                               float sliderPos, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale),
                       juce::roundToInt ((float) height * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    const auto params = slider.getRotaryParameters();
    lookAndFeel.drawRotarySlider (g, 0, 0, width, height, sliderPos, params.startAngleRadians, params.endAngleRadians,
                                  slider);
    return image;
}

// The pixel at design coordinates (x, y) of an image rendered at `scale`.
inline juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale = 1.0f)
{
    return image.getPixelAt ((int) (x * scale), (int) (y * scale));
}

inline bool looksRed (juce::Colour c)
{
    return c.getAlpha() > 200 && c.getRed() > 150 && c.getGreen() < 60 && c.getBlue() < 60;
}
} // namespace WidgetTest
