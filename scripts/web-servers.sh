# Sourced by scripts/play --web and scripts/web-test: starts the reference servers and has the page
# served. The web service serves build/web/page under /play/ where it knows how (web_page_folder);
# elsewhere a plain static server beside it does (python3's, which emscripten needs anyway).
#   start_web_servers CONFIG DATABASE LOG_DIR   sets page_url, login_port, web_port; stop_web_servers
# FISH_PLAY_SERVER_ARGS adds settings of the servers.
web_server_pids=()

stop_web_servers() {
  local pid
  for pid in "${web_server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${web_server_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  web_server_pids=()
}

start_web_servers() {
  local config=$1 database=$2 logs=$3 page=build/web/page
  login_port=$(sed -n 's/^login_port *= *//p' "$config")
  web_port=$(sed -n 's/^web_port *= *//p' "$config")
  local page_args=()
  if build/default/server/fishserver --help 2>&1 | grep -q web_page_folder; then
    page_args=(--web_page_folder="$PWD/$page")
    page_url="http://127.0.0.1:$web_port/play/index.html"
  fi
  local extra=()
  read -r -a extra <<<"${FISH_PLAY_SERVER_ARGS:-}"
  build/default/server/fishserver --config "$config" --database="$database" "${page_args[@]}" \
    "${extra[@]}" >"$logs/fishserver.log" 2>&1 </dev/null &
  web_server_pids+=($!)
  if [ ${#page_args[@]} -eq 0 ]; then
    local page_port=$((web_port + 2))
    python3 -m http.server "$page_port" --bind 127.0.0.1 --directory "$page" >"$logs/page-server.log" 2>&1 &
    web_server_pids+=($!)
    page_url="http://127.0.0.1:$page_port/index.html?login_port=$login_port&web_base_url=http://127.0.0.1:$web_port"
  elif [ "$login_port" != 8400 ]; then
    page_url="$page_url?login_port=$login_port"
  fi
  local _
  for _ in $(seq 1 200); do
    grep -q '^fishserver ready' "$logs/fishserver.log" 2>/dev/null && return 0
    kill -0 "${web_server_pids[0]}" 2>/dev/null || break
    sleep 0.05
  done
  echo "the servers did not start (see $logs/fishserver.log)" >&2
  return 1
}
