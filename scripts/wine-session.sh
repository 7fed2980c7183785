# Sourced by scripts/test and scripts/demo: a win32 Wine prefix under the build folder, one Xvfb
# for the whole run and a persistent wine server. `wine_session_end` stops both.
# Needs: $build (the build folder).

export WINEPREFIX="$build/wineprefix"
export WINEARCH=win32
export WINEDEBUG=-all
# No Gecko or Mono prompts; no debugger that would hold a crashed test open.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

wine_session_xvfb_pid=""

wine_session_start() {
  mkdir -p "$build"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi

  local display_file="$build/xvfb.display"
  rm -f "$display_file"
  Xvfb -displayfd 1 -screen 0 "${WINE_SESSION_SCREEN:-1920x1080x24}" -nolisten tcp \
    >"$display_file" 2>"$build/xvfb.log" &
  wine_session_xvfb_pid=$!
  local tries=0
  while [ ! -s "$display_file" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 "$wine_session_xvfb_pid" 2>/dev/null; then
      echo "Xvfb did not start:" >&2
      cat "$build/xvfb.log" >&2
      return 1
    fi
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$display_file")"

  # A server left from an earlier run may have lost its display: start a fresh one.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p
  # Unmanaged windows close at once under a bare X server.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
  wine_session_register_browser_double
}

# The WebBrowser control cannot render here: its test double stands in as the in-process server
# of CLSID_WebBrowser. Machine-wide (Wine ignores HKCU classes) and at every start, because
# `wineboot -u` puts Wine's own control back.
wine_session_register_browser_double() {
  local dll="$build/tests/support/browser_double/browser_double.dll"
  local key='HKCR\CLSID\{8856F961-340A-11D0-A96B-00C04FD705A2}\InprocServer32'
  if ! wine reg add "$key" /ve /d "$(winepath -w "$dll")" /f >/dev/null 2>&1 ||
     ! wine reg add "$key" /v ThreadingModel /d Apartment /f >/dev/null 2>&1; then
    echo "Cannot register the browser double $dll" >&2
    return 1
  fi
}

wine_session_end() {
  wineserver -k 2>/dev/null || true
  if [ -n "$wine_session_xvfb_pid" ]; then
    kill "$wine_session_xvfb_pid" 2>/dev/null || true
    wait "$wine_session_xvfb_pid" 2>/dev/null || true
    wine_session_xvfb_pid=""
  fi
}
