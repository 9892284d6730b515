-- wrk: the requests of one endpoint, given after "--" as its name ("noop",
-- "getid" or "update") and, for "update", the file of player ids to spread
-- the scores over. Every endpoint's answers are checked the same way, so
-- wrk spends the same on each, and a refused request never passes for a
-- fast one.
local ids = {}
local count = 0
local endpoint = "noop"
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
  end
  count = math.random(1, 1000000)
end

function request()
  count = count + 1
  if endpoint == "update" then
    local id = ids[(count % #ids) + 1]
    return wrk.format("GET", "/update?_id=" .. id .. "&best_score=" .. (count % 100000) .. "&")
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
  io.write(string.format("refused: %d\n", total))
  io.write(string.format("latency us: p50 %d p99 %d p99.9 %d\n", latency:percentile(50),
    latency:percentile(99), latency:percentile(99.9)))
end
