#!/usr/bin/env bash
# Sets up, builds, runs and tests Zumel on Debian, as root or as a user with sudo.
#   ./build.sh run        install what is missing, build, start the editor
#   ./build.sh test       install what is missing, build, run every test
#   ./build.sh sanitize   the tests again, built with AddressSanitizer and UBSan
#   ./build.sh fuzz       build the fuzzers and run each from our own seeds
#   ./build.sh bench      build and run the benchmarks: archive, play, window open, start-up
#   ./build.sh package    build the Debian package build/zumel_VERSION_ARCH.deb
#   ./build.sh screenshots  a person's check: the window, Properties, a file dialog and a report page, as PNGs in build/
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
    cmake make g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libsdl2-dev
    libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
    clang-14 libclang-rt-14-dev
    qt6-svg-dev libsndfile1-dev libsoxr-dev libebur128-dev libssl-dev libkissfft-dev libpng-dev
    espeak-ng sox python3-jsonschema zsh fish
    chromium chromium-driver default-jre-headless
    desktop-file-utils appstream libxml2-utils shared-mime-info xdg-utils libfile-mimeinfo-perl dpkg-dev file lintian
    devscripts binutils man-db
    xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core fonts-liberation alsa-utils
)
JOBS=$(nproc)
FUZZ_RUNS=${FUZZ_RUNS:-100000}
# Each run of the replacement fuzzer saves and reopens a whole archive: fewer runs, same minutes.
FUZZ_REPLACE_RUNS=${FUZZ_REPLACE_RUNS:-20000}
FUZZ_CHECK_RUNS=${FUZZ_CHECK_RUNS:-30000}
# Each run of the page fuzzer measures 144 entries and draws the spectrograms of a review.
FUZZ_PAGE_RUNS=${FUZZ_PAGE_RUNS:-3000}
FUZZ_CONVERT_RUNS=${FUZZ_CONVERT_RUNS:-20000}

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
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$dir" -j "$JOBS"
}

run_tests() {
    ctest --test-dir "$1" --output-on-failure -j "$JOBS"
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
    build build-sanitize -DZUMEL_SANITIZE=ON -DZUMEL_BENCHMARKS=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-sanitize
    ;;
fuzz)
    install_missing
    CXX=clang++-14 build build-fuzz -DZUMEL_FUZZ=ON -DZUMEL_SANITIZE=ON -DZUMEL_UI=OFF -DZUMEL_TESTS=OFF -DZUMEL_BENCHMARKS=OFF
    rm -rf build-fuzz/seeds && mkdir -p build-fuzz/corpus/archives build-fuzz/corpus/wavs build-fuzz/corpus/checks \
        build-fuzz/corpus/audio build-fuzz/corpus/pages build-fuzz/artifacts
    build-fuzz/fuzz/make_fuzz_seeds build-fuzz/seeds/archives build-fuzz/seeds/wavs build-fuzz/seeds/audio \
        build-fuzz/seeds/pages
    # Inputs that crash or run slowly are kept in the build folder, never in the source tree.
    fuzzing=(-print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/)
    build-fuzz/fuzz/fuzz_open_archive -runs="$FUZZ_RUNS" -max_len=16384 "${fuzzing[@]}" \
        build-fuzz/corpus/archives build-fuzz/seeds/archives
    build-fuzz/fuzz/fuzz_replace_entry -runs="$FUZZ_REPLACE_RUNS" -max_len=4096 "${fuzzing[@]}" \
        build-fuzz/corpus/wavs build-fuzz/seeds/wavs
    build-fuzz/fuzz/fuzz_check_output -runs="$FUZZ_CHECK_RUNS" -max_len=16384 "${fuzzing[@]}" \
        build-fuzz/corpus/checks build-fuzz/seeds/archives
    build-fuzz/fuzz/fuzz_convert -runs="$FUZZ_CONVERT_RUNS" -max_len=4096 "${fuzzing[@]}" \
        build-fuzz/corpus/audio build-fuzz/seeds/audio
    build-fuzz/fuzz/fuzz_report_page -runs="$FUZZ_PAGE_RUNS" -max_len=16384 "${fuzzing[@]}" \
        build-fuzz/corpus/pages build-fuzz/seeds/pages build-fuzz/seeds/archives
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
