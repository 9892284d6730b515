// Replays waiting to be played, taken in a fair order: each client address
// and each player is a flow of its own, and a replay's turn comes by the
// frames that it and the earlier ones of its flows claim, not by when it
// came. An address or a player that sends a hundred long games waits for
// them while a short game from anyone else is played in its turn
// (self-clocked fair queueing: a replay's tag is the later of the clock and
// its flows' last tags, plus its frames; the clock is the tag of the replay
// taken last). The queue is bounded in all, per address and per player;
// full, it makes room for a replay by turning away the one whose turn would
// come last, when that comes after the newcomer's. Not thread-safe: its
// owner holds the lock.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace server {

template <class Item> class FairQueue {
public:
    struct Limits {
        std::size_t total = 256;
        std::size_t perAddress = 16;
        std::size_t perPlayer = 16;
    };

    explicit FairQueue(Limits limits)
        : limits_(limits)
    {
    }

    // Queues the item at the cost of `frames`, or answers false when its
    // address or player has its share waiting already, or the queue is full
    // of replays whose turn comes no later than its own would. An item
    // turned away to make room is handed back in `turnedAway`.
    [[nodiscard]] bool push(const std::string& address, const std::string& player, std::uint64_t frames, Item item,
        std::optional<Item>& turnedAway)
    {
        Flow* from = find(addresses_, address);
        Flow* of = find(players_, player);
        if ((from && from->count >= limits_.perAddress) || (of && of->count >= limits_.perPlayer))
            return false;
        std::uint64_t tag
            = std::max({ clock_, from ? from->lastTag : 0, of ? of->lastTag : 0 }) + std::max<std::uint64_t>(frames, 1);
        if (order_.size() >= limits_.total && !makeRoom(tag, turnedAway))
            return false;
        // Made after the room: a flow of the replay turned away may be gone.
        Flow& addressFlow = addresses_[address];
        Flow& playerFlow = players_[player];
        addressFlow.lastTag = playerFlow.lastTag = tag;
        order_.emplace(Key { tag, ++sequence_ }, Waiting { address, player, std::move(item) });
        ++addressFlow.count;
        ++playerFlow.count;
        return true;
    }

    // The item whose turn it is, if any waits.
    std::optional<Item> pop()
    {
        if (order_.empty())
            return std::nullopt;
        auto first = order_.begin();
        clock_ = first->first.tag;
        return take(first);
    }

    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    void clear()
    {
        order_.clear();
        addresses_.clear();
        players_.clear();
    }

private:
    struct Key {
        std::uint64_t tag;
        std::uint64_t sequence;
        bool operator<(const Key& other) const
        {
            return tag != other.tag ? tag < other.tag : sequence < other.sequence;
        }
    };
    struct Waiting {
        std::string address;
        std::string player;
        Item item;
    };
    using Order = std::map<Key, Waiting>;
    struct Flow {
        std::uint64_t lastTag = 0;
        std::size_t count = 0; // of its replays waiting
    };

    static Flow* find(std::unordered_map<std::string, Flow>& flows, const std::string& key)
    {
        auto found = flows.find(key);
        return found == flows.end() ? nullptr : &found->second;
    }

    // A flow with nothing waiting is forgotten: its last tag is at most the
    // clock, which a new replay starts from anyway.
    Item take(typename Order::iterator at)
    {
        Waiting waiting = std::move(at->second);
        order_.erase(at);
        forget(addresses_, waiting.address);
        forget(players_, waiting.player);
        return std::move(waiting.item);
    }

    static void forget(std::unordered_map<std::string, Flow>& flows, const std::string& key)
    {
        auto found = flows.find(key);
        if (--found->second.count == 0)
            flows.erase(found);
    }

    // The replay whose turn would come last makes room for one whose turn
    // comes before it.
    bool makeRoom(std::uint64_t newcomerTag, std::optional<Item>& turnedAway)
    {
        auto last = std::prev(order_.end());
        if (last->first.tag <= newcomerTag)
            return false;
        turnedAway = take(last);
        return true;
    }

    const Limits limits_;
    Order order_;
    std::unordered_map<std::string, Flow> addresses_;
    std::unordered_map<std::string, Flow> players_;
    std::uint64_t clock_ = 0;
    std::uint64_t sequence_ = 0;
};

} // namespace server
