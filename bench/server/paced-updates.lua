-- wrk: "update" requests at a pace rather than as fast as answers come. Each
-- connection waits a fixed time after each answer before it sends the next,
-- so C connections waiting D ms offer about C / (D + latency) requests a
-- second; wrk's latencies still run from each request to its answer. Given
-- after "--": the file of player ids, then D in milliseconds. Each answer is
-- checked as in store-requests.lua, and the summary has the same two lines.
package.path = (debug.getinfo(1, "S").source:match("^@(.*)/") or ".") .. "/?.lua;" .. package.path
local answers = require("answers")
local ids = {}
local count = 0
local pause = 0

setup = answers.setup

function init(args)
  ids = answers.read_ids(args[1])
  pause = tonumber(args[2])
  count = math.random(1, 1000000)
end

function delay()
  return pause
end

function request()
  count = count + 1
  return answers.update(ids, count)
end

function response(status, headers, body)
  answers.check(status, body, '{"ec":0')
end

function done(summary, latency, requests)
  answers.summary(summary, latency)
end
