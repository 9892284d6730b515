-- wrk: replays posted to the score port as the game posts them after its
-- update, given after "--" as the file of player ids, the folder of
-- make-replays' files and their count. Replay N always goes with the same
-- player (id N modulo the ids), so that every answer is a verdict of
-- "verified": a first post is stored, a repeated one found stored. Each
-- answer is checked: "busy" counts the 503s of a full queue, "refused"
-- anything else that is not verified. The summary adds the 50th, 99th and
-- 99.9th percentile latencies in milliseconds.
local ids = {}
local replays = {}
local count = 0
local threads = {}
refused = 0
busy = 0

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  for line in io.lines(args[1]) do
    ids[#ids + 1] = line
  end
  for n = 1, tonumber(args[3]) do
    local file = assert(io.open(args[2] .. "/replay-" .. n .. ".strp", "rb"))
    replays[n] = file:read("*a")
    file:close()
  end
  count = math.random(0, #replays - 1)
end

function request()
  count = count + 1
  local n = (count % #replays) + 1
  local id = ids[(n % #ids) + 1]
  return wrk.format("POST", "/replay?_id=" .. id, { ["Content-Type"] = "application/octet-stream" }, replays[n])
end

function response(status, headers, body)
  if status == 503 then
    busy = busy + 1
  elseif status ~= 200 or string.sub(body, 1, 23) ~= '{"ec":0,"verified":true' then
    refused = refused + 1
  end
end

function done(summary, latency, requests)
  local refusals, busies = 0, 0
  for _, thread in ipairs(threads) do
    refusals = refusals + thread:get("refused")
    busies = busies + thread:get("busy")
  end
  io.write(string.format("requests: %d refused: %d busy: %d seconds: %.3f\n", summary.requests, refusals, busies,
    summary.duration / 1e6))
  io.write(string.format("percentiles: %.2f %.2f %.2f\n", latency:percentile(50) / 1000,
    latency:percentile(99) / 1000, latency:percentile(99.9) / 1000))
end
