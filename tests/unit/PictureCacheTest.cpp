// A component with a kept picture draws itself again only after it or a child repaints,
// gives the picture it would draw itself, and draws directly at fractional scales; the
// editor's background gives the same pixels whether drawn whole or in scattered areas.
#include <gtest/gtest.h>

#include "PictureCache.h"
#include "PluginProcessor.h"
#include "ResizeableAudioProcessorEditor.h"
#include "WidgetTestSupport.h"

namespace
{
// A knob-like drawing: an antialiased disc and a pointer at an angle given by `value`,
// with a child label, and a count of its own paints.
struct CountingDial : juce::Component
{
    CountingDial()
    {
        addAndMakeVisible (label);
        label.setText ("0", juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
    }

    void resized() override { label.setBounds (getLocalBounds().removeFromBottom (12)); }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        const auto area = getLocalBounds().toFloat().reduced (3.5f).withTrimmedBottom (12.0f);
        g.setColour (juce::Colour (0xff3050d0));
        g.fillEllipse (area);
        const auto centre = area.getCentre();
        const auto angle = juce::MathConstants<float>::twoPi * value;
        g.setColour (juce::Colours::orange);
        g.drawLine ({ centre, centre.getPointOnCircumference (area.getWidth() * 0.45f, angle) }, 2.5f);
    }

    void setValue (float v)
    {
        value = v;
        label.setText (juce::String (v, 2), juce::dontSendNotification);
        repaint();
    }

    juce::Label label;
    float value = 0.0f;
    int paints = 0;
};

// A striped background under the dial, so the picture is blended over something.
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        for (int x = 0; x < getWidth(); x += 6)
        {
            g.setColour (x % 12 == 0 ? juce::Colour (0xff204020) : juce::Colour (0xff602020));
            g.fillRect (x, 0, 6, getHeight());
        }
    }
};

struct Scene
{
    explicit Scene (bool withPicture)
    {
        backdrop.setBounds (0, 0, 80, 70);
        backdrop.addAndMakeVisible (dial);
        dial.setBounds (7, 5, 50, 60);

        if (withPicture)
            PictureCache::attachTo (dial);
    }

    Backdrop backdrop;
    CountingDial dial;
};

int largestChannelDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
        }
    }

    return largest;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    return a.getBounds() == b.getBounds() && largestChannelDifference (a, b) == 0;
}

// Blending a kept picture rounds antialiased edges differently by a few steps at most, as
// does drawing in a scattered area; a stale, missing or misplaced part differs by far more.
constexpr int blendingTolerance = 4;

class PictureCacheTest : public WidgetTest::GuiFixture
{};

TEST_F (PictureCacheTest, PictureFollowsTheComponentAndItsChildrenAtWholeScales)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        Scene kept (true), direct (false);

        EXPECT_LE (largestChannelDifference (WidgetTest::render (kept.backdrop, scale),
                                             WidgetTest::render (direct.backdrop, scale)),
                   blendingTolerance);

        // The dial and its label change: the picture is drawn again.
        kept.dial.setValue (0.3f);
        direct.dial.setValue (0.3f);
        EXPECT_LE (largestChannelDifference (WidgetTest::render (kept.backdrop, scale),
                                             WidgetTest::render (direct.backdrop, scale)),
                   blendingTolerance);

        // Only the child changes.
        kept.dial.label.setText ("changed", juce::dontSendNotification);
        direct.dial.label.setText ("changed", juce::dontSendNotification);
        EXPECT_LE (largestChannelDifference (WidgetTest::render (kept.backdrop, scale),
                                             WidgetTest::render (direct.backdrop, scale)),
                   blendingTolerance);
    }
}

TEST_F (PictureCacheTest, RepaintsAroundTheComponentReuseThePicture)
{
    Scene kept (true);
    WidgetTest::render (kept.backdrop);
    const auto paintsAfterFirstRender = kept.dial.paints;
    ASSERT_EQ (paintsAfterFirstRender, 1);

    // Something under the dial moved: the backdrop is drawn again, the dial is copied.
    kept.backdrop.repaint();
    WidgetTest::render (kept.backdrop);
    WidgetTest::render (kept.backdrop);
    EXPECT_EQ (kept.dial.paints, paintsAfterFirstRender);

    kept.dial.setValue (0.6f);
    WidgetTest::render (kept.backdrop);
    EXPECT_EQ (kept.dial.paints, paintsAfterFirstRender + 1);

    // A new scale needs a picture of its own.
    WidgetTest::render (kept.backdrop, 2.0f);
    EXPECT_EQ (kept.dial.paints, paintsAfterFirstRender + 2);
}

TEST_F (PictureCacheTest, FractionalScalesDrawTheComponentItself)
{
    Scene kept (true), direct (false);

    for (const float scale : { 1.5f, 1.25f })
    {
        SCOPED_TRACE (scale);
        const auto before = kept.dial.paints;
        EXPECT_TRUE (samePixels (WidgetTest::render (kept.backdrop, scale), WidgetTest::render (direct.backdrop, scale)));
        EXPECT_EQ (kept.dial.paints, before + 1);
    }
}

// A backdrop kept as a picture: drawn once per size and scale, copied after that.
struct PicturedBackdrop : Backdrop
{
    void paint (juce::Graphics& g) override
    {
        picture.draw (g, getLocalBounds(), [this] (juce::Graphics& pictureGraphics) {
            ++paints;
            Backdrop::paint (pictureGraphics);
            pictureGraphics.setColour (juce::Colours::white.withAlpha (0.5f));
            pictureGraphics.drawEllipse (getLocalBounds().toFloat().reduced (4.5f), 1.5f);
        });
    }

    BackgroundPicture picture;
    int paints = 0;
};

struct PlainBackdrop : Backdrop
{
    void paint (juce::Graphics& g) override
    {
        Backdrop::paint (g);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.drawEllipse (getLocalBounds().toFloat().reduced (4.5f), 1.5f);
    }
};

TEST_F (PictureCacheTest, BackgroundPictureIsKeptPerSizeAndScale)
{
    PicturedBackdrop kept;
    PlainBackdrop direct;

    for (const auto& size : { juce::Point<int> (80, 70), { 120, 50 } })
    {
        kept.setSize (size.x, size.y);
        direct.setSize (size.x, size.y);

        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y) + " at " + juce::String (scale));
            const auto before = kept.paints;
            EXPECT_LE (largestChannelDifference (WidgetTest::render (kept, scale), WidgetTest::render (direct, scale)),
                       blendingTolerance);
            EXPECT_LE (largestChannelDifference (WidgetTest::render (kept, scale), WidgetTest::render (direct, scale)),
                       blendingTolerance);
            EXPECT_EQ (kept.paints, before + 1); // drawn for the new size or scale, then copied
        }
    }

    // Between pixels the picture is drawn directly, every time, to the same pixels.
    const auto before = kept.paints;
    EXPECT_TRUE (samePixels (WidgetTest::render (kept, 1.5f), WidgetTest::render (direct, 1.5f)));
    EXPECT_TRUE (samePixels (WidgetTest::render (kept, 1.5f), WidgetTest::render (direct, 1.5f)));
    EXPECT_EQ (kept.paints, before + 2);
}

// The whole editor drawn in scattered areas (as the meters, lamps and wiring ask for them
// while audio plays) gives the picture a full paint gives there, at 1x and 2x.
TEST_F (PictureCacheTest, EditorDrawnInScatteredAreasMatchesAFullPaint)
{
    VantrelleEchoAudioProcessor processor;
    auto editor = std::make_unique<ResizeableAudioProcessorEditor> (processor, processor.apvts);

    juce::RectangleList<int> area;
    for (const auto& r : { juce::Rectangle<int> (31, 211, 9, 8),
                           { 41, 220, 8, 204 },
                           { 101, 205, 34, 15 },
                           { 135, 416, 332, 8 },
                           { 459, 278, 30, 8 },
                           { 541, 219, 8, 59 },
                           { 170, 158, 6, 34 },
                           { 665, 164, 10, 9 },
                           { 680, 162, 10, 10 },
                           { 590, 100, 40, 60 },
                           { 0, 430, 700, 25 } })
        area.add (r);

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto paintArea = [&] (const juce::RectangleList<int>& clip) {
            juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor->getWidth() * scale),
                               juce::roundToInt ((float) editor->getHeight() * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (clip);
            editor->paintEntireComponent (g, true);
            return image;
        };

        const auto whole = paintArea (juce::RectangleList<int> (editor->getLocalBounds()));
        const auto scattered = paintArea (area);

        // Within the areas; the software renderer rounds a few pixels at the edge of a
        // clip rectangle differently (by three steps at most), so a small difference is
        // allowed. A part missing from an area, or stale, differs by far more.
        juce::Image wholeInArea (juce::Image::ARGB, whole.getWidth(), whole.getHeight(), true);
        juce::Image scatteredInArea (juce::Image::ARGB, whole.getWidth(), whole.getHeight(), true);
        for (const auto& r : area)
        {
            const auto physical = (r.toFloat() * scale).getSmallestIntegerContainer();
            wholeInArea.clear (physical);
            juce::Graphics (wholeInArea).drawImage (whole.getClippedImage (physical), physical.toFloat());
            juce::Graphics (scatteredInArea).drawImage (scattered.getClippedImage (physical), physical.toFloat());
        }

        EXPECT_LE (largestChannelDifference (wholeInArea, scatteredInArea), blendingTolerance);
    }

    processor.editorBeingDeleted (editor.get());
}
} // namespace
