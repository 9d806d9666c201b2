#!/usr/bin/env bash
# Checks that no include runs upward: each library includes only from itself
# and the libraries below it (ARCHITECTURE.md, the links in the CMake files).
# The Qt peers are included only by the two programs' entry points, and the
# disk parsers (the sources of `disk_parsers` in disk/CMakeLists.txt) never
# reach the half of the disk library that touches the drive tree or progress,
# neither directly nor through the headers they include: the headers are
# followed to the end.
# Tests are free to include anything. Prints each offending include; exits 1
# when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

parsers=$(sed -n '/^add_library(disk_parsers/,/^)/p' disk/CMakeLists.txt | grep -o '[a-z_/0-9]*\.cpp' |
          sed 's|^|disk/|' | tr '\n' ' ')

git ls-files -z -- '*.cpp' '*.h' | xargs -0 grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
awk -v parsers="$parsers" '
function layer(p) {
    if (p ~ /^layout\//) return "layout"
    if (p ~ /^platform\/win32\//) return "win32"
    if (p ~ /^platform\/vcl\/qt\//) return "vcl_qt"
    if (p ~ /^platform\/vcl\//) return "vcl"
    if (p ~ /^platform\/sound\//) return "sound"
    if (p ~ /^platform\/help\//) return "help"
    if (p ~ /^core\//) return "core"
    if (p ~ /^disk\//) return "disk"
    if (p ~ /^scan\/formatdb\/tool\//) return "format_tool"
    if (p ~ /^scan\/(formatdb|dshader)\//) return "scan_formats"
    if (p ~ /^scan\/(single|tasks)\//) return "scan_engines"
    if (p ~ /^scan\/ui\//) return "scan_windows"
    if (p ~ /^editor\//) return "editor"
    if (p ~ /^app\/preview\//) return "app_preview"
    if (p ~ /^app\/dialogs\//) return "app_dialogs"
    if (p ~ /^app\//) return "app"
    if (p ~ /^bench\//) return "bench"
    return ""
}
BEGIN {
    # The layers each layer may include from, itself included.
    below["win32"] = "win32"
    below["vcl"] = "vcl win32"
    below["vcl_qt"] = "vcl_qt vcl win32"
    below["sound"] = "sound win32"
    below["help"] = "help win32"
    below["core"] = "core win32"
    below["disk"] = "disk core sound help vcl win32"
    below["scan_formats"] = "scan_formats core win32"
    below["scan_engines"] = "scan_engines scan_formats disk core sound help vcl win32"
    below["scan_windows"] = "scan_windows " below["scan_engines"]
    below["format_tool"] = "format_tool " below["scan_engines"]
    below["editor"] = "editor scan_formats core sound help vcl win32"
    below["app_preview"] = "app_preview disk core sound help vcl win32"
    below["app_dialogs"] = "app_dialogs app_preview scan_formats disk core sound help vcl win32"
    below["app"] = "app app_dialogs app_preview " below["scan_windows"]
    below["bench"] = "bench " below["scan_windows"]
    # The entry points that turn the Qt peers on.
    peerUsers = " app/main.cpp editor/main.cpp "
    parsers = " " parsers " "
    failures = 0
}
{
    file = $0; sub(/:.*/, "", file)
    target = $0; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
    from = layer(file); to = layer(target)
    if (from == "" || to == "") next
    why = ""
    if (from == "layout") {
        if (to != "layout") why = "the on-disk layouts include only the standard library"
    } else if (to == "layout") {
        # Every layer reads on-disk records through the layouts.
    } else if (to == "vcl_qt" && from != "vcl_qt") {
        if (index(peerUsers, " " file " ") == 0) why = "the Qt peers belong to the programs entry points"
    } else if (index(" " below[from] " ", " " to " ") == 0) {
        why = from " may not include " to
    }
    if (why != "") { print file ": includes " target " (" why ")"; failures++ }
    if (to != "") includes[file] = includes[file] " " target
}
# Whether a parser may reach this file.
function parserMay(p,    l) {
    l = layer(p)
    if (l != "disk" && l != "win32" && l != "layout") return 0
    return p !~ /^disk\/(status|items|cache|walk)\/|^disk\/source\/(progress|pump)\.h$/
}
# Every file reachable from `start` through its includes, each once, with
# the include that first reached it (in `via`).
function reach(start,    queue, head, tail, cur, n, list, i) {
    split("", seen); split("", via)
    queue[1] = start; head = 1; tail = 1; seen[start] = 1
    while (head <= tail) {
        cur = queue[head++]
        n = split(includes[cur], list, " ")
        for (i = 1; i <= n; i++) {
            if (list[i] in seen) continue
            seen[list[i]] = 1; via[list[i]] = cur
            queue[++tail] = list[i]
        }
    }
}
END {
    n = split(parsers, parserList, " ")
    for (k = 1; k <= n; k++) {
        reach(parserList[k])
        for (f in seen) {
            if (parserMay(f)) continue
            print parserList[k] ": reaches " f " through " via[f] " (a disk parser reads bytes only)"
            failures++
        }
    }
    if (failures > 0) { print "check_includes: " failures " include(s) run upward." > "/dev/stderr"; exit 1 }
    print "check_includes: every include runs downward."
}'
