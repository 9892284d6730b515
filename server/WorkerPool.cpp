/*
 * Starts jobs in the order given, on a fixed set of threads fed by a queue without a limit.
 * Stopping drains that queue before the threads are joined.
 */
#include "server/WorkerPool.h"

#include "server/ThreadName.h"

namespace server {

WorkerPool::WorkerPool(int threads)
{
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] {
            nameThisThread("worker");
            work();
        });
}

WorkerPool::~WorkerPool()
{
    finish();
}

void WorkerPool::run(std::function<void()> job)
{
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerPool::finish()
{
    {
        std::lock_guard guard(lock_);
        finishing_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
    // Emptied so that the destructor's call after an explicit finish() has nothing left to join.
    threads_.clear();
}

void WorkerPool::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return finishing_ || !jobs_.empty(); });
            // Tests the queue, not the flag, so jobs still queued at finish() are run before the
            // threads leave.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

} // namespace server
