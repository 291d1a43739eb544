# LV2: a copy of the framework's LV2 wrapper with three changes, each explained where it is
# made below:
# - run() answers a host's patch:Get, the message with which a host asks for the current
#   values of parameters (Ardour 7 has code that sends one, though a headless session
#   never runs it). The framework ignores it and sends patch:Set only for values that
#   changed since the last block, so a host that asks later than the first block (which
#   Ardour, for one, runs only to measure the latency, dropping what the plug-in writes)
#   never hears a value it did not change itself.
# - The description writer types switches and choices as such.
# - The program presets hold a whole state instead of a program index.
#
# The copies are written into the build folder at configure time from the installed
# framework, so they follow the installed version; each change is checked and the build
# stops if the text it replaces is no longer there.

if(NOT TARGET Vantrelle_Echo_LV2)
    return()
endif()

set(vantrelle_lv2_client_dir ${CMAKE_BINARY_DIR}/patched-juce-lv2/juce_audio_plugin_client)
set(vantrelle_lv2_wrapper ${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp)
set(vantrelle_lv2_client ${JUCE_MODULES_DIR}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp)

file(READ ${vantrelle_lv2_client} vantrelle_lv2_text)

include(${CMAKE_CURRENT_LIST_DIR}/FrameworkPatch.cmake)

# patch:Get. The parameter named (or every parameter, when the message names none) is
# marked in the wrapper's own flag cache with the same atomic bit that a changed value
# sets, so the patch:Set messages go out at the end of that same block. Nothing is
# allocated, locked or waited for on the audio thread.
#
# The parameter store: marks parameters for sending.
vantrelle_patch_replace(vantrelle_lv2_text ${vantrelle_lv2_client}
"    struct Options
    {
        bool parameterValue, gestureBegin, gestureEnd;
    };
"
"    // patched: marks one parameter (or, for 0, every parameter) to be sent to the host at
    // the end of the current block, as if its value had changed. Atomic bits only.
    void requestParameterSend (LV2_URID urid) noexcept
    {
        if (urid == 0)
        {
            for (size_t i = 0; i < indexToUridMap.size(); ++i)
                stateCache.setBits (i, newClientValue);
            return;
        }

        const auto it = uridToIndexMap.find (urid);

        if (it != uridToIndexMap.end())
            stateCache.setBits (it->second, newClientValue);
    }

    struct Options
    {
        bool parameterValue, gestureBegin, gestureEnd;
    };
")

# run(): every input event is also looked at as a patch:Get.
vantrelle_patch_replace(vantrelle_lv2_text ${vantrelle_lv2_client}
"            patchSetHelper.processPatchSet (event, Callback { *this });
"
"            patchSetHelper.processPatchSet (event, Callback { *this });
            answerPatchGet (event); // patched
")

vantrelle_patch_replace(vantrelle_lv2_text ${vantrelle_lv2_client}
"    void deactivate() {}
"
"    // patched: a host's patch:Get (with no subject or this plug-in as its subject) asks
    // for the named parameter, or for all of them when it names none.
    void answerPatchGet (const LV2_Atom_Event* event) noexcept
    {
        if (event->body.type != patchSetHelper.mLV2_ATOM__Object)
            return;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != mLV2_PATCH__Get)
            return;

        const LV2_Atom* subject = nullptr;
        const LV2_Atom* property = nullptr;
        LV2_Atom_Object_Query query[] { { patchSetHelper.mLV2_PATCH__subject, &subject },
                                        { patchSetHelper.mLV2_PATCH__property, &property },
                                        LV2_ATOM_OBJECT_QUERY_END };
        lv2_atom_object_query (object, query);

        if (! patchSetHelper.isPlugin (subject))
            return;

        const auto named = property != nullptr && property->type == patchSetHelper.mLV2_ATOM__URID;
        parameters.requestParameterSend (named ? reinterpret_cast<const LV2_Atom_URID*> (property)->body : 0);
    }

    void deactivate() {}
")

vantrelle_patch_replace(vantrelle_lv2_text ${vantrelle_lv2_client}
"    X (JucePluginLV2UriProgram)
    X (JucePluginLV2UriState)
"
"    X (JucePluginLV2UriProgram)
    X (JucePluginLV2UriState)
    X (LV2_PATCH__Get) // patched
")

# Besides those (a fourth change, for speed): the flag cache. The framework's cache takes every word of its flags with an atomic
# exchange (a locked instruction) in every block, although in most blocks no parameter
# changed: with this plug-in's parameters that was half of the wrapper's own time in run().
# The patched cache also raises one summary flag after each mark, and a block looks at the
# words only when a plain load of that flag finds it raised (then taken with an exchange
# that pairs with the mark's release, so every mark made before it is seen). Marks made
# while a block looks raise the flag again for the next block.
vantrelle_patch_replace(vantrelle_lv2_text ${vantrelle_lv2_client}
"    FlaggedFloatCache<3> stateCache { (size_t) legacyParameters.getNumParameters() };
"
"    // patched: the framework's cache with a summary flag (see the patch file)
    struct SummarisedCache : FlaggedFloatCache<3>
    {
        using FlaggedFloatCache<3>::FlaggedFloatCache;

        void setBits (size_t index, uint32_t bits)
        {
            FlaggedFloatCache<3>::setBits (index, bits);
            anySet.store (true, std::memory_order_release);
        }

        void setValueAndBits (size_t index, float value, uint32_t bits)
        {
            FlaggedFloatCache<3>::setValueAndBits (index, value, bits);
            anySet.store (true, std::memory_order_release);
        }

        template <typename Callback>
        void ifSet (Callback&& callback)
        {
            if (anySet.load (std::memory_order_relaxed) && anySet.exchange (false, std::memory_order_acq_rel))
                FlaggedFloatCache<3>::ifSet (std::forward<Callback> (callback));
        }

        std::atomic<bool> anySet { false };
    };

    SummarisedCache stateCache { (size_t) legacyParameters.getNumParameters() };
")

# The description writer (run at build time, it writes dsp.ttl and manifest.ttl from the
# built plug-in) types each parameter by its values: switches atom:Bool, choices atom:Int,
# the rest atom:Float (the framework types all of them atom:Float). Ardour 7 reads a
# parameter's type, not port properties, to make a switch a check box and a choice a
# stepped control; the messages the plug-in sends and accepts stay as they were (it reads
# any numeric atom).
vantrelle_patch_replace(vantrelle_lv2_text ${vantrelle_lv2_client}
"            os << \"\\trdfs:range atom:Float ;\\n\";
"
"            os << \"\\trdfs:range \" << (param.isBoolean() ? \"atom:Bool\" // patched
                                    : dynamic_cast<const AudioParameterChoice*> (&param) != nullptr ? \"atom:Int\"
                                    : \"atom:Float\") << \" ;\\n\";
")

# The presets: the framework's preset for each program holds only the program's index,
# which the plug-in applies with setCurrentProgram(); this plug-in has one program, the
# defaults, and selecting it changes nothing. Each preset holds instead the plug-in's whole
# state with that program selected, as the host would save it, so choosing the preset
# restores every parameter's value of that program (for the only program: the defaults).
vantrelle_patch_replace(vantrelle_lv2_text ${vantrelle_lv2_client}
"                  \"\\tstate:state [ <\" << JucePluginLV2UriProgram << \"> \\\"\" << i << \"\\\"^^xsd:int ; ] .\\n\""
"                  \"\\tstate:state [ <\" << JucePluginLV2UriState << \"> \\\"\" << [&] // patched
                                                                        {
                                                                            proc.setCurrentProgram (i);
                                                                            MemoryBlock block;
                                                                            proc.getStateInformation (block);
                                                                            return block.toBase64Encoding();
                                                                        }() << \"\\\" ; ] .\\n\"")

# Hostile states and values. A state string's byte count (the framework's base64 form,
# "<count>.<characters>") is checked by the product's reader before anything is decoded:
# the framework's decoder takes it unchecked, so "-1.ABCD" throws out of the restore (a C
# interface: the host aborts) and "2147483647.A" fills 2 GiB. A bad count restores
# nothing and reports an error to the host. And a host's non-finite value (patch:Set with
# NaN) changes nothing: the framework's clamp lets NaN through into the parameter.
vantrelle_patch_replace(vantrelle_lv2_text ${vantrelle_lv2_client}
"#include <fstream>
"
"#include <fstream>

#include <StateBlob.h> // patched: the state string's checked decoder
")
vantrelle_patch_replace(vantrelle_lv2_text ${vantrelle_lv2_client}
"        MemoryBlock block;
        block.fromBase64Encoding (text);
        processor->setStateInformation (block.getData(), (int) block.getSize());
"
"        MemoryBlock block;
        if (! StateBlob::decodeBase64State (text, block)) // patched: the byte count is checked first
            return LV2_STATE_ERR_UNKNOWN;
        processor->setStateInformation (block.getData(), (int) block.getSize());
")
vantrelle_patch_replace(vantrelle_lv2_text ${vantrelle_lv2_client}
"    void setValueFromHost (LV2_URID urid, float value) noexcept
    {
"
"    void setValueFromHost (LV2_URID urid, float value) noexcept
    {
        if (! std::isfinite (value)) // patched: a non-finite value changes nothing
            return;

")

# The module's LV2 source includes the wrapper by a path relative to itself, so it is copied
# too, unchanged, next to the patched wrapper (configure_file keeps an unchanged copy's time
# stamp).
vantrelle_patch_write(${CMAKE_BINARY_DIR}/patched-juce-lv2 juce_audio_plugin_client/LV2/juce_LV2_Client.cpp
                      "${vantrelle_lv2_text}")
configure_file(${vantrelle_lv2_wrapper} ${vantrelle_lv2_client_dir}/juce_audio_plugin_client_LV2.cpp COPYONLY)

# The framework's LV2 wrapper target lists the module's source: it now lists the copy.
vantrelle_patch_use_copy(juce_audio_plugin_client_LV2 ${CMAKE_BINARY_DIR}/patched-juce-lv2
                         juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp)
# Marks the compile command, so no compiler cache hands back an object built without the
# patch.
target_compile_definitions(Vantrelle_Echo_LV2 PRIVATE VANTRELLE_PATCHED_LV2_CLIENT=1)
