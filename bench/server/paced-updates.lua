-- wrk: "update" requests at a pace rather than as fast as answers come. Each
-- connection waits a fixed time after each answer before it sends the next,
-- so C connections waiting D ms offer about C / (D + latency) requests a
-- second; wrk's latencies still run from each request to its answer. Given
-- after "--": the file of player ids, then D in milliseconds. Each answer is
-- checked as in store-requests.lua, and the summary has the same two lines.
local ids = {}
local count = 0
local pause = 0
local threads = {}
refused = 0

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  for line in io.lines(args[1]) do
    ids[#ids + 1] = line
  end
  pause = tonumber(args[2])
  count = math.random(1, 1000000)
end

function delay()
  return pause
end

function request()
  count = count + 1
  local id = ids[(count % #ids) + 1]
  return wrk.format("GET", "/update?_id=" .. id .. "&best_score=" .. (count % 100000) .. "&")
end

function response(status, headers, body)
  if status ~= 200 or string.sub(body, 1, 7) ~= '{"ec":0' then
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
