#!/usr/bin/env bash
# Sets up, builds, runs and tests Zumel on Debian, as root or as a user with sudo.
#   ./build.sh run        install what is missing, build, start the editor
#   ./build.sh test       install what is missing, build, run every test
#   ./build.sh sanitize   the tests of the code again, built with clang's AddressSanitizer and UBSan
#   ./build.sh fuzz       build the fuzzers in the same tree and run each for FUZZ_SECONDS, two at a time
#   ./build.sh bench      build and run the benchmarks: archive, play, window open, start-up
#   ./build.sh package    build the Debian package build/zumel_VERSION_ARCH.deb
#   ./build.sh screenshots  a person's check: the window, Properties, a file dialog and a report page, as PNGs in build/
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
    cmake make g++ pkg-config ccache
    qt6-base-dev qt6-base-dev-tools libsdl2-dev
    libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
    clang-14 libclang-rt-14-dev
    qt6-svg-dev libsndfile1-dev libsoxr-dev libebur128-dev libzip-dev libssl-dev libkissfft-dev libpng-dev
    espeak-ng sox python3-jsonschema zsh fish
    chromium chromium-driver default-jre-headless
    desktop-file-utils appstream libxml2-utils shared-mime-info xdg-utils libfile-mimeinfo-perl dpkg-dev file lintian
    devscripts binutils man-db
    xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core fonts-liberation alsa-utils
)
JOBS=$(nproc)
# How long each fuzzer runs; two run at a time. Each goes on from the corpus its last run left, kept
# outside the clone, with our seeds beside it.
FUZZ_SECONDS=${FUZZ_SECONDS:-120}
FUZZ_CORPUS=${XDG_CACHE_HOME:-$HOME/.cache}/zumel/fuzz

# Compiles through Debian's ccache, in its folder under the user's cache: paths under this folder
# count as relative to it, and the folder itself is not hashed, so that a fresh clone elsewhere
# finds what an earlier one compiled.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true

install_missing() {
    local missing=() package
    for package in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    # npm comes with Debian's nodejs, or with a Node.js of the machine's own.
    command -v npm >/dev/null || missing+=(nodejs npm)
    if ((${#missing[@]})); then
        local sudo=()
        [ "$(id -u)" -eq 0 ] || sudo=(sudo)
        "${sudo[@]}" apt-get update
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
    install_checkers
}

# The report's checkers (the Nu Html Checker, axe-core), pinned by tests/report/package-lock.json,
# in test-tools/report beside the build folders.
install_checkers() {
    local tools=test-tools/report
    if [ -d "$tools/node_modules" ] && cmp -s tests/report/package-lock.json "$tools/package-lock.json"; then
        return 0
    fi
    mkdir -p "$tools"
    cp tests/report/package.json tests/report/package-lock.json "$tools/"
    (cd "$tools" && npm ci --ignore-scripts --no-audit --no-fund)
}

# build DIR [cmake options...]
build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
    cmake --build "$dir" -j "$JOBS"
}

# One tree built by clang with AddressSanitizer and UBSan serves the sanitized tests and the fuzzers.
build_sanitized() {
    CXX=clang++-14 build build-sanitize -DZUMEL_SANITIZE=ON -DZUMEL_FUZZ=ON -DZUMEL_BENCHMARKS=OFF
}

# A test with no time of its own ends within five minutes or fails.
run_tests() {
    ctest --test-dir "$1" --output-on-failure -j "$JOBS" --timeout 300 "${@:2}"
}

# fuzz_target NAME MAX_LEN SEEDS...: one fuzzer for FUZZ_SECONDS from its kept corpus and the seeds;
# what it prints goes to build-sanitize/fuzz/NAME.log, an input that fails or runs past the
# timeout to build-sanitize/artifacts.
fuzz_target() {
    local name=$1 length=$2
    shift 2
    mkdir -p "$FUZZ_CORPUS/$name"
    "build-sanitize/fuzz/$name" -max_total_time="$FUZZ_SECONDS" -timeout=30 -max_len="$length" -print_final_stats=1 \
        -artifact_prefix="build-sanitize/artifacts/$name-" "$FUZZ_CORPUS/$name" "$@" >"build-sanitize/fuzz/$name.log" 2>&1
}

# Every fuzzer, two at a time; fails when any fails, after all have run.
run_fuzzers() {
    local seeds=build-sanitize/seeds failed=0 target
    rm -rf "$seeds" && mkdir -p build-sanitize/artifacts
    build-sanitize/fuzz/make_fuzz_seeds "$seeds/archives" "$seeds/wavs" "$seeds/audio" "$seeds/pages" "$seeds/zips"
    local targets=(
        "fuzz_open_archive 16384 $seeds/archives"
        "fuzz_replace_entry 4096 $seeds/wavs"
        "fuzz_check_output 16384 $seeds/archives"
        "fuzz_convert 4096 $seeds/audio"
        "fuzz_repair 4096 $seeds/audio fuzz/found/fuzz_repair"
        "fuzz_report_page 16384 $seeds/pages $seeds/archives"
        "fuzz_zip_patch 16384 $seeds/zips"
        "fuzz_identify 16384 $seeds/audio"
    )
    local running=0
    for target in "${targets[@]}"; do
        if ((running == 2)); then
            wait -n || failed=1
            running=$((running - 1))
        fi
        # shellcheck disable=SC2086
        fuzz_target $target &
        running=$((running + 1))
    done
    while ((running > 0)); do
        wait -n || failed=1
        running=$((running - 1))
    done
    for target in "${targets[@]}"; do
        target=${target%% *}
        echo "$target: $(grep -E '^Done [0-9]+ runs' "build-sanitize/fuzz/$target.log" || echo failed)," \
            "$(grep -oE 'cov: [0-9]+' "build-sanitize/fuzz/$target.log" | tail -n 1) edges"
    done
    if ((failed)); then
        grep -h -B2 -A30 -E 'ERROR|SUMMARY|crash|timeout' build-sanitize/fuzz/*.log | tail -n 200
        return 1
    fi
}

case "${1:-}" in
run)
    install_missing
    build build
    exec build/ui/zumel
    ;;
test)
    install_missing
    build build
    run_tests build
    ;;
sanitize)
    install_missing
    build_sanitized
    # The tests of what a build gives beyond its code are left out (see tests/CMakeLists.txt).
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-sanitize -LE '^beyond-code-'
    ;;
fuzz)
    install_missing
    build_sanitized
    run_fuzzers
    ;;
bench)
    install_missing
    build build
    build/bench/archive_bench
    build/bench/cli_bench
    build/bench/convert_bench
    SDL_AUDIODRIVER=dummy build/bench/play_bench
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null build/bench/play_bench 2>/dev/null
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" build/bench/window_open_bench
    xvfb-run -a -s "-screen 0 1024x768x24" bench/startup.sh build/ui/zumel build/bench/bare_window
    ;;
package)
    install_missing
    build build
    (cd build && cpack -G DEB)
    ;;
screenshots)
    install_missing
    build build
    xvfb-run -a -s "-screen 0 1024x768x24" tests/ui/screenshot.sh build/ui/zumel build/samples/sample.drs \
        build/screenshot.png build/properties.png
    xvfb-run -a -s "-screen 0 1024x768x24" tests/desktop/file_dialog_screenshot.sh build build/file-dialog.png
    tests/report/review_screenshot.sh build/cli/zumel-cli build/samples/sample.drs build/review.png
    ;;
*)
    sed -n '2,10p' "$0"
    exit 2
    ;;
esac
