-- wrk: the requests of one store endpoint, given after "--" as its name
-- ("update", "getid", "leaderboard" or "page") and, for "update", the file
-- of player ids to spread the scores over. Each answer is checked, so a
-- refused request never passes for a fast one; the summary adds the
-- 50th, 99th and 99.9th percentile latencies in milliseconds.
local ids = {}
local count = 0
local endpoint = "update"
local expected = '{"ec":0'
local threads = {}
refused = 0

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  endpoint = args[1]
  if endpoint == "update" then
    for line in io.lines(args[2]) do
      ids[#ids + 1] = line
    end
  elseif endpoint == "leaderboard" then
    expected = '{"players":'
  elseif endpoint == "page" then
    expected = '<!DOCTYPE html>'
  end
  count = math.random(1, 1000000)
end

function request()
  count = count + 1
  if endpoint == "update" then
    local id = ids[(count % #ids) + 1]
    return wrk.format("GET", "/update?_id=" .. id .. "&best_score=" .. (count % 100000) .. "&")
  elseif endpoint == "page" then
    return wrk.format("GET", "/")
  end
  return wrk.format("GET", "/" .. endpoint)
end

function response(status, headers, body)
  if status ~= 200 or string.sub(body, 1, #expected) ~= expected then
    refused = refused + 1
  end
end

function done(summary, latency, requests)
  local total = 0
  for _, thread in ipairs(threads) do
    total = total + thread:get("refused")
  end
  io.write(string.format("requests: %d refused: %d seconds: %.3f\n", summary.requests, total,
    summary.duration / 1e6))
  io.write(string.format("percentiles: %.2f %.2f %.2f\n", latency:percentile(50) / 1000,
    latency:percentile(99) / 1000, latency:percentile(99.9) / 1000))
end
