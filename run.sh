#!/usr/bin/env bash
# Set-up, build and run for the digit workbench: usage() below lists the
# commands (./run.sh --help).
set -euo pipefail
# Where run.sh was started: an EXPORT given by a relative name is found from there.
caller=$PWD
cd "$(dirname "${BASH_SOURCE[0]}")"
top=$(pwd)

# Debian packages the build in build/ needs (the programs, the tests, the
# benchmarks): every command that builds there installs them.
packages=(g++ cmake make pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev
          libbenchmark-dev libfann-dev fonts-dejavu-core fonts-liberation2
          gcc-avr avr-libc binutils-avr simavr libsimavr-dev libelf-dev arduino-builder arduino-core-avr libsimde-dev
          avrdude zip unzip)
# What fuzz needs on top: clang, its runtime, and llvm for llvm-symbolizer,
# without which a fuzz or sanitizer crash is reported without its source
# lines (the sanitizer passes take llvm for that too).
fuzz_packages=(clang libclang-rt-14-dev llvm)
# What bench-generalise needs on top: the script's python and the peer it
# scores beside nettrain-cli.
generalise_packages=(python3 python3-sklearn)
# What test-arm64 needs on top: the cross compiler with the arm64 C and C++
# libraries, the user-mode emulator, and GoogleTest's sources to build for arm64.
arm64_packages=(g++-aarch64-linux-gnu libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross
                qemu-user googletest libsimde-dev)
# What the Cortex-M3 firmware needs (the suite, firmware --target cortex-m3,
# link --arm): the bare-metal cross compiler, its C library, and qemu's
# system emulator that runs it.
cortex_packages=(gcc-arm-none-eabi libnewlib-arm-none-eabi qemu-system-arm)
# What format needs: the one clang-format the style file is written for.
format_packages=(clang-format-14 git)

# needs COMMAND [ARGS...]: the packages that command installs before it starts.
needs() {
  local cmd=$1; shift
  case "$cmd" in
    format) echo "${format_packages[@]}"; return ;;
  esac
  local extra=() prev="" a
  case "$cmd" in
    test) extra=("${cortex_packages[@]}") ;;
    test-asan) extra=("${cortex_packages[@]}" llvm) ;;
    test-tsan) extra=(llvm) ;;
    fuzz) extra=("${fuzz_packages[@]}") ;;
    bench-generalise) extra=("${generalise_packages[@]}") ;;
    test-arm64) extra=("${arm64_packages[@]}") ;;
    firmware|link)
      for a in "$@"; do
        case "$prev $a" in
          "--target cortex-m3"|*" --target=cortex-m3"|*" --arm") extra=("${cortex_packages[@]}") ;;
        esac
        prev=$a
      done
      ;;
  esac
  echo "${packages[@]}" "${extra[@]}"
}

# ask_admin REASON PACKAGE...: what an administrator runs, and stop.
ask_admin() {
  local why=$1; shift
  {
    echo "run.sh: the packages below are missing and installing them needs root: $why."
    echo "Ask an administrator to run (as root):"
    echo "  apt-get update && apt-get install --no-install-recommends $*"
    echo "then run this command again."
  } >&2
  exit 2
}

# Whether sudo can ask for a password: it reads it from the controlling terminal.
have_terminal() { { : </dev/tty; } 2>/dev/null; }

# install_deps PACKAGE...: installs those that are missing, as root or through
# sudo; when neither can install them, says what to ask an administrator for.
# apt's own progress is kept out of sight and shown only when it fails.
install_deps() {
  local missing=() p
  for p in "$@"; do
    case " ${missing[*]} " in *" $p "*) continue ;; esac
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "run.sh: installs through apt-get (Debian 12), which is not here; install these with the system's own tools:" >&2
    echo "  ${missing[*]}" >&2
    exit 2
  fi
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      ask_admin "you are not root and sudo is not installed" "${missing[@]}"
    elif sudo -n true 2>/dev/null; then
      sudo=(sudo)
    elif have_terminal; then
      echo "run.sh: installing ${missing[*]} needs root; sudo asks for your password"
      sudo -v || ask_admin "sudo did not let you (see its message above)" "${missing[@]}"
      sudo=(sudo)
    else
      ask_admin "sudo needs a password and there is no terminal to ask on" "${missing[@]}"
    fi
  fi
  echo "run.sh: installing ${missing[*]}"
  local log; log=$(mktemp)
  local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -qq -o Dpkg::Progress-Fancy=0
             -o APT::Color=0 -o Dpkg::Use-Pty=0)
  if ! "${apt[@]}" update </dev/null >"$log" 2>&1 ||
     ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}" </dev/null >>"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "run.sh: apt-get could not install ${missing[*]} (its output is above)" >&2
    exit 2
  fi
  rm -f "$log"
}

ncores() { nproc 2>/dev/null || echo 2; }

# build DIR [cmake options...]
build() {
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DWB_AVR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$(ncores)"
}

# build/: the programs, the tests and the benchmarks (every command that uses
# it builds the same, so none reconfigures it for another).
main_build() { build build -DWB_BENCH=ON "$@"; }

# The user's working folder, where "Vzory.txt" and "Koeficienty.txt" live:
# $WORKBENCH_DIR, else digit-workbench in the user's data folder, apart from
# any checkout (a clone is often ~/digit-workbench itself).
workdir_path() {
  if [ -n "${WORKBENCH_DIR:-}" ]; then
    printf '%s\n' "$WORKBENCH_DIR"
    return
  fi
  local data=${XDG_DATA_HOME:-}
  case "$data" in /*) ;; *) data="$HOME/.local/share" ;; esac
  printf '%s\n' "$data/digit-workbench"
}

workdir() {
  local dir; dir=$(workdir_path)
  if [ ! -d "$dir" ] && [ -z "${WORKBENCH_DIR:-}" ] &&
     { [ -e "$HOME/digit-workbench/Vzory.txt" ] || [ -e "$HOME/digit-workbench/Koeficienty.txt" ]; }; then
    # Where earlier versions of run.sh kept the files: they stay there.
    echo "run.sh: the working folder is now $dir; the files in $HOME/digit-workbench stay there" \
         "(WORKBENCH_DIR=$HOME/digit-workbench ./run.sh keeps using it)" >&2
  fi
  mkdir -p "$dir"
  # The copy must stay writable: the editor saves over it.
  [ -e "$dir/Vzory.txt" ] || { cp "$top/data/Vzory.txt" "$dir/Vzory.txt" && chmod u+w "$dir/Vzory.txt"; }
  printf '%s\n' "$dir"
}

# The export firmware is built from: the argument, else the working folder's
# "Koeficienty.txt", else the bundled one.
firmware_export() {
  local k=${1:-}
  case "$k" in ""|/*) ;; *) k="$caller/$k" ;; esac
  if [ -z "$k" ]; then
    k=$(workdir_path)/Koeficienty.txt
    [ -f "$k" ] || k="$top/data/Koeficienty.txt"
  fi
  [ -f "$k" ] || { echo "run.sh: $k: no such export" >&2; exit 1; }
  realpath "$k"
}

# check_profile PROFILE EXPORT: export's check that the profile answers as the
# float network does; no firmware is built from a network it cannot hold.
check_profile() {
  local profil=$1 koef=$2 out rc=0
  out=$("$top/build/cli/nettrain-cli" export --profile "$profil" "$koef" -o "$top/build/profil_kontrola.h" 2>&1) || rc=$?
  [ "$rc" -eq 0 ] && return 0
  printf '%s\n' "$out" >&2
  [ "$rc" -eq 1 ] && echo "run.sh: no firmware built: profile $profil does not hold this network (above)" >&2
  exit "$rc"
}

# The line speeds the firmware builds for at 16 MHz (230400 is 3.5 % slow,
# as on the Uno's own USB bridge).
rates="300 600 1200 2400 4800 9600 14400 19200 28800 38400 57600 76800 115200 230400 250000"
check_baud() {
  case " $rates " in *" $1 "*) ;; *) echo "run.sh: --baud takes one of $rates, not '$1'" >&2; exit 2;; esac
}

# build_firmware PROFILE EXPORT BAUD: build/firmware/avr/PROFILE/rozpoznavac.elf and .hex,
# its avr-size and its RAM with the stack it was measured to reach
build_firmware() {
  local profil=$1 koef=$2 baud=$3
  case "$profil" in avr|int8|int16) ;; *) echo "run.sh: --profile takes avr, int8 or int16, not '$profil'" >&2; exit 2;; esac
  echo "run.sh: AVR firmware, profile $profil, $baud baud, from $koef"
  main_build -DWB_AVR_KOEFICIENTY="$koef" -DWB_AVR_BAUD="$baud"
  check_profile "$profil" "$koef"
  cmake --build build --target "firmware_avr_$profil" >/dev/null
  avr-size "$top/build/firmware/avr/$profil/rozpoznavac.elf"
  "$top/build/bench/avr_ram" "$top/build/firmware/avr/$profil/rozpoznavac.elf"
}

# build_firmware_arm PROFILE EXPORT: build/firmware/arm/PROFILE/rozpoznavac.elf and .bin
build_firmware_arm() {
  local profil=$1 koef=$2
  case "$profil" in float|int8|int16) ;; *) echo "run.sh: --profile takes float, int8 or int16 for the Cortex-M3, not '$profil'" >&2; exit 2;; esac
  echo "run.sh: Cortex-M3 firmware (LM3S6965), profile $profil, from $koef"
  main_build -DWB_ARM_KOEFICIENTY="$koef"
  check_profile "$profil" "$koef"
  cmake --build build --target "firmware_arm_$profil" >/dev/null
  arm-none-eabi-size "$top/build/firmware/arm/$profil/rozpoznavac.elf"
}

start_program() {
  local prog=$1 exe="$top/build/trainer/$1"
  if [ ! -x "$exe" ]; then
    echo "run.sh: $prog is not built yet; the build finished, but there is no program to start." >&2
    exit 1
  fi
  local dir; dir=$(workdir)
  echo "run.sh: starting $prog in $dir"
  cd "$dir" && exec "$exe"
}

# need_display PROGRAM: a window program stops before anything is installed
# or built when there is nowhere to show its window.
need_display() {
  local prog=$1 line=$2
  [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ] && return 0
  {
    echo "run.sh: $prog opens a window and there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)."
    echo "Run it on a desktop, or under a virtual X server: xvfb-run -a ./run.sh${line:+ $line}"
    echo "(xvfb-run comes with Debian's packages xvfb and xauth: apt-get install xvfb xauth)"
  } >&2
  exit 2
}

usage() {
  cat <<'EOT'
usage: ./run.sh [COMMAND [OPTIONS]]   (installs what the command needs, builds into build/, runs it)
  nettrain            build and start nettrain in the working folder (the default)
  nettrain-p          the same with the proportional learning-rate rule
  test                build and run every test
  test-asan           the suite under AddressSanitizer and UndefinedBehaviorSanitizer
  test-tsan           the threaded tests under ThreadSanitizer
  test-arm64          the parts without windows cross-built for arm64, their tests under qemu
  bench               build and run the benchmarks (build/bench/bench_*)
  bench-generalise    held-out accuracy of nettrain-cli's recipe beside scikit-learn and FANN
                      (options: bench/generalise.py --help)
  fuzz                a short fuzzing run of each fuzz target (FUZZ_SECONDS, 30 by default)
  link [--avr [--profile avr|int8|int16] [--baud N] | --arm [--profile float|int8|int16]]
                      mcu-link against mcu-sim, the AVR firmware on mcu-avr or the Cortex-M3
                      firmware on mcu-arm
  firmware [--target atmega328p|cortex-m3] [--profile P] [--baud N] [EXPORT]
                      the firmware from an export (the working folder's Koeficienty.txt by default)
                      and its size (ATmega328P: profile avr, int8 or int16, 9600 baud or N;
                      Cortex-M3: float, int8 or int16)
  format [--check]    clang-format over every source (--check: list what differs)
  help, -h, --help    this list
The working folder: $WORKBENCH_DIR, else ~/.local/share/digit-workbench.
EOT
}

# Sourced (by the tests of the installing), run.sh only defines the above.
(return 0 2>/dev/null) && return 0

cmd=${1:-nettrain}
case "$cmd" in
  -h|--help|help) usage; exit 0 ;;
  nettrain|nettrain-p) need_display "$cmd" "$*" ;;
  link) need_display mcu-link "$*" ;;
  test|test-asan|test-tsan|bench|bench-generalise|fuzz|firmware|test-arm64|format) ;;
  *)
    echo "run.sh: no command '$cmd'" >&2
    usage >&2
    exit 2
    ;;
esac
read -ra potreba < <(needs "$cmd" "${@:2}")
install_deps "${potreba[@]}"
case "$cmd" in
  nettrain|nettrain-p)
    main_build
    start_program "$cmd"
    ;;
  test)
    main_build
    ctest --test-dir build --output-on-failure -j"$(ncores)"
    ;;
  test-asan)
    build build-asan -DWB_SANITIZER=asan
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir build-asan --output-on-failure -j"$(ncores)"
    ;;
  test-tsan)
    # Only the threaded tests run under ThreadSanitizer, so only they are built.
    cmake -S "$top" -B build-tsan -DCMAKE_BUILD_TYPE=Release -DWB_AVR=ON -DWB_SANITIZER=tsan >/dev/null
    cmake --build build-tsan --target threaded_tests -j"$(ncores)"
    TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -L threaded -j"$(ncores)"
    ;;
  bench)
    main_build
    for b in build/bench/bench_*; do
      [ -x "$b" ] || continue
      echo "== $b"; "$b"
    done
    echo "run.sh: \"MISSED\" marks a goal not reached on this machine this time, not a failure;" \
         "README's \"The benchmarks\" says what each goal measures and when it misses"
    ;;
  bench-generalise)
    # A script, not a bench_* program: it trains many networks (minutes), so
    # "bench" leaves it out.
    main_build
    shift
    exec python3 "$top/bench/generalise.py" --cli "$top/build/cli/nettrain-cli" \
         --fann "$top/build/bench/fann_peer" "$@"
    ;;
  fuzz)
    # Only the fuzz targets: the rest of the tree is not needed with clang
    # (fuzz_elf links simavr's library, installed above, to read what the check accepts).
    cmake -S "$top" -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DWB_FUZZ=ON \
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build build-fuzz --target fuzz_all -j"$(ncores)"
    # Relative paths, as a user would type them: the targets keep the working directory.
    cd "$top/build-fuzz/tests/fuzz"
    for f in fuzz_*; do
      [ -f "$f" ] && [ -x "$f" ] || continue
      corpus="$f.corpus"
      mkdir -p "$corpus"
      seeds="corpus_${f#fuzz_}"
      dirs=("$corpus"); [ -d "$seeds" ] && dirs+=("$seeds")
      echo "== $f"; ./"$f" -max_total_time="${FUZZ_SECONDS:-30}" -rss_limit_mb=2048 \
                         -artifact_prefix="$f." "${dirs[@]}"
    done
    ;;
  firmware)
    shift
    cil=atmega328p profil="" koef="" baud=9600 baud_dano=0
    pouziti="usage: ./run.sh firmware [--target atmega328p|cortex-m3] [--profile PROFILE] [--baud N] [EXPORT]"
    while [ $# -gt 0 ]; do
      case "$1" in
        --profile) profil=${2:-}; shift $(( $# > 1 ? 2 : 1 )) ;;
        --profile=*) profil=${1#*=}; shift ;;
        --baud) baud=${2:-}; baud_dano=1; shift $(( $# > 1 ? 2 : 1 )) ;;
        --baud=*) baud=${1#*=}; baud_dano=1; shift ;;
        --target) cil=${2:-}; shift $(( $# > 1 ? 2 : 1 )) ;;
        --target=*) cil=${1#*=}; shift ;;
        -*) echo "$pouziti" >&2; exit 2 ;;
        *) koef=$1; shift ;;
      esac
    done
    case "$cil" in
      atmega328p|cortex-m3) ;;
      *) echo "run.sh: --target takes atmega328p or cortex-m3, not '$cil'" >&2; echo "$pouziti" >&2; exit 2 ;;
    esac
    if [ "$cil" = cortex-m3 ] && [ "$baud_dano" = 1 ]; then
      echo "run.sh: --baud sets the ATmega328P firmware's line speed, not the Cortex-M3's" >&2
      exit 2
    fi
    check_baud "$baud"
    koef=$(firmware_export "$koef") || exit 1
    if [ "$cil" = cortex-m3 ]; then
      profil=${profil:-float}
      build_firmware_arm "$profil" "$koef"
      echo "run.sh: run it on the emulated board with $top/build/sim/mcu-arm $top/build/firmware/arm/$profil/rozpoznavac.elf" \
           "(./run.sh link --arm --profile $profil starts mcu-link against it)"
    else
      profil=${profil:-avr}
      build_firmware "$profil" "$koef" "$baud"
      echo "run.sh: flash it with avrdude -p m328p -c arduino -P /dev/ttyACM0 -U flash:w:$top/build/firmware/avr/$profil/rozpoznavac.hex:i"
    fi
    ;;
  test-arm64)
    # The Qt-free libraries and their tests for arm64 (WB_WINDOWS=OFF), run
    # under qemu-user with the cross sysroot; GoogleTest is built for arm64
    # from Debian's sources first.
    toolchain="$top/cmake/aarch64-linux-gnu.cmake"
    gtest="$top/build-arm64-gtest"
    cmake -S /usr/src/googletest -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest/install" >/dev/null
    cmake --build "$gtest/build" -j"$(ncores)" >/dev/null
    cmake --install "$gtest/build" >/dev/null
    build build-arm64 -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DWB_WINDOWS=OFF -DWB_AVR=OFF -DWB_CORTEX_M=OFF \
          -DGTest_DIR="$gtest/install/lib/cmake/GTest"
    # The tests labelled "host" need the build machine itself (they start
    # mcu-sim, an arm64 program the host cannot run without binfmt_misc, or
    # count the process's threads, which qemu-user lists a moment longer).
    ctest --test-dir build-arm64 --output-on-failure -j"$(ncores)" -LE host
    ;;
  link)
    # mcu-link against mcu-sim, the virtual microcontroller on a pseudo-terminal,
    # with --avr against the AVR firmware on mcu-avr, a simulated ATmega328P,
    # or with --arm against the Cortex-M3 firmware on mcu-arm (qemu's LM3S6965).
    avr=0 arm=0 profil="" profil_dano=0 baud=9600 baud_dano=0
    pouziti="usage: ./run.sh link [--avr [--profile avr|int8|int16] [--baud N] | --arm [--profile float|int8|int16]]"
    shift
    while [ $# -gt 0 ]; do
      case "$1" in
        --avr) avr=1; shift ;;
        --arm) arm=1; shift ;;
        --profile) profil=${2:-}; profil_dano=1; shift $(( $# > 1 ? 2 : 1 )) ;;
        --baud) baud=${2:-}; baud_dano=1; shift $(( $# > 1 ? 2 : 1 )) ;;
        *) echo "$pouziti" >&2; exit 2 ;;
      esac
    done
    if [ "$avr" = 1 ] && [ "$arm" = 1 ]; then
      echo "run.sh: --avr and --arm are two boards: choose one" >&2
      exit 2
    fi
    if [ "$avr" = 0 ] && [ "$arm" = 0 ] && [ "$profil_dano" = 1 ]; then
      echo "run.sh: --profile chooses the firmware's profile: use it with --avr or --arm" >&2
      exit 2
    fi
    if [ "$avr" = 0 ] && [ "$baud_dano" = 1 ]; then
      echo "run.sh: --baud sets the AVR firmware's line speed: use it with --avr" >&2
      exit 2
    fi
    check_baud "$baud"
    main_build
    dir=$(workdir)
    link_exe="$top/build/mculink/mcu-link"
    if [ "$arm" = 1 ]; then
      koef=$(firmware_export "") || exit 1
      profil=${profil:-float}
      build_firmware_arm "$profil" "$koef"
      sim=("$top/build/sim/mcu-arm" "$top/build/firmware/arm/$profil/rozpoznavac.elf")
      jmeno=mcu-arm
    elif [ "$avr" = 1 ]; then
      profil=${profil:-avr}
      koef=$(firmware_export "") || exit 1
      build_firmware "$profil" "$koef" "$baud"
      sim=("$top/build/sim/mcu-avr" "$top/build/firmware/avr/$profil/rozpoznavac.elf")
      jmeno=mcu-avr
    else
      sim=("$top/build/sim/mcu-sim")
      jmeno=mcu-sim
      if [ -f "$dir/Koeficienty.txt" ]; then
        echo "run.sh: building mcu-sim from $dir/Koeficienty.txt"
        if ! main_build -DWB_SIM_KOEFICIENTY="$(realpath "$dir/Koeficienty.txt")" >/dev/null ||
           ! cmake --build build --target mcu-sim-export >/dev/null; then
          echo "run.sh: $dir/Koeficienty.txt does not build as firmware; export it again" \
               "from nettrain, or remove it to use the bundled data/Koeficienty.txt" >&2
          exit 1
        fi
        sim=("$top/build/sim/mcu-sim-export")
      else
        echo "run.sh: no Koeficienty.txt in $dir; mcu-sim uses the bundled data/Koeficienty.txt"
      fi
    fi
    for exe in "${sim[0]}" "$link_exe"; do
      [ -x "$exe" ] || { echo "run.sh: $exe is not built" >&2; exit 1; }
    done
    exec 3< <(exec "${sim[@]}")
    sim_pid=$!
    trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
    tty=""
    read -r -t 5 tty <&3 || true
    [ -n "$tty" ] || { echo "run.sh: $jmeno did not start" >&2; exit 1; }
    echo "run.sh: $jmeno answers on $tty; starting mcu-link in $dir"
    (cd "$dir" && COM4="$tty" "$link_exe")
    ;;
  format)
    # The list must come from git: a failing listing would check nothing.
    if ! listing=$(git -C "$top" ls-files '*.c' '*.cpp' '*.h' '*.inc') || [ -z "$listing" ]; then
      echo "run.sh: format needs the sources listed by git in a git checkout" >&2
      exit 2
    fi
    mapfile -t sources <<< "$listing"
    if [ "${2:-}" = --check ]; then
      clang-format-14 --dry-run --Werror "${sources[@]}"
    else
      clang-format-14 -i "${sources[@]}"
    fi
    ;;
esac
