# Sourced by the flows that start the headless runner: every per-user folder it finds through the environment
# (config, data, cache, runtime, downloads, and the home each falls back to) under the flow's own folder $1, and no
# Secret Service, so a runner started there never sweeps or writes the files of the person running the suite.
scratch_user_folders() {
  export HOME="$1/home" XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data-home" XDG_CACHE_HOME="$1/cache" \
    XDG_RUNTIME_DIR="$1/run" XDG_DOWNLOAD_DIR="$1/downloads" DBUS_SESSION_BUS_ADDRESS="unix:path=$1/no-bus"
  mkdir -p "$HOME"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
}
