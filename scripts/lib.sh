#!/usr/bin/env bash
# Shared steps of the project's scripts. Sourced, not run.

# Debian packages the project builds, tests and runs with.
PROJECT_PACKAGES=(
  build-essential cmake pkg-config git
  libomniorb4-dev omniidl omniorb-idl omniorb-nameserver
  libboost-dev libopencv-dev libx11-dev libzstd-dev zlib1g-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps x11-utils imagemagick
  chromium chromium-driver
  clang libclang-rt-14-dev llvm
  clang-tidy clang-format shellcheck
  procps psmisc
  dpkg-dev file
  gnuplot-nox
)

# What the demo builds and runs with: the compiler, the middleware's and the
# programs' libraries, the naming service and an X server for a machine
# without a display.
# shellcheck disable=SC2034  # read by scripts/demo
DEMO_PACKAGES=(
  build-essential cmake pkg-config
  libomniorb4-dev omniidl omniorb-idl omniorb-nameserver
  libboost-dev libopencv-dev libzstd-dev zlib1g-dev nlohmann-json3-dev
  xvfb xauth
)

# install_packages [PACKAGE...]: installs those of the packages (default:
# every package of the project) that are missing.
install_packages() {
  local missing=()
  local p
  [ $# -gt 0 ] || set -- "${PROJECT_PACKAGES[@]}"
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The parallel jobs of builds and test runs: JOBS when a script's -j/--jobs
# set it, otherwise every processor for a build and at most 8 for the tests.
JOBS=""
build_jobs() { [ -n "$JOBS" ] && echo "$JOBS" || nproc 2>/dev/null || echo 2; }
test_jobs() {
  local n
  [ -n "$JOBS" ] && { echo "$JOBS"; return; }
  n=$(build_jobs); [ "$n" -gt 8 ] && n=8; echo "$n"
}

# jobs_option SCRIPT VALUE: sets JOBS from a -j/--jobs value, a whole
# number from 1; anything else is a usage error (exit 2).
jobs_option() {
  case "$2" in
    '' | *[!0-9]* | 0*) echo "$1: -j/--jobs takes a number of jobs from 1, not '$2'" >&2; exit 2 ;;
  esac
  JOBS=$2
}

# configure_and_build ROOT BUILD_DIR SANITIZE [BUILD_TYPE] [TARGET]
# FRAME_VIEW_WERROR=ON in the environment (CI sets it) makes every compiler
# warning an error. The tests are always configured, also in a folder the
# demo or the README's install lines configured without them.
configure_and_build() {
  local root=$1 dir=$2 sanitize=$3 type=${4:-RelWithDebInfo} target=${5:-}
  cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE="$type" -DSANITIZE="$sanitize" \
    -DFRAME_VIEW_WERROR="${FRAME_VIEW_WERROR:-OFF}" -DBUILD_TESTING=ON >/dev/null
  if [ -n "$target" ]; then
    cmake --build "$root/$dir" -j "$(build_jobs)" --target "$target"
  else
    cmake --build "$root/$dir" -j "$(build_jobs)"
  fi
}

# Starts Xvfb when there is no display; it is ended when the calling shell
# exits. The server picks a free display number itself (-displayfd) and
# writes it once it accepts clients, so a number another server holds is
# never used, whoever that server belongs to.
ensure_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local number_file n="" i
  number_file=$(mktemp "${TMPDIR:-/tmp}/xvfb_display.XXXXXX")
  # -noreset: the server would otherwise reset each time its last client
  # leaves, and drop a client that connects meanwhile.
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
  for i in $(seq 100); do
    n=$(tr -dc '0-9' <"$number_file")
    [ -n "$n" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$number_file"
  if [ -z "$n" ]; then
    echo "Xvfb did not start (no free display number, or the server failed) after $i tries" >&2
    return 1
  fi
  export DISPLAY=":$n"
}

# start_naming_service DIR RTCTL
# Starts an omniNames of its own on a free loopback port, in a session of its
# own (a Ctrl-C at the terminal does not reach it; the caller ends it by its
# pid): its log folder DIR/omninames, its output DIR/omninames.log. A port
# that is taken makes omniNames exit at once, and another one is tried. The
# service counts as started once RTCTL lists its root. Sets NAMING_PID and
# NAMING_ADDRESS (127.0.0.1:PORT); returns 1 when ten ports failed.
start_naming_service() {
  local dir=$1 rtctl=$2 attempt port pid
  for attempt in $(seq 10); do
    rm -rf "$dir/omninames"; mkdir -p "$dir/omninames"
    port=$((20000 + RANDOM % 40000))
    setsid omniNames -start "$port" -logdir "$dir/omninames" -ORBendPointPublish "giop:tcp:127.0.0.1:$port" \
      -ORBendPoint "giop:tcp:127.0.0.1:$port" >"$dir/omninames.log" 2>&1 &
    pid=$!
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      if "$rtctl" ls "/127.0.0.1:$port/" >/dev/null 2>&1; then
        # shellcheck disable=SC2034  # read by the caller
        NAMING_PID=$pid
        # shellcheck disable=SC2034  # read by the caller
        NAMING_ADDRESS=127.0.0.1:$port
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "omniNames did not start on any of $attempt loopback ports (see $dir/omninames.log)" >&2
  return 1
}

# files_naming_paths DIR PATH...
# Prints each file under DIR whose content names one of the PATHs, as it is
# or as a man page writes it (every '-' as '\-'). An ELF file is read without
# its debug sections, whose purpose is to name the sources (whole, should
# objcopy fail on it).
files_naming_paths() {
  local dir=$1 path file scratch patterns=()
  shift
  for path in "$@"; do patterns+=(-e "$path" -e "${path//-/\\-}"); done
  scratch=$(mktemp "${TMPDIR:-/tmp}/files_naming_paths.XXXXXX")
  while IFS= read -r -d '' file; do
    if cmp -s -n 4 "$file" <(printf '\177ELF'); then
      objcopy --strip-debug "$file" "$scratch" 2>/dev/null || cp "$file" "$scratch"
      grep -qF "${patterns[@]}" "$scratch" && echo "$file"
    else
      grep -qF "${patterns[@]}" "$file" && echo "$file"
    fi
  done < <(find "$dir" -type f -print0)
  rm -f "$scratch"
}
