# Hostile states and values in the framework's VST3 wrapper, applied to the wrapper's text
# in the variable named `var` (read from `file`) by the copy that PatchMessageThread.cmake
# writes. Each change is checked; if the text is not found, configuration stops.
#
# - The private-data size that the wrapper reads from the end of a state is checked
#   against the state's own size before it is used: the framework subtracts it unchecked,
#   so a state ending in a huge size and "JUCEPrivateData" made it read far outside the
#   state. Such a state restores nothing.
# - The framework's private state (its bypass flag, a tree of its own after the private-data
#   size) is read only when every count in it fits the bytes it has.
# - A host's non-finite value (a parameter change in a processed block, or the edit
#   controller's setParamNormalized) changes nothing: the framework's clamp (jlimit) lets
#   NaN through into the parameter and into the controller's copy.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/FrameworkPatch.cmake)

function(vantrelle_patch_vst3_state var file)
    set(text "${${var}}")

    vantrelle_patch_replace(text ${file}
"                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
"
"                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // patched: the private data and its two sizes lie within the state
                if (size < jucePrivDataIdentifierSize + 2 * sizeof (uint64)
                    || privateDataSize > size - jucePrivDataIdentifierSize - 2 * sizeof (uint64))
                    return;
")

    vantrelle_patch_replace(text ${file}
"static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{
"
"static void setValueAndNotifyIfChanged (AudioProcessorParameter& param, float newValue)
{
    if (! std::isfinite (newValue)) // patched: a non-finite value changes nothing
        return;

")

    vantrelle_patch_replace(text ${file}
"            v = jlimit (0.0, 1.0, v);
"
"            if (! std::isfinite (v)) // patched: a non-finite value changes nothing
                return false;

            v = jlimit (0.0, 1.0, v);
")

    vantrelle_patch_replace(text ${file}
"    void setJucePrivateStateInformation (const void* data, int sizeInBytes)
    {
"
"    // patched: whether a tree as ValueTree::writeToStream writes it lies within its bytes:
    // no count larger than the bytes left, no array value (it carries counts of its own),
    // a bounded depth. The framework's reader trusts the counts: a huge property count
    // loops for minutes, a huge child count asks for gigabytes and throws.
    static bool privateTreeFits (MemoryInputStream& in, int depth)
    {
        if (depth > 16 || in.readString().isEmpty())
            return false;

        const auto numProperties = in.readCompressedInt();
        if (numProperties < 0 || numProperties > in.getNumBytesRemaining())
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            if (in.readString().isEmpty())
                return false;

            const auto numBytes = in.readCompressedInt();
            if (numBytes < 0 || numBytes > in.getNumBytesRemaining())
                return false;

            if (numBytes > 0)
            {
                if (in.readByte() == 7) // an array
                    return false;
                in.skipNextBytes (numBytes - 1);
            }
        }

        const auto numChildren = in.readCompressedInt();
        if (numChildren < 0 || numChildren > in.getNumBytesRemaining())
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (! privateTreeFits (in, depth + 1))
                return false;

        return true;
    }

    void setJucePrivateStateInformation (const void* data, int sizeInBytes)
    {
        {
            MemoryInputStream in (data, static_cast<size_t> (jmax (0, sizeInBytes)), false);
            if (! privateTreeFits (in, 0)) // patched: a private state that does not fit is ignored
                return;
        }

")

    set(${var} "${text}" PARENT_SCOPE)
endfunction()

# Where the plug-in message thread is not patched (the Windows build), the checks above go
# into a copy of the wrapper of their own: its "../utility/" includes become include-path
# ones, and the unit that includes it is copied beside it and takes the original's place in
# the VST3 target. On Linux, PatchMessageThread.cmake applies them to its copy.
function(vantrelle_patch_vst3_state_copy)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT TARGET Vantrelle_Echo_VST3)
        return()
    endif()
    set(dir ${CMAKE_BINARY_DIR}/patched-juce-vst3-state)
    set(wrapper juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp)
    set(unit juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp)

    file(READ ${JUCE_MODULES_DIR}/${wrapper} text)
    string(REGEX REPLACE "#include \"\\.\\./utility/([A-Za-z_]+\\.h)\""
           "#include <juce_audio_plugin_client/utility/\\1>" text "${text}")
    string(FIND "${text}" "#include \"../" relative)
    if(NOT relative EQUAL -1)
        message(FATAL_ERROR "${wrapper}: a relative include is left; check the framework version")
    endif()
    vantrelle_patch_vst3_state(text ${wrapper})
    vantrelle_patch_write(${dir} ${wrapper} "${text}")

    file(READ ${JUCE_MODULES_DIR}/${unit} text)
    vantrelle_patch_replace(text ${unit}
        "#include \"VST3/juce_VST3_Wrapper.cpp\""
        "#include \"VST3/juce_VST3_Wrapper.cpp\" // the patched copy beside this one")
    vantrelle_patch_write(${dir} ${unit} "${text}")

    vantrelle_patch_use_copy(juce_audio_plugin_client_VST3 ${dir} ${unit})
    # Marks the compile command, so no compiler cache hands back an object built without
    # the copy.
    target_compile_definitions(Vantrelle_Echo_VST3 PRIVATE VANTRELLE_PATCHED_VST3_STATE=1)
endfunction()
