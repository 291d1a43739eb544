// Renders the editor's widget kit into one sheet (PNG, 1x and 2x): knobs of every style
// key with their value texts, the feedback knob, the spacing carousel, every button in its
// states, meters, LEDs, the icons, the menu-bar artwork, the title and the font stand-ins.

#include <BinaryData.h>

#include "Buttons.h"
#include "FeedbackKnob.h"
#include "LookAndFeels.h"
#include "Meters.h"
#include "MyFonts.h"
#include "PluginProcessor.h"
#include "SpacingCarousel.h"
#include "ValueSliders.h"

namespace
{
// References to the shared themes. The button table in addButtons stores their addresses, and a
// row whose theme pointer equals &triggerTheme is the one that gets the column captions.
const ButtonTheme& triggerTheme = ButtonThemes::trigger;
const ButtonTheme& killTheme = ButtonThemes::kill;
const ButtonTheme& routingTheme = ButtonThemes::routing;
const ButtonTheme& safeTheme = ButtonThemes::safe;
const ButtonTheme& syncTheme = ButtonThemes::sync;
const ButtonTheme& advancedTheme = ButtonThemes::advanced;

// The five states each button is shown in. addButtons lays them out left to right as columns in
// this order.
enum class Look
{
    off,
    on,
    hover,
    pressed,
    onPressed
};

// Column caption for each look. The final return covers a value the switch does not list.
const char* lookName (Look look)
{
    switch (look)
    {
        case Look::off: return "off";
        case Look::on: return "on";
        case Look::hover: return "hover";
        case Look::pressed: return "pressed";
        case Look::onPressed: return "on+pressed";
    }
    return "";
}

// Forces a look without any mouse: the toggle state carries on/off and setState picks the press or
// hover drawing. For example, onPressed gives toggle true with buttonDown, and hover gives toggle
// false with buttonOver. dontSendNotification keeps the toggle change from reaching listeners.
void applyLook (juce::Button& button, Look look)
{
    button.setToggleState (look == Look::on || look == Look::onPressed, juce::dontSendNotification);
    button.setState (look == Look::pressed || look == Look::onPressed ? juce::Button::buttonDown
                     : look == Look::hover                            ? juce::Button::buttonOver
                                                                      : juce::Button::buttonNormal);
}

// The whole sheet as one component. The constructor builds every child widget at fixed coordinates
// and records section titles and captions. paint draws the background, that text and the artwork
// that exists only as drawing, and the children paint over it when main takes the snapshot.
class Sheet : public juce::Component
{
public:
    explicit Sheet (VantrelleEchoAudioProcessor& p) : processor (p)
    {
        // The look and feel is set on the sheet before any child is added, and the sheet is sized
        // only after every add call, giving the 1180 x 990 area that main snapshots.
        setLookAndFeel (&lookAndFeel);
        addKnobs();
        addFeedbackKnobs();
        addCarousels();
        addButtons();
        addMeters();
        setSize (1180, 990);
    }

    // Detaches the sheet from lookAndFeel before that member is destroyed. Because owned is
    // declared after lookAndFeel, the child widgets are destroyed before it as well.
    ~Sheet() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        // The editor's background tone.
        const juce::Colour base { 0xff1f1f1f };
        g.fillAll (base.darker (0.3f));
        // A vertical gradient over the full height, from slightly brighter than base at the top to
        // the same dark tone as the solid fill at the bottom.
        g.setGradientFill (juce::ColourGradient (base.brighter (0.1f), 0.0f, 0.0f, base.darker (0.3f), 0.0f,
                                                 (float) getHeight(), false));
        g.fillRect (getLocalBounds());

        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        // Every section title gets a 560 x 16 box at its recorded point, left-aligned and
        // vertically centred.
        for (const auto& [text, at] : sectionTitles)
            g.drawText (text, at.x, at.y, 560, 16, juce::Justification::centredLeft);

        g.setFont (juce::Font (10.0f));
        g.setColour (juce::Colours::white.withAlpha (0.55f));
        // Captions are fitted to their area, two lines at most, with no horizontal squashing
        // (1.0).
        for (const auto& caption : captions)
            g.drawFittedText (caption.text, caption.area, juce::Justification::centredTop, 2, 1.0f);

        // The three drawn-only areas sit at fixed places below and beside the widget rows; each
        // painter puts its own heading above its area.
        paintIcons (g, { 12, 845, 600, 70 });
        paintMenuBar (g, { 12, 945 });
        paintTitleAndFonts (g, { 700, 680, 470, 180 });
    }

private:
    // A caption's text and its box in sheet coordinates, filled by caption() or pushed directly
    // for side labels.
    struct Caption
    {
        juce::String text;
        juce::Rectangle<int> area;
    };

    // Records a title drawn at (x, y). The default x of 12 is the left margin; the carousel column
    // passes 620.
    void section (const juce::String& title, int y, int x = 12) { sectionTitles.push_back ({ title, { x, y } }); }

    // Places the text just under a widget and 20 px wider on each side. A knob at (24, 30, 60, 74)
    // gives the box (4, 106, 100, 24): it starts 2 px below the bottom edge at 104.
    void caption (const juce::String& text, juce::Rectangle<int> under, int height = 24)
    {
        captions.push_back ({ text, { under.getX() - 20, under.getBottom() + 2, under.getWidth() + 40, height } });
    }

    // Creates a widget, adds it as a visible child and moves ownership into owned. The returned
    // reference stays valid as the vector grows because the widget lives behind its unique_ptr,
    // and owned.back() is the widget just made, which addButtons relies on.
    template <typename Widget, typename... Args>
    Widget& make (Args&&... args)
    {
        auto widget = std::make_unique<Widget> (std::forward<Args> (args)...);
        auto& ref = *widget;
        addAndMakeVisible (ref);
        owned.push_back (std::move (widget));
        return ref;
    }

    // Common knob setup. A null styleKey sets no property; otherwise a property named by the key
    // is set to true. The bounds are size wide and size + 14 tall, the extra 14 px holding the
    // text box. setValue comes after setRange, so a value such as 20000 ms is not clamped to the
    // slider's previous range.
    template <typename SliderType>
    SliderType& knob (const char* styleKey, int x, int y, int size, double min, double max, double interval,
                      double skew, const char* suffix, double value)
    {
        auto& slider = make<SliderType>();
        if (styleKey != nullptr)
            slider.getProperties().set (styleKey, true);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, size, 14);
        slider.setRange (min, max, interval);
        slider.setSkewFactor (skew);
        slider.setTextValueSuffix (suffix);
        slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
        slider.setValue (value, juce::dontSendNotification);
        slider.setBounds (x, y, size, size + 14);
        return slider;
    }

    // Two rows of knobs 88 px apart. Each knob call reads x as an argument before the add body
    // advances it, so row one sits at x = 24, 112, … 816 and row two restarts at 24 with y 150.
    void addKnobs()
    {
        section ("Knobs by style key (value text below, caption = key / class)", 8);
        int x = 24;
        const int y = 30, step = 88;
        const auto add = [&] (juce::Slider& s, const juce::String& text) {
            caption (text, s.getBounds());
            x += step;
        };

        add (knob<CustomSlider> (nullptr, x, y, 60, 0, 100, 0.1, 1.0, " %", 35.0), "no key\nCustomSlider");
        add (knob<GainSlider> ("volume", x, y, 60, -60, 18, 0.1, 0.769231, " dB", -6.0), "volume\nGainSlider");
        add (knob<CustomSlider> ("reverb", x, y, 60, 0, 100, 0.1, 1.0, " %", 55.5), "reverb\nCustomSlider");
        add (knob<DelayTimeSlider> ("time", x, y, 60, 1, 20000, 0.01, 0.3, " ms", 2.2727), "time\nDelayTimeSlider");
        add (knob<CustomSlider> ("timeSpace", x, y, 60, 1, 9, 0.001, 1.0, "", 2.5), "timeSpace\n(9 dots)");
        add (knob<HertzSlider> ("timeMod", x, y, 60, 0.1, 3500, 0.01, 0.25, " Hz", 2.5), "timeMod\nHertzSlider");
        add (knob<CustomSlider> ("timeModWave", x, y, 60, 0, 4, 1, 1.0, "", 1), "timeModWave\n(5 dots)");
        add (knob<CustomSlider> ("feedback", x, y, 60, 0, 120, 0.01, 1.0, " %", 100), "feedback\nCustomSlider");
        add (knob<GainSlider> ("echo volume", x, y, 60, -60, 18, 0.1, 0.769231, " dB", -60.0),
             "echo volume\nat the floor");
        add (knob<HertzSlider> ("filter", x, y, 60, 20, 20000, 0.1, 0.3, " Hz", 4500), "filter\nHertzSlider");

        const int y2 = 150;
        x = 24;
        add (knob<DelayTimeSlider> ("time", x, y2, 75, 1, 20000, 0.01, 0.3, " ms", 1500), "time 75 px\n1.5 s");
        add (knob<DelayTimeSlider> ("time", x, y2, 75, 1, 20000, 0.01, 0.3, " ms", 61.1561), "time 75 px\nnote C-1");
        add (knob<GainSlider> ("volume", x, y2, 50, -60, 18, 0.1, 0.769231, " dB", 12.0), "volume 50 px");
        add (knob<HertzSlider> ("reverb", x, y2, 45, 20, 2000, 1, 0.5, " Hz", 90), "reverb 45 px");
        add (knob<CustomSlider> ("reverb", x, y2, 39, 0, 1, 0.001, 1.0, "", 0.6), "39 px:\n9 px text");
        add (knob<CustomSlider> ("reverb", x, y2, 40, 0, 1, 0.001, 1.0, "", 0.6), "40 px:\n10 px text");
        add (knob<CustomSlider> ("timeMod", x, y2, 60, 0, 60, 0.01, 0.3, "", 10), "skew 0.3:\nskewed dots");
        add (knob<CustomSlider> ("filter", x, y2, 60, 0, 12, 0.1, 1.0, " dB", 0), "filter at 0");
        add (knob<CustomSlider> ("volume", x, y2, 60, 0, 100, 0.1, 1.0, " %", 100), "volume at max");
    }

    // Four feedback knobs 135 px apart at x = 24, 159, 294, 429. Each gets the same range, then
    // updateSafeLimit with its case's SAFE flag and threshold before its value is set; the
    // captions state the intended result of each case.
    void addFeedbackKnobs()
    {
        section ("Feedback knob (DynamicSlider)", 278);
        const struct
        {
            bool safeOn;
            float threshold;
            double value;
            const char* text;
        } cases[] {
            { true, 0.8f, 100.0, "SAFE on, limit 80 %\nvalue 100 % at the end" },
            { false, 1.2f, 60.0, "SAFE off, proportion 1.0\nall green" },
            { false, 0.6f, 72.0, "SAFE off, proportion 0.5\nknob at 0.6: red" },
            { false, 0.6f, 30.0, "SAFE off, proportion 0.5\nknob at 0.25" },
        };

        // The bounds are 75 wide and 89 tall: 75 for the dial plus the 14 px text box.
        int x = 24;
        for (const auto& c : cases)
        {
            auto& slider = make<DynamicSlider>();
            slider.getProperties().set ("feedback", true);
            slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 75, 14);
            slider.setRange (0.0, 120.0, 0.01);
            slider.setTextValueSuffix (" %");
            slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
            slider.updateSafeLimit (c.safeOn, c.threshold);
            slider.setValue (c.value, juce::dontSendNotification);
            slider.setBounds (x, 300, 75, 89);
            caption (c.text, slider.getBounds());
            x += 135;
        }
    }

    // Three carousels stacked 44 px apart at y = 300, 344 and 388, in the right-hand column beside
    // the feedback knobs.
    void addCarousels()
    {
        section ("Spacing carousel (SpacingCarouselSlider) at 1, 2.5 and 9", 278, 620);
        int y = 300;
        for (const auto value : { 1.0, 2.5, 9.0 })
        {
            auto& carousel = make<SpacingCarouselSlider>();
            carousel.getProperties().set ("timeSpace", true);
            carousel.setRange (1.0, 9.0, 0.001);
            carousel.setValue (value, juce::dontSendNotification);
            carousel.setBounds (620, y, 243, 35);
            // The value label sits at x 870, just right of the carousel's 620 + 243 = 863 edge,
            // and 10 px down its 35 px height.
            captions.push_back ({ juce::String (value), { 870, y + 10, 40, 14 } });
            y += 44;
        }
    }

    // Five text-button rows, 32 px apart from y 470, each with one button per look at x = 24, 90,
    // … 288.
    void addButtons()
    {
        section ("Buttons: off / on / hover / pressed / on+pressed (columns)", 430);
        const Look looks[] { Look::off, Look::on, Look::hover, Look::pressed, Look::onPressed };

        const struct
        {
            const char* name;
            const char* text;
            const ButtonTheme* theme;
            bool stateTexts;
        } textButtons[] {
            { "impulse", "Trigger", &triggerTheme, false }, { "kill", "Kill", &killTheme, false },
            { "routing", "END", &routingTheme, false },     { "safeMode", "Safe", &safeTheme, true },
            { "sync", "SYNC", &syncTheme, false },
        };

        int y = 470;
        for (const auto& tb : textButtons)
        {
            int x = 24;
            for (const auto look : looks)
            {
                auto& button = make<CustomButton> (tb.name, tb.text, *tb.theme);
                // The safeMode row switches to state texts, so its label reads Unsafe or Safe by
                // toggle state instead of the given text.
                if (tb.stateTexts)
                {
                    button.useStateTexts = true;
                    button.offStateText = "Unsafe";
                    button.onStateText = "Safe";
                }
                button.setBounds (x, y, 50, 23);
                applyLook (button, look);
                // Only the first row is captioned. Moving its box to y - 39 puts the 12 px caption
                // at y - 14 (470 gives 456), just above the row.
                if (tb.theme == &triggerTheme)
                    caption (lookName (look), button.getBounds().withY (y - 39), 12);
                x += 66;
            }
            y += 32;
        }

        // Icon buttons, one row each kind.
        int x = 380;
        // Icon buttons in five columns 50 px apart from x 380. The power and light buttons are
        // shifted by -8 and -3 so that all three centres line up with the 20 px lock: x + 10, x -
        // 8 + 18 and x - 3 + 13.
        y = 470;
        for (const auto look : looks)
        {
            // make returns the button as its own type for applyLook; owned.back() is the same
            // object, so setBounds reaches it through the base pointer.
            applyLook (make<LockButton>(), look);
            owned.back()->setBounds (x, y, 20, 20);
            applyLook (make<PowerButton>(), look);
            owned.back()->setBounds (x - 8, y + 30, 36, 36);
            applyLook (make<LightButton>(), look);
            owned.back()->setBounds (x - 3, y + 76, 26, 26);
            x += 50;
        }
        // The row labels sit at x 620, right of the last power button, which ends at 580 - 8 + 36
        // = 608.
        captions.push_back ({ "lock", { 620, y + 3, 40, 14 } });
        captions.push_back ({ "power", { 620, y + 41, 40, 14 } });
        captions.push_back ({ "light", { 620, y + 82, 40, 14 } });

        // The arrow button with the icon on the left, once per look, 80 px apart from x 680 on the
        // first icon row.
        x = 680;
        for (const auto look : looks)
        {
            auto& advanced = make<MyArrowButton> ("Advanced", advancedTheme);
            advanced.setIconSize (8.0f, 6.0f);
            advanced.setIconPlacement (MyArrowButton::iconLeft);
            advanced.setBounds (x, y, 70, 30);
            applyLook (advanced, look);
            x += 80;
        }

        x = 680;
        // Below that, one arrow per other placement. The icon-only one is 30 wide with no text and
        // advances 40; the above placement is 44 tall rather than 30.
        for (const auto placement : { MyArrowButton::iconOnly, MyArrowButton::iconRight, MyArrowButton::iconAbove })
        {
            auto& arrow = make<MyArrowButton> (placement == MyArrowButton::iconOnly ? "" : "Advanced", advancedTheme);
            arrow.setIconPlacement (placement);
            arrow.setBounds (x, y + 40, placement == MyArrowButton::iconOnly ? 30 : 70,
                             placement == MyArrowButton::iconAbove ? 44 : 30);
            x += placement == MyArrowButton::iconOnly ? 40 : 80;
        }
        captions.push_back ({ "arrow: icon only / right / above", { 680, y + 88, 240, 14 } });

        // Three texts times three looks gives nine mode buttons stepping 58 px from x 640. The
        // last starts at 1104 and ends at 1154, inside the 1180 px sheet. Each gets the
        // processor's state and a callback that returns -1.
        x = 640;
        y = 610;
        for (const auto* text : { "Mode", "MIDI", "Instr." })
        {
            for (const auto look : { Look::off, Look::hover, Look::pressed })
            {
                auto& mode = make<OperationModeButton> (processor.apvts, [] { return -1.0f; });
                mode.setButtonText (text);
                mode.setBounds (x, y, 50, 20);
                applyLook (mode, look);
                x += 58;
            }
        }
        captions.push_back ({ "mode button: normal / hover / pressed for each mode", { 640, y + 24, 520, 14 } });
    }

    // Meters left to right along one y: three level meters from x 24, four compression meters from
    // 174, and four reduction labels from 414. x ends at 630.
    void addMeters()
    {
        section ("Meters, compression meter, reduction text, LEDs", 650);
        int x = 24;
        const int y = 672;

        for (const auto level : { 1.0f, 0.5f, 0.0005f })
        {
            auto& meter = make<Meter>();
            // Levels are written straight into the widgets' public fields; the snapshot shows
            // whatever those fields hold when painted.
            meter.level = level;
            meter.setBounds (x, y, 10, 120);
            caption (juce::String (level), meter.getBounds(), 12);
            x += 50;
        }

        const struct
        {
            float wet, reduction;
            const char* text;
        } compression[] {
            { 2.0f, 0.5f, "+6 / -6 dB" },
            { 0.5f, 0.5f, "-6 / -6 dB" },
            { 0.5f, 0.0f, "no GR" },
            { 0.5f, 0.9995f, "full GR" },
        };
        for (const auto& c : compression)
        {
            auto& meter = make<CompressionMeter>();
            meter.wetLevel = c.wet;
            meter.gainReductionLevel = c.reduction;
            meter.setBounds (x, y, 12, 120);
            caption (c.text, meter.getBounds(), 12);
            x += 60;
        }

        for (const auto reduction : { 0.0f, 0.0116f, 0.5f, 0.9995f })
        {
            auto& label = make<GainReductionLabel>();
            label.displayedReduction = reduction;
            label.setBounds (x, y, 44, 30);
            x += 54;
        }

        // x goes back to 414, and the LEDs sit 54 px lower, under the reduction labels, at 414,
        // 440, 466 and 492. The caption at x - 104 starts at 414 and spans all four.
        x = 414;
        for (const auto& [brightness, on] :
             { std::pair { 0.0f, true }, std::pair { 0.5f, true }, std::pair { 1.0f, true }, std::pair { 1.0f, false } })
        {
            auto& led = make<LED> (processor.apvts);
            led.brightness = brightness;
            led.isOn = on;
            led.setBounds (x, y + 54, 12, 12);
            x += 26;
        }
        captions.push_back ({ "LED 0 / 0.5 / 1 / off", { x - 104, y + 72, 104, 14 } });

        // The warning LEDs follow after a 20 px gap at 538 and 568; their caption starts at x - 60
        // = 538.
        x += 20;
        for (const auto lit : { false, true })
        {
            auto& warning = make<WarningLED>();
            warning.isLit = lit;
            warning.setBounds (x, y + 52, 16, 16);
            x += 30;
        }
        captions.push_back ({ "warning unlit / lit", { x - 60, y + 72, 70, 14 } });
    }

    // Walks the embedded resources and skips any whose name does not end in _svg, as well as the
    // MenuBar ones that paintMenuBar draws. Only the area's origin is used: x advances 60 px per
    // icon. A resource that drawableFromSvg cannot read leaves its tile empty but still labelled.
    void paintIcons (juce::Graphics& g, juce::Rectangle<int> area)
    {
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.drawText ("Embedded icons (as drawn: black, on a light tile)", area.getX(), area.getY() - 20, 500, 16,
                    juce::Justification::centredLeft);

        int x = area.getX();
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            const juce::String name (BinaryData::namedResourceList[i]);
            if (! name.endsWith ("_svg") || name.startsWith ("MenuBar"))
                continue;

            int size = 0;
            const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
            const juce::Rectangle<float> tile ((float) x, (float) area.getY(), 48.0f, 48.0f);
            g.setColour (juce::Colour (0xffd8d8d8));
            g.fillRoundedRectangle (tile, 4.0f);
            if (auto icon = drawableFromSvg (data, size))
                icon->drawWithin (g, tile.reduced (6.0f), juce::RectanglePlacement::centred, 1.0f);

            g.setFont (juce::Font (9.0f));
            g.setColour (juce::Colours::white.withAlpha (0.55f));
            // The label drops the _svg suffix and is centred in 60 px starting 6 px left of the 48
            // px tile, so it matches the 60 px step.
            g.drawText (name.upToLastOccurrenceOf ("_svg", false, false), (int) tile.getX() - 6,
                        (int) tile.getBottom() + 2, 60, 12, juce::Justification::centred, true);
            x += 60;
        }
    }

    void paintMenuBar (juce::Graphics& g, juce::Point<int> origin)
    {
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.drawText ("Menu bar artwork, placed as the menu bar draws it (700 x 30)", origin.x, origin.y - 20, 500, 16,
                    juce::Justification::centredLeft);

        // Restores the origin and colour when the method returns, so later painting is not
        // shifted.
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (origin);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRect (0, 0, 700, 30);

        // Each piece is drawn into its own box in the bar's local coordinates. onlyReduceInSize
        // shrinks artwork that is larger than its box and centres smaller artwork at its own size.
        const auto draw =
            [&g] (const char* data, int size, juce::Rectangle<float> area, juce::RectanglePlacement placement) {
            if (auto drawable = drawableFromSvg (data, size))
                drawable->drawWithin (g, area, placement, 1.0f);
        };
        const auto fitNoEnlarge =
            juce::RectanglePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        // Undo/redo and presets are drawn first and the stretched box last, over them. Their boxes
        // start at -1 and are 32 tall, one pixel past each edge of the 30 px bar.
        draw (BinaryData::MenuBar_UndoRedo_svg, BinaryData::MenuBar_UndoRedo_svgSize, { -1, -1, 122, 32 }, fitNoEnlarge);
        draw (BinaryData::MenuBar_Presets_svg, BinaryData::MenuBar_Presets_svgSize, { 378, -1, 322, 32 }, fitNoEnlarge);
        draw (BinaryData::MenuBar_Box_svg, BinaryData::MenuBar_Box_svgSize, { 0, 0, 700, 30 },
              juce::RectanglePlacement::stretchToFit);

        g.setFont (juce::Font (15.0f));
        g.setColour (juce::Colour (0xff808080));
        // The program name fills 118..384, between the undo/redo box ending at 121 and the presets
        // box starting at 378.
        g.drawText ("Default program", 118, 0, 266, 30, juce::Justification::centred);
    }

    void paintTitleAndFonts (juce::Graphics& g, juce::Rectangle<int> area)
    {
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.drawText ("Title (display font, 40 px in 250 px) and font stand-ins", area.getX(), area.getY() - 4, 470, 16,
                    juce::Justification::centredLeft);

        const auto titleX = area.getX(), titleY = area.getY() + 14;
        // Uses the custom display typeface when getCustomTypeface returns one, otherwise a bold 40
        // px default font.
        if (auto typeface = myFonts::getCustomTypeface())
            g.setFont (juce::Font (typeface).withHeight (40.0f));
        else
            g.setFont (juce::Font (40.0f, juce::Font::bold));

        // A black copy 3 px right and 2 down is drawn first as a shadow under the white title. The
        // faint rectangle outlines the 250 x 45 box the title must fit.
        g.setColour (juce::Colours::black);
        g.drawText ("Vantrelle Echo", titleX + 3, titleY + 2, 250, 45, juce::Justification::centred, false);
        g.setColour (juce::Colours::white);
        g.drawText ("Vantrelle Echo", titleX, titleY, 250, 45, juce::Justification::centred, false);
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.drawRect (titleX, titleY, 250, 45);

        const struct
        {
            const char* family;
            float height;
            int style;
            float kerning;
            const char* sample;
        } samples[] {
            { "Avenir Next", 12.0f, juce::Font::bold, 0.05f, "REVERB  DELAY OUTPUTS  REGENERATION" },
            { "Futura", 11.5f, juce::Font::plain, 0.0f, "Glide  Rate  Depth  Threshold  Mix" },
            { "Trebuchet MS", 12.0f, juce::Font::bold, 0.0f, "Trigger  Kill  Unsafe  Advanced" },
            { "Verdana", 10.0f, juce::Font::plain, 0.0f, "Early  Golden Ratio  Even Spacing" },
            { "Courier New", 12.0f, juce::Font::bold, 0.0f, "Mode  MIDI  Instr." },
        };

        // Sample rows are 22 px apart, starting below the title box. Each shows the requested
        // family, what resolveFamily returns for it, and the sample in the font getFont builds.
        int y = titleY + 56;
        for (const auto& s : samples)
        {
            g.setFont (juce::Font (10.0f));
            g.setColour (juce::Colours::white.withAlpha (0.55f));
            g.drawText (juce::String (s.family) + " -> " + myFonts::resolveFamily (s.family), area.getX(), y, 150, 16,
                        juce::Justification::centredLeft);
            g.setFont (myFonts::getFont (s.family, s.height, s.style, s.kerning));
            g.setColour (juce::Colours::white);
            g.drawText (s.sample, area.getX() + 152, y, 318, 16, juce::Justification::centredLeft);
            y += 22;
        }
    }

    // Held by reference, so the processor must outlive the sheet; main declares it first in the
    // same scope.
    VantrelleEchoAudioProcessor& processor;
    MyLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<juce::Component>> owned;
    std::vector<std::pair<juce::String, juce::Point<int>>> sectionTitles;
    std::vector<Caption> captions;
};

// Deletes any existing file first, because the output stream would otherwise write at the end of
// the old file's contents.
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI gui;

    // The first argument names the output folder relative to the working directory, defaulting to
    // widgetsheet. createDirectory also succeeds when the folder already exists.
    const auto outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "widgetsheet");
    if (! outputFolder.createDirectory())
    {
        std::cerr << "widgetsheet: cannot create " << outputFolder.getFullPathName() << "\n";
        return 1;
    }

    int result = 0;
    {
        VantrelleEchoAudioProcessor processor;
        Sheet sheet (processor);

        for (const auto scale : { 1, 2 })
        {
            const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, (float) scale);
            const auto file = outputFolder.getChildFile ("widget-sheet-" + juce::String (scale) + "x.png");

            // A snapshot narrower than width × scale counts as a failure, just like a failed
            // write. The loop still tries the other scale and sets the exit code to 1.
            if (image.getWidth() != sheet.getWidth() * scale || ! writePng (image, file))
            {
                std::cerr << "widgetsheet: could not render " << file.getFullPathName() << "\n";
                result = 1;
                continue;
            }

            std::cout << file.getFullPathName() << "\n";
        }
    }

    myFonts::customTypeface = nullptr;
    return result;
}
