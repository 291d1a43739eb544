/*
 * Converts between slider values and their texts for four kinds of knob. CustomSlider picks
 * decimals by magnitude and reads a leading zero as a decimal point; GainSlider adds the "-inf"
 * floor on top of it; HertzSlider and DelayTimeSlider stand alone. Every text-to-value path keeps
 * the slider's current value when the text gives nothing finite, and the delay-time reader also
 * clamps its result into the slider's range.
 */
#include "ValueSliders.h"

#include <cstdlib>

//==============================================================================
juce::String CustomSlider::getTextFromValue (double value)
{
    const auto interval = getInterval();
    // Magnitude decides the format, so negative values follow the same bands. With interval 0.01,
    // 42.345 gives "42.3" and 7.5 goes to the slider's own format; a whole-number interval sends
    // everything under 100 there.
    const bool wholeInterval = interval > 0.0 && std::fmod (interval, 1.0) == 0.0;
    const auto magnitude = std::abs (value);

    if (magnitude >= 100.0)
        return juce::String (value, 0) + getTextValueSuffix();

    if (wholeInterval || magnitude < 10.0)
        return juce::Slider::getTextFromValue (value);

    return juce::String (value, 1) + getTextValueSuffix();
}

double CustomSlider::getValueFromText (const juce::String& text)
{
    const auto t = text.trim();

    if (! t.containsAnyOf ("0123456789"))
        return getValue();

    double parsed;

    // A leading zero without a point reads as "0.": "05" gives 0.5, "007" gives 0.07 and "-05"
    // gives -0.5, while a lone "0" and "0.5" are parsed as typed.
    if (t.startsWith ("0") && t.length() >= 2 && ! t.contains ("."))
        parsed = ("0." + t.substring (1)).getDoubleValue();
    else if (t.startsWith ("-0") && t.length() >= 3 && ! t.contains ("."))
        parsed = ("-0." + t.substring (2)).getDoubleValue();
    else
        parsed = t.getDoubleValue();

    return TypedValue::finiteOrCurrent (*this, parsed);
}

//==============================================================================
juce::String GainSlider::getTextFromValue (double value)
{
    if (value <= floorDb)
        return "-inf" + getTextValueSuffix();

    return CustomSlider::getTextFromValue (value);
}

double GainSlider::getValueFromText (const juce::String& text)
{
    // Checked before CustomSlider, which would find no digit in "-inf" and keep the current value.
    if (text.trim().toLowerCase().contains ("inf"))
        return floorDb;

    return CustomSlider::getValueFromText (text);
}

//==============================================================================
juce::String HertzSlider::getTextFromValue (double value)
{
    // For example 5 gives "5.00 Hz", 45.5 gives "45.5 Hz", 440 gives "440 Hz" and 2500 gives "2.5
    // kHz".
    if (value < 10.0)
        return juce::String::formatted ("%.2f Hz", value);
    if (value < 100.0)
        return juce::String::formatted ("%.1f Hz", value);
    if (value < 1000.0)
        return juce::String::formatted ("%.0f Hz", value);
    return juce::String::formatted ("%.1f kHz", value / 1000.0);
}

double HertzSlider::getValueFromText (const juce::String& text)
{
    auto t = text.trim().toLowerCase().replace (",", ".");

    // With the comma made a point, "1,5k" reads 1.5 and the "k" scales it to 1500; "05" becomes
    // 0.5.
    if (t.length() >= 2 && t[0] == '0' && juce::CharacterFunctions::isDigit (t[1]) && ! t.contains ("."))
        t = "0." + t.substring (1);

    auto value = t.getDoubleValue();

    if (t.contains ("k"))
        value *= 1000.0;

    return TypedValue::finiteOrCurrent (*this, value);
}

//==============================================================================
juce::String DelayTimeSlider::getTextFromValue (double value)
{
    if (value > 0.0)
    {
        // The period in ms is a frequency of 1000 / value Hz; the note is named only when its
        // exact period lies within noteToleranceMs. 2.2727 ms is 440 Hz, note 69, shown as "A3
        // (2.3 ms)".
        const auto nearestNote = std::round (12.0 * std::log2 ((1000.0 / value) / 440.0) + 69.0);

        if (nearestNote >= 0.0 && nearestNote <= 127.0)
        {
            const auto note = (int) nearestNote;
            const auto periodMs = 1000.0 / (440.0 * std::pow (2.0, (note - 69) / 12.0));

            if (std::abs (value - periodMs) <= noteToleranceMs)
                return juce::MidiMessage::getMidiNoteName (note, true, true, 3) + " (" + juce::String (value, 1) + " ms)";
        }
    }

    if (value >= 1000.0)
        return juce::String (value / 1000.0, 2) + " s";

    return juce::String (value, 1) + " ms";
}

double DelayTimeSlider::noteNameToDelayMs (const juce::String& name)
{
    static const juce::StringArray noteNames { "c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b" };
    static const char* const flatsToSharps[][2] {
        { "db", "c#" }, { "eb", "d#" }, { "gb", "f#" }, { "ab", "g#" }, { "bb", "a#" }
    };

    auto text = name;

    for (const auto& pair : flatsToSharps)
    {
        if (text.contains (pair[0]))
        {
            text = text.replace (pair[0], pair[1]);
            break;
        }
    }

    for (int index = 0; index < noteNames.size(); ++index)
    {
        const auto& noteName = noteNames[index];

        if (! text.startsWith (noteName))
            continue;
        // Names are tried in order, so without this "c#3" would stop at "c".
        if (! noteName.contains ("#") && text.contains ("#"))
            continue;

        const auto rest = text.substring (noteName.length());

        if (! rest.containsAnyOf ("0123456789-"))
            return -1.0;

        const auto octave = (double) std::strtol (rest.toRawUTF8(), nullptr, 10);
        // index + 12 * octave - 45 counts semitones from A3: "a3" gives 0 and 440 Hz; "c#3" gives
        // -8, about 277.18 Hz, 3.608 ms.
        return 1000.0 / (440.0 * std::pow (2.0, ((double) index + 12.0 * octave - 45.0) / 12.0));
    }

    return -1.0;
}

double DelayTimeSlider::valueOfPart (const juce::String& part)
{
    if (part.contains ("bpm"))
    {
        const auto bpm = part.replace ("bpm", "").getDoubleValue();
        return bpm > 0.0 ? 60000.0 / bpm : 0.0;
    }

    // Must precede the "s" test, which would read "250ms" as 250 seconds; "120bpm" above gives 500
    // ms.
    if (part.endsWith ("ms"))
        return part.replace ("ms", "").getDoubleValue();

    if (part.endsWith ("s"))
        return 1000.0 * part.replace ("s", "").getDoubleValue();

    if (part[0] >= 'a' && part[0] <= 'g')
    {
        const auto noteMs = noteNameToDelayMs (part);
        return noteMs > 0.0 ? noteMs : part.getDoubleValue();
    }

    return part.getDoubleValue();
}

double DelayTimeSlider::getValueFromText (const juce::String& text)
{
    const auto s = text.trim().toLowerCase().removeCharacters (" \t\r\n");

    if (s.isEmpty())
        return getValue();

    const auto firstOperator = s.indexOfAnyOf ("*/");
    const auto head = firstOperator < 0 ? s : s.substring (0, firstOperator);

    // Text starting with an operator works on the current value: at 400 ms, "*1.5" gives 600.
    // Terms apply strictly left to right: "1s/2*3" gives 1500.
    auto result = head.isEmpty() ? getValue() : valueOfPart (head);

    for (auto pos = firstOperator; pos >= 0 && pos < s.length();)
    {
        const auto op = s[pos];
        const auto next = s.indexOfAnyOf ("*/", pos + 1);
        const auto term = s.substring (pos + 1, next < 0 ? s.length() : next);
        pos = next < 0 ? s.length() : next;

        if (term.isEmpty())
            continue;

        const auto termValue = valueOfPart (term);

        // A zero term (or a tempo of zero) would wipe the time out or divide by zero.
        if (termValue == 0.0)
            continue;

        result = op == '*' ? result * termValue : result / termValue;
    }

    // An overflowing product such as "1e308*10" keeps the current value.
    if (! std::isfinite (result))
        return getValue();

    return juce::jlimit (getMinimum(), getMaximum(), result);
}
