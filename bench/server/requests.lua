-- wrk: the requests of one endpoint, given after "--" as its name ("noop",
-- "getid" or "update") and, for "update", the file of player ids to spread
-- the scores over. Every endpoint's answers are checked the same way, so
-- wrk spends the same on each, and a refused request never passes for a
-- fast one.
package.path = (debug.getinfo(1, "S").source:match("^@(.*)/") or ".") .. "/?.lua;" .. package.path
local answers = require("answers")
local ids = {}
local count = 0
local endpoint = "noop"
local expected = '{"ec":0'

setup = answers.setup

function init(args)
  endpoint = args[1]
  if endpoint == "update" then
    ids = answers.read_ids(args[2])
  end
  count = math.random(1, 1000000)
end

function request()
  count = count + 1
  if endpoint == "update" then
    return answers.update(ids, count)
  end
  return wrk.format("GET", "/" .. endpoint)
end

function response(status, headers, body)
  answers.check(status, body, expected)
end

function done(summary, latency, requests)
  io.write(string.format("refused: %d\n", answers.total("refused")))
  io.write(string.format("latency us: p50 %d p99 %d p99.9 %d\n", latency:percentile(50),
    latency:percentile(99), latency:percentile(99.9)))
end
