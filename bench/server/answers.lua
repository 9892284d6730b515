-- What the wrk scripts here share: the player ids they read, the "update"
-- request they send, the count of refused answers each thread keeps and the
-- summary that adds the threads' counts up. A script loads it with
--   package.path = (debug.getinfo(1, "S").source:match("^@(.*)/") or ".") .. "/?.lua;" .. package.path
--   local answers = require("answers")
-- and uses answers.setup as its setup. wrk reads each thread's count from
-- the global "refused" of that thread's own Lua state.
local answers = {}
local threads = {}
refused = 0

function answers.setup(thread)
  table.insert(threads, thread)
end

-- The sum over the threads of one of their global counts.
function answers.total(name)
  local total = 0
  for _, thread in ipairs(threads) do
    total = total + thread:get(name)
  end
  return total
end

-- The ids of a file, a line each: the file as one string and where each
-- line starts, in tables of `chunk` numbers. A million ids as a million
-- strings made a pause of 30-40 ms in each wrk thread every few seconds
-- (LuaJIT's collector marking them), which wrk counted as the server's
-- latency: a p99.9 of about 35 ms at every count of connections, where a
-- client beside wrk saw no request over 8 ms and wrk with a thousand ids a
-- p99.9 of 2 ms.
local chunk = 512

function answers.read_ids(path)
  local file = assert(io.open(path, "rb"))
  local text = file:read("*a")
  file:close()
  local ids = { text = text, count = 0 }
  local at = 1
  while at <= #text do
    local finish = string.find(text, "\n", at, true) or (#text + 1)
    if finish > at then
      local slot = math.floor(ids.count / chunk) + 1
      ids[slot] = ids[slot] or {}
      ids[slot][#ids[slot] + 1] = at
      ids[slot][#ids[slot] + 1] = finish - 1
      ids.count = ids.count + 1
    end
    at = finish + 1
  end
  assert(ids.count > 0, path .. " holds no ids")
  return ids
end

-- The id at N, 0 to count - 1, from the count.
function answers.id(ids, n)
  n = n % ids.count
  local slot = ids[math.floor(n / chunk) + 1]
  local k = (n % chunk) * 2 + 1
  return string.sub(ids.text, slot[k], slot[k + 1])
end

-- The COUNTth "update", spread over the ids.
function answers.update(ids, count)
  local id = answers.id(ids, count)
  return wrk.format("GET", "/update?_id=" .. id .. "&best_score=" .. (count % 100000) .. "&")
end

-- An "update" for a player picked at random from the ids, as the public's
-- games come. Each thread's Lua state seeds its own sequence.
local seeded = false
function answers.random_update(ids, count)
  if not seeded then
    math.randomseed(os.time() + tonumber(tostring({}):match("0x(%x+)") or "0", 16) % 1000003)
    seeded = true
  end
  local id = answers.id(ids, math.random(0, ids.count - 1))
  return wrk.format("GET", "/update?_id=" .. id .. "&best_score=" .. (count % 100000) .. "&")
end

-- Counts the answer as refused unless it is a 200 whose body starts with
-- EXPECTED.
function answers.check(status, body, expected)
  if status ~= 200 or string.sub(body, 1, #expected) ~= expected then
    refused = refused + 1
  end
end

-- The 50th, 99th and 99.9th percentile latencies in milliseconds, the
-- line the benchmarks' awk reads after "percentiles:".
function answers.percentiles(latency)
  return string.format("%.2f %.2f %.2f", latency:percentile(50) / 1000, latency:percentile(99) / 1000,
    latency:percentile(99.9) / 1000)
end

-- The two summary lines of store-requests.lua and paced-updates.lua.
function answers.summary(summary, latency)
  io.write(string.format("requests: %d refused: %d seconds: %.3f\n", summary.requests, answers.total("refused"),
    summary.duration / 1e6))
  io.write("percentiles: " .. answers.percentiles(latency) .. "\n")
end

return answers
