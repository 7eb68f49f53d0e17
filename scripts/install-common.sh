# Shared by the install scripts, which source it: which Debian packages are
# missing, how to gain root rights, and apt-get runs that wait for the lock.
# Defines APT_WAIT and functions only; runs nothing when sourced.

# Another apt run (an unattended upgrade, a parallel build) may hold the lock: wait for it.
APT_WAIT="-o DPkg::Lock::Timeout=900"

# Prints those of the packages named as arguments that are not installed, each after a space.
deps_missing() {
    missing=""
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $package"
        fi
    done
    printf '%s' "$missing"
}

# Prints the command that runs another as root: nothing when this is root,
# "sudo" where sudo is installed, "none" when there is no way.
deps_sudo() {
    if [ "$(id -u)" -eq 0 ]; then
        printf ''
    elif command -v sudo >/dev/null 2>&1; then
        printf 'sudo'
    else
        printf 'none'
    fi
}

# apt-get update as root through $SUDO.
deps_apt_update() {
    $SUDO apt-get $APT_WAIT update -q
}

# Installs the packages named as arguments as root through $SUDO, without
# recommended extras and without questions.
deps_apt_install() {
    # Through env, so the setting survives sudo's cleaned environment.
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get $APT_WAIT install -y -q --no-install-recommends "$@"
}
