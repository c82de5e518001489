# Installs the packages of scripts/packages.txt that are missing (root, Debian).
dd_install_deps() {
    local here want=()
    here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
    mapfile -t want < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$here/packages.txt")
    dd_install_packages "${want[@]}"
}

# Installs those of the named Debian packages that are missing.
dd_install_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Parallel jobs of builds and test runs: the processor count, but no more than
# one per GiB of available memory (sanitizer compiles take most of that), so a
# small machine does not run out of memory; DD_JOBS overrides both.
dd_jobs() {
    if [ -n "${DD_JOBS:-}" ]; then echo "$DD_JOBS"; return; fi
    local cpus mem
    cpus=$(nproc 2>/dev/null || echo 4)
    mem=$(awk '/^MemAvailable:/ { print int($2 / 1048576) }' /proc/meminfo 2>/dev/null)
    if [ -n "$mem" ] && [ "$mem" -lt "$cpus" ]; then cpus=$mem; fi
    [ "$cpus" -ge 1 ] || cpus=1
    echo "$cpus"
}
