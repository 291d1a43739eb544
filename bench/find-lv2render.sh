# Sourced by the bench scripts: find_lv2render BUNDLE NAME prints the lv2render to use:
# $lv2render if already set, else the one built beside BUNDLE (same build folder), else one
# in build/release, build/debug or any build folder; exits 2 with NAME in the message when
# there is none.
find_lv2render() {
    local bundle="$1" name="$2" found="${lv2render:-}"
    if [ -z "$found" ]; then
        local root beside candidate
        root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
        # <build>/Vantrelle_Echo_artefacts/<config>/LV2/Vantrelle_Echo.lv2
        beside="$(cd "$bundle/../../../.." && pwd)/tools/lv2host/lv2render"
        for candidate in "$beside" "$root"/build/release/tools/lv2host/lv2render "$root"/build/debug/tools/lv2host/lv2render \
                         "$root"/build/*/tools/lv2host/lv2render; do
            if [ -x "$candidate" ]; then
                found="$candidate"
                break
            fi
        done
    fi
    if [ -z "$found" ] || [ ! -x "$found" ]; then
        echo "$name: no lv2render found; build the lv2render target or pass --lv2render PATH" >&2
        exit 2
    fi
    printf '%s\n' "$found"
}
