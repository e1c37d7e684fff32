#!/bin/sh
# The include rules of the source tree: core/ includes nothing of ours above it (only core/),
# graphics/ nothing of programs/, and no program folder another's (programs/common is shared,
# and itself includes no program folder), nor anything of the graphics kit, which the programs
# reach only through the rest of graphics/. The graphics kit (graphics/kit/) includes nothing of
# graphics/ outside it, and of core/ only through its one bridge, kit_console.cpp; the rest of
# graphics/ includes nothing of the hard copy (graphics/hardcopy/), a library of its own that
# only its users link. Every quoted include names its file from the root of the tree, or from
# the including file's own folder when it has no folder part.
# The programs reach the platform only through core/system (and graphics/): no program file
# includes a POSIX header.
#
# Run from anywhere; prints one line per violation ("file:line: rule: include") and exits 1
# when there is one, 0 when there is none. Needs only sh, find, grep and sed.
set -eu
cd "$(dirname "$0")/../.."

violations=$(
  find core graphics programs -type f \( -name '*.h' -o -name '*.cpp' \) | sort |
  while IFS= read -r file; do
    folder=${file%/*}
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1 \2/' |
    while read -r line name; do
      case $name in
        */*) path=$name ;;
        *) path=$folder/$name ;;
      esac
      case $path in
        ../* | */../* | ./* | */./*) rule="a path through . or .." ;;
        *)
          rule=""
          case $file in
            core/*)
              case $path in core/*) ;; *) rule="core includes only core" ;; esac ;;
            graphics/kit/kit_console.cpp)
              case $path in
                programs/*) rule="graphics includes no program" ;;
                graphics/kit/* | core/*) ;;
                graphics/*) rule="the kit includes only the kit and core" ;;
              esac ;;
            graphics/kit/*)
              case $path in
                programs/*) rule="graphics includes no program" ;;
                core/*) rule="the kit reaches the core only through kit_console.cpp" ;;
                graphics/kit/*) ;;
                graphics/*) rule="the kit includes only the kit and core" ;;
              esac ;;
            graphics/hardcopy/*)
              case $path in programs/*) rule="graphics includes no program" ;; esac ;;
            graphics/*)
              case $path in
                programs/*) rule="graphics includes no program" ;;
                graphics/hardcopy/*) rule="graphics includes no hard copy" ;;
              esac ;;
            programs/*)
              own=${file#programs/}
              own=${own%%/*}
              case $path in
                programs/common/* | programs/"$own"/*) ;;
                programs/*) rule="programs/$own includes no other program folder" ;;
                graphics/kit/*) rule="programs reach the kit only through graphics/" ;;
              esac ;;
          esac ;;
      esac
      if [ -n "$rule" ]; then
        echo "$file:$line: $rule: \"$name\""
      fi
    done
  done
)

# POSIX headers (the C and C++ standard headers are fine anywhere).
platform=$(
  find programs -type f \( -name '*.h' -o -name '*.cpp' \) | sort |
  xargs grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd|fcntl|dirent|pthread|signal|sched|strings|termios|poll|glob|fnmatch|spawn|dlfcn|sys/[a-z_]+)\.h>' |
  sed 's/^\([^:]*:[0-9]*\):[^<]*\(<[^>]*>\).*/\1: programs reach the platform through core\/system: \2/' ||
  true
)
if [ -n "$platform" ]; then
  violations=$(printf '%s\n%s' "$violations" "$platform" | sed '/^$/d')
fi

if [ -n "$violations" ]; then
  echo "$violations"
  exit 1
fi
