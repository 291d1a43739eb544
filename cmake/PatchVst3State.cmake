# Hostile states and values in the framework's VST3 wrapper, applied to the wrapper's text
# in the variable named `var` (read from `file`) by the copy that PatchMessageThread.cmake
# writes. Each change is checked; if the text is not found, configuration stops.
#
# - The private-data size that the wrapper reads from the end of a state is checked
#   against the state's own size before it is used: the framework subtracts it unchecked,
#   so a state ending in a huge size and "JUCEPrivateData" made it read far outside the
#   state. Such a state restores nothing.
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

    set(${var} "${text}" PARENT_SCOPE)
endfunction()
