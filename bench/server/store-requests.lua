-- wrk: the requests of one store endpoint, given after "--" as its name
-- ("update", "getid", "leaderboard" or "page") and, for "update", the file
-- of player ids to spread the scores over and, with "random" after it, a
-- player at random for each (else each id in turn). Each answer is checked, so a
-- refused request never passes for a fast one; the summary adds the
-- 50th, 99th and 99.9th percentile latencies in milliseconds.
package.path = (debug.getinfo(1, "S").source:match("^@(.*)/") or ".") .. "/?.lua;" .. package.path
local answers = require("answers")
local ids = {}
local count = 0
local endpoint = "update"
local random = false
local expected = '{"ec":0'

setup = answers.setup

function init(args)
  endpoint = args[1]
  if endpoint == "update" then
    ids = answers.read_ids(args[2])
    random = args[3] == "random"
  elseif endpoint == "leaderboard" then
    expected = '{"players":'
  elseif endpoint == "page" then
    expected = '<!DOCTYPE html>'
  end
  count = math.random(1, 1000000)
end

function request()
  count = count + 1
  if endpoint == "update" and random then
    return answers.random_update(ids, count)
  elseif endpoint == "update" then
    return answers.update(ids, count)
  elseif endpoint == "page" then
    return wrk.format("GET", "/")
  end
  return wrk.format("GET", "/" .. endpoint)
end

function response(status, headers, body)
  answers.check(status, body, expected)
end

function done(summary, latency, requests)
  answers.summary(summary, latency)
end
