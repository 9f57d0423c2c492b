# The fuzz targets and the largest input each is given, for the scripts that
# run, merge and measure them (sourced, not run).

fuzz_targets="listing extract walk unpack roundtrip cipher forms"

# Largest input per target: the archive readers take whole small archives;
# the writer and the cipher's key set-up are the slow parts of theirs.
max_len() {
    case "$1" in
        listing) echo 65536 ;;
        extract|walk|unpack|forms) echo 16384 ;;
        roundtrip|cipher) echo 4096 ;;
    esac
}
