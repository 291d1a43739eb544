// The bundle's description as hosts read it (through liblilv, like jalv and Ardour), and
// the values a fresh instance tells its host.

#include <gtest/gtest.h>

#include "Lv2Host.h"

#include <lilv/lilv.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
const std::string bundle = VANTRELLE_LV2_BUNDLE;
const std::string uri = VANTRELLE_LV2_URI;

const char* const lv2Core = "http://lv2plug.in/ns/lv2core#";
const char* const rdfs = "http://www.w3.org/2000/01/rdf-schema#";
const char* const rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

struct ScalePoint
{
    std::string label;
    float value;
};

struct Parameter
{
    std::string id; // the part of the URI after "<plug-in URI>:"
    std::optional<float> minimum, maximum, defaultValue;
    std::vector<ScalePoint> scalePoints; // in ascending value order
    std::string range;                   // the URI of the value's type
};

// The plug-in's description, loaded from the built bundle and the installed LV2 vocabularies.
class Description
{
public:
    Description()
    {
        // The installed LV2 vocabularies name the plug-in classes, as in a host's world;
        // the system folder holds no other copy of this plug-in.
        LilvNode* path = lilv_new_string (world, "/usr/lib/lv2");
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
        lilv_node_free (path);
        lilv_world_load_all (world);

        std::string dir = bundle;
        if (dir.empty() || dir.back() != '/')
            dir += '/';
        LilvNode* bundleNode = lilv_new_file_uri (world, nullptr, dir.c_str());
        lilv_world_load_bundle (world, bundleNode);
        lilv_node_free (bundleNode);

        LilvNode* uriNode = node (uri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
        lilv_node_free (uriNode);
    }

    ~Description() { lilv_world_free (world); }

    Description (const Description&) = delete;
    Description& operator= (const Description&) = delete;

    const LilvPlugin* plugin = nullptr;

    // Every parameter the host may write, by ID.
    std::map<std::string, Parameter> parameters() const
    {
        std::map<std::string, Parameter> result;
        LilvNode* writable = node ("http://lv2plug.in/ns/ext/patch#writable");
        LilvNodes* properties = lilv_plugin_get_value (plugin, writable);
        lilv_node_free (writable);

        LILV_FOREACH (nodes, i, properties)
        {
            const LilvNode* property = lilv_nodes_get (properties, i);
            Parameter p;
            p.id = std::string (lilv_node_as_uri (property)).substr (uri.size() + 1);
            p.minimum = number (property, std::string (lv2Core) + "minimum");
            p.maximum = number (property, std::string (lv2Core) + "maximum");
            p.defaultValue = number (property, std::string (lv2Core) + "default");
            p.range = text (property, std::string (rdfs) + "range");

            LilvNode* scalePoint = node (std::string (lv2Core) + "scalePoint");
            LilvNodes* points = lilv_world_find_nodes (world, property, scalePoint, nullptr);
            lilv_node_free (scalePoint);
            LILV_FOREACH (nodes, j, points)
            {
                const LilvNode* point = lilv_nodes_get (points, j);
                p.scalePoints.push_back ({ text (point, std::string (rdfs) + "label"),
                                           number (point, std::string (rdf) + "value").value_or (NAN) });
            }
            lilv_nodes_free (points);
            std::sort (p.scalePoints.begin(), p.scalePoints.end(),
                       [] (const ScalePoint& a, const ScalePoint& b) { return a.value < b.value; });

            result[p.id] = p;
        }
        lilv_nodes_free (properties);
        return result;
    }

    // The labels of the presets the bundle lists for the plug-in.
    std::vector<std::string> presetLabels() const
    {
        std::vector<std::string> labels;
        forEachPreset ([&] (const LilvNode* preset) { labels.push_back (text (preset, std::string (rdfs) + "label")); });
        return labels;
    }

    // The whole-state string that the preset labelled `label` holds (empty when it holds
    // none).
    std::string presetStateString (const std::string& label) const
    {
        std::string result;
        forEachPreset ([&] (const LilvNode* preset) {
            if (text (preset, std::string (rdfs) + "label") != label)
                return;
            LilvNode* statePredicate = node ("http://lv2plug.in/ns/ext/state#state");
            LilvNode* state = lilv_world_get (world, preset, statePredicate, nullptr);
            lilv_node_free (statePredicate);
            if (state != nullptr)
                result = text (state, uri + ":StateString");
            lilv_node_free (state);
        });
        return result;
    }

    static std::string asString (LilvNode* n)
    {
        std::string s = n != nullptr ? lilv_node_as_string (n) : "";
        lilv_node_free (n);
        return s;
    }

private:
    LilvNode* node (const std::string& u) const { return lilv_new_uri (world, u.c_str()); }

    // Calls `visit` with each preset the bundle lists for the plug-in, its data loaded.
    template <typename Visit>
    void forEachPreset (Visit&& visit) const
    {
        LilvNode* presetClass = node ("http://lv2plug.in/ns/ext/presets#Preset");
        LilvNodes* presets = lilv_plugin_get_related (plugin, presetClass);
        lilv_node_free (presetClass);
        LILV_FOREACH (nodes, i, presets)
        {
            const LilvNode* preset = lilv_nodes_get (presets, i);
            lilv_world_load_resource (world, preset);
            visit (preset);
        }
        lilv_nodes_free (presets);
    }

    std::optional<float> number (const LilvNode* subject, const std::string& predicate) const
    {
        LilvNode* p = node (predicate);
        LilvNode* value = lilv_world_get (world, subject, p, nullptr);
        lilv_node_free (p);
        std::optional<float> result;
        if (value != nullptr && (lilv_node_is_float (value) || lilv_node_is_int (value)))
            result = lilv_node_as_float (value);
        lilv_node_free (value);
        return result;
    }

    std::string text (const LilvNode* subject, const std::string& predicate) const
    {
        LilvNode* p = node (predicate);
        LilvNode* value = lilv_world_get (world, subject, p, nullptr);
        lilv_node_free (p);
        return asString (value);
    }

    LilvWorld* world = lilv_world_new();
};

const ScalePoint* pointAt (const Parameter& p, float value)
{
    for (auto& point : p.scalePoints)
        if (point.value == value)
            return &point;
    return nullptr;
}
} // namespace

// Each scale point names the plain value the parameter takes (the range the host sends
// values in), one per step from the minimum to the maximum; the default of every choice
// and switch is one of them.
TEST (Lv2Metadata, ScalePointsLabelThePlainValuesOfEachStep)
{
    const Description description;
    ASSERT_NE (description.plugin, nullptr);
    const auto parameters = description.parameters();
    ASSERT_EQ (parameters.size(), 58u);

    int withScalePoints = 0;
    for (const auto& [id, p] : parameters)
    {
        if (p.scalePoints.empty())
            continue;
        ++withScalePoints;
        ASSERT_TRUE (p.minimum && p.maximum && p.defaultValue) << id;
        ASSERT_GE (p.scalePoints.size(), 2u) << id;

        const auto step = (*p.maximum - *p.minimum) / (float) (p.scalePoints.size() - 1);
        for (size_t k = 0; k < p.scalePoints.size(); ++k)
            EXPECT_NEAR (p.scalePoints[k].value, *p.minimum + step * (float) k, 1.0e-4f) << id << " point " << k;

        EXPECT_NE (pointAt (p, *p.defaultValue), nullptr) << id << ": default " << *p.defaultValue << " has no label";
    }
    EXPECT_EQ (withScalePoints, 16) << "12 switches and 4 choices";

    struct Case
    {
        const char* id;
        float value;
        const char* label;
    };
    const Case cases[] {
        { "SYNCDIV", 0.0f, "1/8 T" },   { "SYNCDIV", 4.0f, "1/4" }, { "SYNCDIV", 9.0f, "1 Bar" },
        { "SYNCDIV", 11.0f, "4 Bars" }, { "DMW", 2.0f, "Tape" },    { "RR", 2.0f, "END" },
        { "OPMODE", 1.0f, "MIDI" },     { "SAFE", 1.0f, "On" },
    };
    for (const auto& c : cases)
    {
        const auto it = parameters.find (c.id);
        ASSERT_NE (it, parameters.end()) << c.id;
        const auto* point = pointAt (it->second, c.value);
        ASSERT_NE (point, nullptr) << c.id << " " << c.value;
        EXPECT_EQ (point->label, c.label) << c.id << " " << c.value;
    }
}

TEST (Lv2Metadata, PluginIsADelayWithItsMakersHomepageAndANamedProgramPreset)
{
    const Description description;
    ASSERT_NE (description.plugin, nullptr);

    const auto* pluginClass = lilv_plugin_get_class (description.plugin);
    ASSERT_NE (pluginClass, nullptr);
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (pluginClass)), "http://lv2plug.in/ns/lv2core#DelayPlugin");

    EXPECT_EQ (Description::asString (lilv_plugin_get_name (description.plugin)), "Vantrelle_Echo");
    EXPECT_EQ (Description::asString (lilv_plugin_get_author_name (description.plugin)), "Quorvane");
    EXPECT_EQ (Description::asString (lilv_plugin_get_author_homepage (description.plugin)), "https://quorvane.com");
    // An empty mailbox would name the description file itself.
    EXPECT_EQ (Description::asString (lilv_plugin_get_author_email (description.plugin)), "");

    EXPECT_EQ (description.presetLabels(), std::vector<std::string> { "Default program" });
}

// A host knows every value from the first block on: the fresh instance reports each
// parameter once, at the default its description gives.
TEST (Lv2Metadata, AFreshInstanceReportsEveryParameterAtItsDefault)
{
    const Description description;
    const auto parameters = description.parameters();

    lv2host::Plugin plugin (bundle, uri, 48000.0, 256);
    plugin.run ({}, 256);
    const auto reports = plugin.takeParameterReports();

    std::map<std::string, float> reported;
    for (const auto& r : reports)
    {
        ASSERT_EQ (r.frame, 0) << r.property;
        EXPECT_TRUE (reported.emplace (r.property.substr (uri.size() + 1), r.value).second) << "twice: " << r.property;
    }

    ASSERT_EQ (reported.size(), parameters.size());
    for (const auto& [id, p] : parameters)
    {
        const auto it = reported.find (id);
        ASSERT_NE (it, reported.end()) << id;
        ASSERT_TRUE (p.defaultValue) << id;
        EXPECT_NEAR (it->second, *p.defaultValue, 1.0e-5f * std::max (1.0f, std::fabs (*p.defaultValue))) << id;
    }

    // Reported once: the next block reports nothing.
    plugin.run ({}, 256);
    EXPECT_TRUE (plugin.takeParameterReports().empty());
}

// Choosing the bundle's preset resets the plug-in: every parameter changed before comes
// back to the default its description gives.
TEST (Lv2Metadata, TheDefaultProgramPresetResetsEveryParameter)
{
    const Description description;
    const auto parameters = description.parameters();
    const auto stateString = description.presetStateString ("Default program");
    ASSERT_FALSE (stateString.empty()) << "the preset holds no state";

    lv2host::Plugin plugin (bundle, uri, 48000.0, 256);
    for (const auto& [id, p] : parameters)
        plugin.setParameter (id, *p.minimum == *p.defaultValue ? *p.maximum : *p.minimum, 0);
    plugin.run ({}, 256);
    plugin.takeParameterReports();

    lv2host::State preset;
    auto& property = preset.properties[uri + ":StateString"];
    property.type = "http://lv2plug.in/ns/ext/atom#String";
    property.flags = 1 | 2; // plain old data, portable
    property.value.assign (stateString.begin(), stateString.end());
    property.value.push_back (0);
    plugin.restoreState (preset);
    plugin.run ({}, 256);

    std::map<std::string, float> reported;
    for (const auto& r : plugin.takeParameterReports())
        reported[r.property.substr (uri.size() + 1)] = r.value;
    for (const auto& [id, p] : parameters)
    {
        const auto it = reported.find (id);
        ASSERT_NE (it, reported.end()) << id << " not reported after the preset";
        EXPECT_NEAR (it->second, *p.defaultValue, 1.0e-5f * std::max (1.0f, std::fabs (*p.defaultValue))) << id;
    }
}

// Parameters are typed by their values, which is what Ardour reads to show a switch as a
// check box and a choice as a stepped control: switches atom:Bool, choices (the ones with
// named steps) atom:Int, everything else atom:Float.
TEST (Lv2Metadata, SwitchesAreBooleanAndChoicesInteger)
{
    const std::string atom = "http://lv2plug.in/ns/ext/atom#";
    for (const auto& [id, p] : Description().parameters())
    {
        const bool isSwitch = p.scalePoints.size() == 2 && *p.minimum == 0.0f && *p.maximum == 1.0f;
        const auto expected = isSwitch ? "Bool" : ! p.scalePoints.empty() ? "Int" : "Float";
        EXPECT_EQ (p.range, atom + expected) << id;
    }
}
