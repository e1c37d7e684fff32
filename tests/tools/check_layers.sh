#!/bin/sh
# The layering of the built code, read from its symbols with nm: which file uses which, and what
# a program takes in. Run by CTest; each check prints one line per fault and exits 1 when there
# is one, 0 when there is none. Object and file lists may also come as one ;-separated argument
# (as CMake hands a target's objects over).
#
#   check_layers.sh programs LIBRARY PROGRAM...   no program holds a symbol the library defines
#                                                 (the programs link none of it)
#   check_layers.sh below LOWER UPPER             no object of LOWER (a library) uses a symbol
#                                                 that UPPER (a library) defines
#   check_layers.sh cycles OBJECT...              no object uses, through any chain of uses,
#                                                 a symbol of an object that uses one of its
#                                                 own: the files form no cycle
#
# A symbol is used where an object names it undefined and defined where it is global and strong
# (inline functions and template copies, weak symbols, are everyone's and no one's). A file
# without symbols to read fails the check rather than passing it unread. Needs sh, nm, c++filt,
# awk and sort (binutils and the base system).
set -eu

# The arguments, one a line, ;-separated lists split.
list_args()
{
    for arg in "$@"; do
        printf '%s\n' "$arg" | tr ';' '\n'
    done | sed '/^$/d'
}

# "symbol file" for every strong global symbol an object or library defines; file is the
# object's name (a library's members by their own names).
defined_symbols()
{
    nm -A --defined-only -g "$1" 2>/dev/null |
        awk 'NF >= 3 && $(NF - 1) !~ /^[VvWwU]$/ {
                 n = split($1, part, ":"); file = part[n - 1]
                 sub(/.*\//, "", file); sub(/\.o$/, "", file); print $NF, file
             }'
}

# "symbol file" for every symbol an object or library member uses but does not define.
used_symbols()
{
    nm -A -u "$1" 2>/dev/null |
        awk '{ n = split($1, part, ":"); file = part[n - 1]
               sub(/.*\//, "", file); sub(/\.o$/, "", file); print $NF, file }'
}

# Ends the check when what was read of a file holds no symbol (missing, stripped, or no nm).
must_hold_symbols()
{
    if [ ! -s "$1" ]; then
        echo "no symbols read from $2"
        exit 1
    fi
}

check_programs()
{
    library=$1
    shift
    defined_symbols "$library" | awk '{ print $1 }' | sort -u > "$work/library"
    must_hold_symbols "$work/library" "$library"
    status=0
    for program in $(list_args "$@"); do
        nm --defined-only "$program" 2>/dev/null | awk '{ print $NF }' | sort -u > "$work/program"
        must_hold_symbols "$work/program" "$program"
        found=$(comm -12 "$work/library" "$work/program" | head -n 5)
        if [ -n "$found" ]; then
            for symbol in $found; do
                echo "${program##*/} holds $(echo "$symbol" | c++filt) of ${library##*/}"
            done
            status=1
        fi
    done
    return $status
}

check_below()
{
    defined_symbols "$2" | sort -u > "$work/upper"
    used_symbols "$1" | sort -u > "$work/lower"
    must_hold_symbols "$work/upper" "$2"
    must_hold_symbols "$work/lower" "$1"
    join "$work/lower" "$work/upper" | sort -u -k2,3 |
        awk -v lower="${1##*/}" -v upper="${2##*/}" '{
                cmd = "c++filt " $1; cmd | getline name; close(cmd)
                print lower ": " $2 " uses " name " of " upper ": " $3; bad = 1 }
             END { exit bad }'
}

check_cycles()
{
    : > "$work/defined"
    : > "$work/used"
    for object in $(list_args "$@"); do
        defined_symbols "$object" >> "$work/defined"
        used_symbols "$object" >> "$work/used"
    done
    sort -u -o "$work/defined" "$work/defined"
    sort -u -o "$work/used" "$work/used"
    must_hold_symbols "$work/defined" "$*"
    # Edges "user definer symbol" (one symbol named per pair), then the strongly connected
    # parts of that graph (Tarjan): every part of more than one file is a cycle.
    join "$work/used" "$work/defined" | awk '$2 != $3 { print $2, $3, $1 }' | sort -u -k1,2 |
        awk 'function visit(v,    i, w) {
                 index_of[v] = low[v] = ++counter; stack[++depth] = v; on_stack[v] = 1
                 for (i = 1; i <= degree[v]; ++i) {
                     w = target[v, i]
                     if (!(w in index_of)) {
                         visit(w)
                         if (low[w] < low[v]) low[v] = low[w]
                     } else if (on_stack[w] && index_of[w] < low[v]) {
                         low[v] = index_of[w]
                     }
                 }
                 if (low[v] != index_of[v]) return
                 ++parts
                 do {
                     w = stack[depth--]; on_stack[w] = 0; part[w] = parts; ++size[parts]
                 } while (w != v)
             }
             !(($1, $2) in symbol) {
                 symbol[$1, $2] = $3; target[$1, ++degree[$1]] = $2
                 if (!($1 in seen)) { seen[$1] = 1; node[++nodes] = $1 }
                 if (!($2 in seen)) { seen[$2] = 1; node[++nodes] = $2 }
             }
             END {
                 for (i = 1; i <= nodes; ++i)
                     if (!(node[i] in index_of)) visit(node[i])
                 for (i = 1; i <= nodes; ++i) {
                     v = node[i]
                     if (size[part[v]] < 2) continue
                     for (k = 1; k <= degree[v]; ++k) {
                         w = target[v, k]
                         if (part[w] != part[v]) continue
                         cmd = "c++filt " symbol[v, w]; cmd | getline name; close(cmd)
                         print "cycle " part[v] ": " v " uses " w " (" name ")"
                     }
                 }
             }' > "$work/cycles"
    if [ -s "$work/cycles" ]; then
        sort "$work/cycles"
        return 1
    fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mode=${1:-}
[ $# -gt 0 ] && shift
case $mode in
programs) check_programs "$@" ;;
below) check_below "$1" "$2" ;;
cycles) check_cycles "$@" ;;
*)
    echo "usage: check_layers.sh programs|below|cycles ..." >&2
    exit 2
    ;;
esac
