// The write queue both stores share: writes wait in lanes, each lane's
// writer takes everything waiting in it as one batch, and every write is
// answered once, by its `finished`, when the store's commit of it is on
// disk or has failed. The store gives only its statements and its flush;
// the queue holds who waits, the batching and the answers.
#pragma once

#include "server/PendingWrite.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace server {

class WriteQueue {
public:
    explicit WriteQueue(int lanes);
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    // Queues the write on the lane (-1: the next in turn of the first
    // `turns` lanes); once the queue has stopped, answers it Failed at once.
    void submit(PendingWrite write, int lane, int turns = 1);
    // Queues the write and waits for its answer: its outcome, number and
    // whether its replay was another's are filled in.
    StoreOutcome submitAndWait(PendingWrite& write, int lane);
    // The lane's writer: waits for writes and moves them all into `batch`;
    // false once the queue has stopped and nothing is left in the lane.
    bool take(int lane, std::vector<PendingWrite>& batch);
    // Adds to `batch` what waits in the lane now, first waiting until
    // something waits, the queue stops, or `ready` holds (asked under the
    // queue's lock; whoever makes it hold calls wake()).
    void takeMore(int lane, std::vector<PendingWrite>& batch, const std::function<bool()>& ready);
    // Wakes the lane's writer in takeMore() to ask its `ready` again.
    void wake(int lane);
    // Takes no more writes; the writers commit what is left, then take() is false.
    void stop();

    // Tells each write its outcome, once.
    static void answer(std::vector<PendingWrite>& writes);
    // Tells each write it failed, once.
    static void fail(std::vector<PendingWrite>& writes);

private:
    struct Lane {
        std::vector<PendingWrite> waiting; // the next batch
        std::condition_variable wake; // its writer: writes are waiting, or stop
    };

    std::mutex lock_;
    std::vector<Lane> lanes_; // never resized
    unsigned nextLane_ = 0; // for writes of no lane of their own (new players)
    bool stopping_ = false;
};

} // namespace server
