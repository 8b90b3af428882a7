#!/usr/bin/env bash
# Pictures of the library's boxes as a user of the `tarnwick` tool meets
# them: the message box under Wine (code page 936, Chinese fonts, on a
# private Xvfb display) and the prompt on a native terminal (run in tmux,
# its screen drawn as a PNG). One of each per box; they go to docs/images/.
#
#   scripts/screenshots.sh            builds the tool for both targets and
#                                     writes every picture
#   scripts/screenshots.sh --linux-build DIR --win32-build DIR
#                                     the same with builds made elsewhere
#   scripts/screenshots.sh --check [--linux-build DIR] [--win32-build DIR]
#                                     draws one box of each build given into
#                                     a scratch folder and checks it, without
#                                     building or touching docs/
#   --win64-build DIR                 in place of --win32-build: the 64-bit
#                                     tool, in the 64-bit Wine prefix
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
self=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")

# name | the tool's arguments, as typed in a shell
scenarios=(
  "source-not-found|copy missing.txt target.txt"
  "target-denied|copy a.txt folder"
  "path-missing|mkdir 'a\\b'"
)

readonly deadline_seconds=60
readonly desktop='#3a6ea5'
readonly terminal_background='#1e1e1e'
readonly terminal_text='#e0e0e0'

fail() {
  echo "screenshots.sh: $*" >&2
  exit 1
}

# The sample folder the tool works in: a file, a folder, nothing else.
make_sample() {
  local folder=$1
  mkdir -p "$folder/folder"
  echo "a sample file" >"$folder/a.txt"
}

# Screens under Xvfb start black (-br), so whatever -trim keeps is the box.
trimmed_signature() {
  convert "$1" -trim +repage -format '%wx%h %#' info: 2>/dev/null || true
}

# The Wine prefix's kind the Windows tool needs: win32 or win64.
wine_arch=win32

# Runs the Windows tool in `work`, waits until its box is drawn and holds
# still, keeps the box's picture and ends the tool. Runs inside Xvfb.
shoot_wine_box() {
  local exe=$1 work=$2 out=$3
  shift 3
  # The tool shows its box only when asked to: started from a script, with no
  # console, it writes its notices on stderr instead.
  (cd "$work" && exec "$repo/tests/wine/run-under-wine.sh" --arch "$wine_arch" "$exe" \
    --notices=prompt "$@") \
    >/dev/null 2>&1 &
  local tool=$! previous='' current
  local give_up=$((SECONDS + deadline_seconds))
  while :; do
    import -window root "$work/screen.png"
    current=$(trimmed_signature "$work/screen.png")
    if [[ -n $current && $current != 1x1* && $current == "$previous" ]]; then
      break
    fi
    previous=$current
    if ((SECONDS >= give_up)); then
      kill "$tool" 2>/dev/null || true
      fail "no box from tarnwick $* within $deadline_seconds s"
    fi
    sleep 0.2
  done
  convert "$work/screen.png" -trim +repage -bordercolor "$desktop" -border 12 \
    -strip "$out"
  kill "$tool" 2>/dev/null || true
  wait "$tool" 2>/dev/null || true
}

# Inside Xvfb: one picture per named scenario.
inside_xvfb() {
  wine_arch=$1
  local exe=$2 out_dir=$3
  shift 3
  local work name typed
  work=$(mktemp -d)
  make_sample "$work"
  # Wine draws the close button with its own Marlett font, which it finds
  # only through fontconfig here.
  if [ -d /usr/share/wine/fonts ]; then
    cat >"$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <dir>/usr/share/wine/fonts</dir>
  <cachedir>$work/font-cache</cachedir>
</fontconfig>
EOF
    export FONTCONFIG_FILE=$work/fonts.conf
  fi
  for name in "$@"; do
    typed=$(typed_arguments "$name")
    eval "local arguments=($typed)"
    shoot_wine_box "$exe" "$work" "$out_dir/wine-$name.png" "${arguments[@]}"
  done
  rm -rf "$work"
}

typed_arguments() {
  local scenario
  for scenario in "${scenarios[@]}"; do
    if [ "${scenario%%|*}" = "$1" ]; then
      echo "${scenario#*|}"
      return
    fi
  done
  fail "no scenario $1"
}

wine_boxes() {
  local windows_build=$1 out_dir=$2
  shift 2
  [ -f "$windows_build/tarnwick.exe" ] || fail "no $windows_build/tarnwick.exe"
  "$repo/tests/wine/prepare.sh" --arch "$wine_arch"
  xvfb-run -a -s "-screen 0 1280x1024x24 -br" \
    bash "$self" --inside-xvfb "$wine_arch" "$windows_build/tarnwick.exe" "$out_dir" "$@"
}

# Waits until the tmux pane shows `wanted`; the pane's text on stdout.
wait_for_pane() {
  local socket=$1 wanted=$2 screen
  local give_up=$((SECONDS + deadline_seconds))
  while :; do
    screen=$(tmux -S "$socket" capture-pane -p -t shot 2>/dev/null || true)
    if [[ $screen == *"$wanted"* ]]; then
      printf '%s\n' "$screen"
      return
    fi
    ((SECONDS < give_up)) || fail "the terminal never showed \"$wanted\""
    sleep 0.1
  done
}

# Runs the native tool in a tmux pane as a user types it, answers its
# prompt with Enter, and draws the pane's text.
shoot_terminal_prompt() {
  local linux_build=$1 out=$2 typed=$3
  local work socket screen
  work=$(mktemp -d)
  make_sample "$work"
  socket=$work/tmux.socket
  cat >"$work/session.sh" <<EOF
cd "$work" || exit 1
export PATH="$linux_build:\$PATH" LC_ALL=C.UTF-8
printf '%s\n' "\$ tarnwick $typed"
tarnwick $typed
printf '%s\n%d\n' '\$ echo \$?' "\$?"
exec cat >/dev/null
EOF
  tmux -S "$socket" -f /dev/null new-session -d -s shot -x 60 -y 8 \
    "bash $work/session.sh"
  wait_for_pane "$socket" "(Enter = OK):" >/dev/null
  tmux -S "$socket" send-keys -t shot Enter
  screen=$(wait_for_pane "$socket" "\$ echo \$?"$'\n')
  tmux -S "$socket" kill-server
  rm -rf "$work"
  # label: reads % and \ as escapes.
  screen=${screen//\\/\\\\}
  screen=${screen//%/%%}
  convert -background "$terminal_background" -fill "$terminal_text" \
    -font "$(fc-match -f '%{file}' 'WenQuanYi Micro Hei')" -pointsize 15 \
    label:"$screen" -bordercolor "$terminal_background" -border 12 \
    -depth 8 -strip "$out"
  printf '%s\n' "$screen"
}

terminal_prompts() {
  local linux_build=$1 out_dir=$2
  shift 2
  [ -x "$linux_build/tarnwick" ] || fail "no $linux_build/tarnwick"
  local name
  for name in "$@"; do
    shoot_terminal_prompt "$linux_build" "$out_dir/terminal-$name.png" \
      "$(typed_arguments "$name")" >/dev/null
  done
}

# A picture that is there and of a box's size: neither an empty screen nor
# the whole of it.
check_picture() {
  local size width height
  [ -s "$1" ] || fail "$1 was not written"
  size=$(identify -format '%w %h' "$1")
  read -r width height <<<"$size"
  if ((width < 120 || height < 60 || width > 800 || height > 400)); then
    fail "$1 is ${width}x${height}, not a box"
  fi
  echo "screenshots.sh: $(basename "$1") ${width}x${height} ok"
}

if [ "${1:-}" = --inside-xvfb ]; then
  shift
  inside_xvfb "$@"
  exit 0
fi

check=0
linux_build=''
windows_build=''
while [ "$#" -gt 0 ]; do
  case $1 in
    --check) check=1 ;;
    --linux-build) linux_build=$(cd "$2" && pwd); shift ;;
    --win32-build) windows_build=$(cd "$2" && pwd); shift ;;
    --win64-build) windows_build=$(cd "$2" && pwd) wine_arch=win64; shift ;;
    *) echo "usage: screenshots.sh [--check] [--linux-build DIR] [--win32-build|--win64-build DIR]" >&2; exit 2 ;;
  esac
  shift
done

if [ "$check" = 1 ]; then
  [ -n "$linux_build$windows_build" ] || fail "--check needs --linux-build, --win32-build or --win64-build"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  if [ -n "$linux_build" ]; then
    terminal_prompts "$linux_build" "$scratch" source-not-found
    check_picture "$scratch/terminal-source-not-found.png"
  fi
  if [ -n "$windows_build" ]; then
    wine_boxes "$windows_build" "$scratch" source-not-found
    check_picture "$scratch/wine-source-not-found.png"
  fi
  exit 0
fi

cd "$repo"
if [ -z "$linux_build$windows_build" ]; then
  scripts/bootstrap.sh
  cmake --preset linux >/dev/null
  cmake --build --preset linux --target tarnwick_cli
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target tarnwick_cli
  linux_build=$repo/build/linux
  windows_build=$repo/build/win32
fi
[ -n "$linux_build" ] && [ -n "$windows_build" ] || fail "give both builds, or neither"
mkdir -p docs/images
names=()
for scenario in "${scenarios[@]}"; do names+=("${scenario%%|*}"); done
terminal_prompts "$linux_build" docs/images "${names[@]}"
wine_boxes "$windows_build" docs/images "${names[@]}"
for name in "${names[@]}"; do
  check_picture "docs/images/terminal-$name.png"
  check_picture "docs/images/wine-$name.png"
done
