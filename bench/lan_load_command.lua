-- wrk script: every request is one POST /api/command with the body and the session cookie that
-- lan_load.sh hands over in the environment.
wrk.method = "POST"
wrk.body = os.getenv("LAN_LOAD_BODY")
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Cookie"] = os.getenv("LAN_LOAD_COOKIE")

-- An answer other than success would measure the error path instead, so say how many there were.
function done(summary, latency, requests)
  io.write(string.format("failed answers (status 400 and above): %d\n", summary.errors.status))
end
