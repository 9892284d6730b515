-- wrk: replays posted to the score port as the game posts them after its
-- update, given after "--" as the file of player ids, the folder of
-- make-replays' files and their count. Replay N always goes with the same
-- player (id N modulo the ids), so that every answer is a verdict of
-- "verified": a first post is stored, a repeated one found stored. Each
-- answer is checked: "busy" counts the 503s of a full queue, "refused"
-- anything else that is not verified. The summary adds the 50th, 99th and
-- 99.9th percentile latencies in milliseconds.
package.path = (debug.getinfo(1, "S").source:match("^@(.*)/") or ".") .. "/?.lua;" .. package.path
local answers = require("answers")
local ids = {}
local replays = {}
local count = 0
busy = 0

setup = answers.setup

function init(args)
  ids = answers.read_ids(args[1])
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
  local id = answers.id(ids, n)
  return wrk.format("POST", "/replay?_id=" .. id, { ["Content-Type"] = "application/octet-stream" }, replays[n])
end

function response(status, headers, body)
  if status == 503 then
    busy = busy + 1
  else
    answers.check(status, body, '{"ec":0,"verified":true')
  end
end

function done(summary, latency, requests)
  io.write(string.format("requests: %d refused: %d busy: %d seconds: %.3f\n", summary.requests,
    answers.total("refused"), answers.total("busy"), summary.duration / 1e6))
  io.write("percentiles: " .. answers.percentiles(latency) .. "\n")
end
