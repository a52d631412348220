# Sourced by scripts/play --web and scripts/web-test: starts the reference servers, whose web service
# serves the built page (build/web/page) under /play/.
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
  local config=$1 database=$2 logs=$3
  login_port=$(sed -n 's/^login_port *= *//p' "$config")
  web_port=$(sed -n 's/^web_port *= *//p' "$config")
  page_url="http://127.0.0.1:$web_port/play/index.html"
  # The page takes the login host from its own address and the web service's from the settings.
  if [ "$login_port" != 8400 ]; then
    page_url="$page_url?login_port=$login_port&web_base_url=http://127.0.0.1:$web_port"
  fi
  local extra=()
  read -r -a extra <<<"${FISH_PLAY_SERVER_ARGS:-}"
  build/default/server/fishserver --config "$config" --database="$database" \
    --web_page_folder="$PWD/build/web/page" "${extra[@]}" >"$logs/fishserver.log" 2>&1 </dev/null &
  web_server_pids+=($!)
  local _
  for _ in $(seq 1 200); do
    grep -q '^fishserver ready' "$logs/fishserver.log" 2>/dev/null && return 0
    kill -0 "${web_server_pids[0]}" 2>/dev/null || break
    sleep 0.05
  done
  echo "the servers did not start (see $logs/fishserver.log)" >&2
  return 1
}
