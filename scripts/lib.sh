# Shared steps of the project's scripts. Sourced, not run.

# Debian packages the project builds, tests and runs with.
PROJECT_PACKAGES=(
  build-essential cmake pkg-config git
  libomniorb4-dev omniidl omniorb-idl omniorb-nameserver
  libboost-dev libopencv-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps x11-utils imagemagick
  clang libclang-rt-14-dev llvm
  procps psmisc
  dpkg-dev file
)

install_packages() {
  local missing=()
  local p
  for p in "${PROJECT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

build_jobs() { nproc 2>/dev/null || echo 2; }
test_jobs() { local n; n=$(build_jobs); [ "$n" -gt 8 ] && n=8; echo "$n"; }

# configure_and_build ROOT BUILD_DIR SANITIZE [BUILD_TYPE] [TARGET]
configure_and_build() {
  local root=$1 dir=$2 sanitize=$3 type=${4:-RelWithDebInfo} target=${5:-}
  cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE="$type" -DSANITIZE="$sanitize" >/dev/null
  if [ -n "$target" ]; then
    cmake --build "$root/$dir" -j "$(build_jobs)" --target "$target"
  else
    cmake --build "$root/$dir" -j "$(build_jobs)"
  fi
}

# Starts Xvfb when there is no display; it is ended when the calling shell exits.
ensure_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local n pid
  for n in $(seq 90 140); do
    # A lock naming a dead process is left over from a killed server.
    pid=$(tr -d ' ' 2>/dev/null < "/tmp/.X$n-lock" || true)
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then continue; fi
    rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
    break
  done
  Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  trap 'kill "$XVFB_PID" 2>/dev/null || true' EXIT
  export DISPLAY=":$n"
  local i
  for i in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && return 0
    sleep 0.1
  done
  echo "Xvfb did not start on :$n" >&2
  return 1
}
