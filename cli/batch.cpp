// The pipeline: the producer, the workers and the thread that hands finished replays to the
// ordered stage in the given order, meeting under one lock. The producer keeps a few replays a
// worker waiting to be taken, and a window of them not yet reported; while the replay at the
// head is not done, those after it wait for their turn as long as the memory budget lets them,
// each replay found reserving its own bookkeeping until it is reported, so a slow replay does
// not idle the workers. When the ordered stage itself is the slower, the window bounds them.
#include "batch.h"

#include "convert_job.h"
#include "deck_claims.h"
#include "long_path.h"
#include "memory_budget.h"
#include "name_quoting.h"
#include "open_file_limit.h"
#include "ordered_stage.h"
#include "path_count.h"
#include "path_source.h"
#include "replay_file.h"
#include "replay_job.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

static const int EXIT_NO_WORKER = 1;
static const int EXIT_OUT_OF_MEMORY = 1;
static const int EXIT_NOT_A_FOLDER = 1;

enum : unsigned {
    WORKER_TAKE_MAX = 8,
    HAND_OVER_SIZE = 16, // jobs the producer makes before it hands them over
    OTHER_THREADS = 3,   // beside the workers: the main thread, the producer, the signals' thread
    QUEUE_PER_JOB = 64,  // jobs waiting for a worker, enough that none idles for want of one
    // Jobs not yet reported, beyond which only a job not done at the head lets more in.
    WINDOW_PER_JOB = 64,
    // A staged deck file holds its folder and itself open; the workers and the ordered stage
    // may each have about a quarter of the open files the process may have, beside a spare
    // for the replays, the walk and the standard streams.
    STAGED_FILES_MAX = 4096,
    STAGED_FILES_MIN = 16,
    OPEN_FILES_SPARE = 128,
    OPEN_FILES_PER_JOB = 4,
};

// How long the ordered stage gathers replays before it places their deck files together (it
// places them sooner when it has gathered placeFiles_ deck files, or the run is done).
static const std::chrono::milliseconds PLACE_AFTER(100);

// The work a worker takes from the queue at once, and that one awake may have waiting before
// another is woken.
static const uint64_t SHARE_NANOSECONDS = 1000000;

static mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

class Batch {
  public:
    Batch(const Options& options, unsigned jobs, RunStop* stop);
    int Run();

  private:
    bool StartThreads(std::thread* producer, std::vector<std::thread>* workers);
    void OutOfMemory();
    void Produce();
    void ProduceAll();
    void HandOver(std::vector<std::unique_ptr<ReplayJob>>* made);
    void Work();
    void Publish(ReplayJob* const* jobs, size_t count);
    uint64_t JobNanoseconds() const;
    void NoteJobTime(std::chrono::steady_clock::duration taken);
    void WakeAll();
    bool MayHandOver() const;
    void ReportTaken();
    bool ProgressTotal(uint64_t* total) const;

    const Options& options_;
    unsigned jobs_;
    RunStop* stop_;
    ConvertSettings settings_;
    MemoryBudget budget_;
    DeckClaims claims_;
    PathCount count_;
    TempFiles files_;
    size_t placeFiles_; // the most deck files the ordered stage gathers before it places them
    OrderedStage stage_;
    std::vector<ReplayJob*> taken_; // by the ordered stage, to be placed and reported
    uint64_t awaited_ = 0;          // the job the ordered stage waits for
    uint64_t claimBytes_ = 0;       // what the claims take, kept in the budget

    std::mutex lock_;
    std::condition_variable workReady_;
    std::condition_variable resultReady_;
    std::condition_variable queueFree_;
    std::deque<ReplayJob*> queue_;
    std::deque<ReplayJob*> inOrder_; // those not yet taken by the ordered stage, from emitted_
    uint64_t produced_ = 0;
    uint64_t emitted_ = 0;
    bool sourceDone_ = false;
    // Who sleeps, so that a wake-up goes only where it is awaited.
    bool producerWaiting_ = false;
    bool emitterWaiting_ = false;
    unsigned idleWorkers_ = 0;
    unsigned wakingWorkers_ = 0; // of the idle workers, those woken that have not run yet
    std::atomic<uint64_t> jobNanoseconds_{SHARE_NANOSECONDS};
    std::atomic<bool> readingTerminal_{false}; // paths are being typed for "-"
    std::atomic_flag outOfMemory_ = ATOMIC_FLAG_INIT;
};

// How many deck files the workers may have staged, and the ordered stage gather, at once.
static size_t StagedFilesRoom(unsigned jobs) {
    size_t spare = OPEN_FILES_SPARE + size_t(OPEN_FILES_PER_JOB) * jobs;
    size_t limit = RaiseOpenFileLimit(4 * STAGED_FILES_MAX + spare);
    size_t room = limit > spare ? (limit - spare) / 4 : 0;
    return std::min<size_t>(STAGED_FILES_MAX, std::max<size_t>(STAGED_FILES_MIN, room));
}

// A limit of 4 GiB or more holds every body a header can declare.
static uint32_t BodyLimit(uint64_t maxBodySize) {
    return maxBodySize < NO_BODY_LIMIT ? uint32_t(maxBodySize) : NO_BODY_LIMIT;
}

static ConvertSettings SettingsOf(const Options& options) {
    ConvertSettings settings;
    settings.keepExisting = options.noClobber;
    settings.dryRun = options.dryRun;
    settings.keepCodes = options.json;
    settings.umask = CurrentUmask();
    settings.maxBodySize = BodyLimit(options.maxBodySize);
    settings.followLinks = options.followLinks;
    settings.maxDeckSize = options.maxDeckSize;
    return settings;
}

Batch::Batch(const Options& options, unsigned jobs, RunStop* stop)
    : options_(options), jobs_(jobs), stop_(stop), settings_(SettingsOf(options)),
      budget_(options.memory ? options.memory : DefaultMemoryBudget(jobs + OTHER_THREADS), stop),
      placeFiles_(StagedFilesRoom(jobs)), stage_(options, settings_, &claims_, &files_, stop) {}

void Batch::WakeAll() {
    std::lock_guard<std::mutex> hold(lock_);
    workReady_.notify_all();
    resultReady_.notify_all();
    queueFree_.notify_all();
    budget_.Interrupt();
}

// The run cannot go on without memory for its own bookkeeping: it stops, said once.
void Batch::OutOfMemory() {
    if (!outOfMemory_.test_and_set()) {
        fprintf(stderr, "pelmora: out of memory; stopping\n");
    }
    stop_->Request(EXIT_OUT_OF_MEMORY);
}

void Batch::Produce() {
    try {
        ProduceAll();
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
    std::lock_guard<std::mutex> hold(lock_);
    sourceDone_ = true;
    workReady_.notify_all();
    resultReady_.notify_all();
}

// Whether the producer may hand another job over, under the lock.
bool Batch::MayHandOver() const {
    if (queue_.size() >= size_t(QUEUE_PER_JOB) * jobs_) {
        return false;
    }
    bool headWaited = !inOrder_.empty() && !inOrder_.front()->finished;
    return produced_ - emitted_ < uint64_t(WINDOW_PER_JOB) * jobs_ || headWaited;
}

// Hands the jobs made so far to the workers, in order; under one hold of the lock, so that
// cheap replays do not make the producer fight the workers for it.
void Batch::HandOver(std::vector<std::unique_ptr<ReplayJob>>* made) {
    if (made->empty()) {
        return;
    }
    std::unique_lock<std::mutex> hold(lock_);
    for (std::unique_ptr<ReplayJob>& job : *made) {
        producerWaiting_ = true;
        queueFree_.wait(hold, [this] { return MayHandOver() || stop_->Requested(); });
        producerWaiting_ = false;
        // The workers may be gone: a job handed over now would never be done.
        if (stop_->Requested()) {
            break;
        }
        job->number = produced_;
        inOrder_.push_back(job.get());
        queue_.push_back(job.release());
        produced_++;
        // Another worker is woken only when the queue holds more work than those awake take
        // at once: cheap replays are done by one while the others sleep, rather than handed
        // round; costly ones wake every worker.
        unsigned asleep = idleWorkers_ - wakingWorkers_;
        if (asleep && queue_.size() * JobNanoseconds() > (jobs_ - asleep) * SHARE_NANOSECONDS) {
            wakingWorkers_++;
            workReady_.notify_one();
        }
    }
    made->clear();
}

void Batch::ProduceAll() {
    std::vector<std::unique_ptr<ReplayJob>> made;
    PathSource source(
        options_.paths, options_.nulSeparated, options_.followLinks, stop_->WakeFd(),
        [this, &made] { HandOver(&made); }, &readingTerminal_);
    SourcePath next;
    while (!stop_->Requested() && source.Next(&next)) {
        std::unique_ptr<ReplayJob> job(new ReplayJob);
        job->deckBase =
            options_.outputDir.empty() ? next.path : JoinPath(options_.outputDir, next.relative);
        job->claimKey = claims_.KeyOf(job->deckBase);
        job->firstClaim = claims_.Reserve(job->claimKey);
        job->path = std::move(next.path);
        job->inFolder = next.inFolder;
        job->pathError = next.error;
        job->link = next.link;
        job->leavesOutput = !options_.outputDir.empty() && next.leavesOutput;
        job->memoryFound = sizeof(ReplayJob) + sizeof(ReplayJob*) * 2 + job->path.capacity() +
                           job->deckBase.capacity() + job->claimKey.capacity();
        if (!budget_.TryReserveFound(job->memoryFound)) {
            // Those made so far go first, or the wait could be for them.
            HandOver(&made);
            if (!budget_.ReserveFound(job->memoryFound)) {
                claims_.Drop(job->claimKey);
                break;
            }
        }
        made.push_back(std::move(job));
        if (made.size() == HAND_OVER_SIZE) {
            HandOver(&made);
        }
    }
    HandOver(&made);
}

void Batch::Work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        idleWorkers_++;
        workReady_.wait(hold,
                        [this] { return !queue_.empty() || sourceDone_ || stop_->Requested(); });
        idleWorkers_--;
        wakingWorkers_ -= wakingWorkers_ > 0;
        if (queue_.empty()) {
            if (sourceDone_ || stop_->Requested()) {
                return;
            }
            continue;
        }
        // A share of the queue at a time, about SHARE_NANOSECONDS of work, so that cheap replays
        // do not make the workers fight over the lock and costly ones go one to a worker.
        size_t share = std::min<size_t>(
            queue_.size(),
            std::max<uint64_t>(
                1, std::min<uint64_t>(WORKER_TAKE_MAX, SHARE_NANOSECONDS / JobNanoseconds())));
        ReplayJob* taken[WORKER_TAKE_MAX];
        for (size_t i = 0; i < share; i++) {
            taken[i] = queue_.front();
            queue_.pop_front();
        }
        // The producer is woken once the queue is half empty, not for every share taken.
        if (producerWaiting_ && queue_.size() < size_t(QUEUE_PER_JOB) * jobs_ / 2) {
            queueFree_.notify_one();
        }
        bool stopped = stop_->Requested();
        hold.unlock();
        size_t done = 0, published = 0;
        // What the jobs done hold is theirs until they are reported: they are handed on before
        // the next one waits for the memory budget, or that wait could be for them.
        auto beforeWait = [&] {
            hold.lock();
            Publish(taken + published, done - published);
            hold.unlock();
            published = done;
        };
        for (; done < share; done++) {
            if (stopped || stop_->Requested()) {
                taken[done]->abandoned = true;
                continue;
            }
            auto start = std::chrono::steady_clock::now();
            try {
                ConvertJob(taken[done], settings_, &files_, &budget_, beforeWait);
            } catch (const std::bad_alloc&) {
                taken[done]->outcome = REPLAY_TOO_LARGE;
                taken[done]->tooLarge =
                    taken[done]->fileRead ? TOO_LARGE_NO_BODY_MEMORY : TOO_LARGE_NO_FILE_MEMORY;
            }
            NoteJobTime(std::chrono::steady_clock::now() - start);
        }
        hold.lock();
        Publish(taken + published, share - published);
    }
}

// What a job has taken of late, from one of SHARE_NANOSECONDS at the start.
uint64_t Batch::JobNanoseconds() const {
    return std::max<uint64_t>(1, jobNanoseconds_.load(std::memory_order_relaxed));
}

// A running mean, an eighth of the way to each new time; the workers may race on it, and the
// loser's time is lost, which does no harm.
void Batch::NoteJobTime(std::chrono::steady_clock::duration taken) {
    uint64_t now = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(taken).count());
    uint64_t mean = jobNanoseconds_.load(std::memory_order_relaxed);
    jobNanoseconds_.store(mean - mean / 8 + now / 8, std::memory_order_relaxed);
}

// Marks `count` jobs finished, under the lock.
void Batch::Publish(ReplayJob* const* jobs, size_t count) {
    for (size_t i = 0; i < count; i++) {
        jobs[i]->finished = true;
        // The ordered stage waits only for the next job in the given order.
        if (emitterWaiting_ && !inOrder_.empty() && inOrder_.front() == jobs[i]) {
            resultReady_.notify_one();
        }
    }
}

// Starts the producer and the workers; a worker that cannot be started leaves the run to those
// that could, and is told once. False when not one could be started: the run is stopped.
bool Batch::StartThreads(std::thread* producer, std::vector<std::thread>* workers) {
    int error = 0;
    try {
        *producer = std::thread(&Batch::Produce, this);
        for (unsigned worker = 0; worker < jobs_; worker++) {
            workers->emplace_back(&Batch::Work, this);
        }
    } catch (const std::system_error& failure) {
        error = failure.code().value();
    }
    if (!error) {
        return true;
    }
    if (workers->empty()) {
        fprintf(stderr, "pelmora: no worker could be started: %s\n", strerror(error));
        stop_->Request(EXIT_NO_WORKER);
        return false;
    }
    fprintf(stderr, "pelmora: only %zu of %u workers could be started (%s); going on with them\n",
            workers->size(), jobs_, strerror(error));
    std::lock_guard<std::mutex> hold(lock_);
    jobs_ = unsigned(workers->size());
    return true;
}

// Places the deck files of the jobs taken, then reports and frees them. Once a stop is asked
// for, the jobs not placed yet are in flight no more: they are dropped, not reported.
void Batch::ReportTaken() {
    uint64_t held = 0, found = 0;
    bool stopped = stop_->Requested();
    try {
        if (stopped) {
            stage_.Drop();
        } else {
            stage_.Place();
        }
    } catch (const std::bad_alloc&) {
        OutOfMemory();
        stage_.Drop();
    }
    for (ReplayJob* job : taken_) {
        job->abandoned = job->abandoned || stopped;
        try {
            stage_.Report(job);
        } catch (const std::bad_alloc&) {
            OutOfMemory();
        }
        held += job->memoryHeld;
        found += job->memoryFound;
        delete job;
    }
    taken_.clear();
    // The claims stay for the run, and count against its budget.
    uint64_t claimBytes = claims_.Bytes();
    if (claimBytes > claimBytes_) {
        budget_.KeepForTheRun(claimBytes - claimBytes_);
        claimBytes_ = claimBytes;
    }
    budget_.Release(held, found, awaited_);
}

// An output folder that is something else would fail every deck file for one cause: it is
// said once, before the run.
static bool OutputIsNoFolder(const std::string& outputDir) {
    struct stat status;
    if (outputDir.empty() || StatPath(outputDir, &status) != 0 || S_ISDIR(status.st_mode)) {
        return false;
    }
    fprintf(stderr, "pelmora: %s: cannot be the output folder: %s\n", QuotedName(outputDir).c_str(),
            strerror(ENOTDIR));
    return true;
}

// Every replay of the run is known once the source is done, or counted ahead; the count may
// be short of a folder that has grown since. Under the lock.
bool Batch::ProgressTotal(uint64_t* total) const {
    bool known = count_.Counted(total) || sourceDone_;
    *total = sourceDone_ ? produced_ : std::max(*total, produced_);
    return known;
}

int Batch::Run() {
    auto start = std::chrono::steady_clock::now();
    if (OutputIsNoFolder(options_.outputDir)) {
        return EXIT_NOT_A_FOLDER;
    }
    files_.workerRoom = placeFiles_;
    if (int error = stop_->Start(&files_, [this] { WakeAll(); })) {
        fprintf(stderr, "pelmora: no worker could be started: %s\n", strerror(error));
        return EXIT_NO_WORKER;
    }
    std::thread producer;
    std::vector<std::thread> workers;
    if (!StartThreads(&producer, &workers)) {
        if (producer.joinable()) {
            producer.join();
        }
        stop_->Finish();
        return EXIT_NO_WORKER;
    }

    if (stage_.ProgressShown()) {
        count_.Start(options_.paths, options_.followLinks);
    }
    std::vector<ReplayJob*> ready;
    auto takenSince = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        ReplayJob* next = inOrder_.empty() ? nullptr : inOrder_.front();
        if (next && next->finished) {
            // Every finished job in order, taken under one hold of the lock.
            ready.clear();
            while (next && next->finished) {
                ready.push_back(next);
                inOrder_.pop_front();
                emitted_++;
                next = inOrder_.empty() ? nullptr : inOrder_.front();
            }
            if (producerWaiting_) {
                queueFree_.notify_one();
            }
            awaited_ = emitted_;
            uint64_t total = 0;
            bool totalKnown = ProgressTotal(&total);
            hold.unlock();
            if (taken_.empty()) {
                takenSince = std::chrono::steady_clock::now();
            }
            for (ReplayJob* job : ready) {
                try {
                    stage_.Take(job);
                } catch (const std::bad_alloc&) {
                    OutOfMemory();
                }
                taken_.push_back(job);
            }
            if (stage_.Waiting() >= placeFiles_ ||
                std::chrono::steady_clock::now() - takenSince >= PLACE_AFTER) {
                ReportTaken();
            }
            // A run whose results are always ready, placing on a slow disk say, still shows
            // how far it is.
            stage_.ShowProgress(total, totalKnown, readingTerminal_.load());
            hold.lock();
            continue;
        }
        bool allDone = sourceDone_ && emitted_ == produced_;
        // The deck files are placed a batch at a time, when the ordered stage has nothing else
        // to do; replays with none to place are reported at once.
        if (!taken_.empty() && (allDone || stop_->Requested() || stage_.Waiting() == 0 ||
                                std::chrono::steady_clock::now() - takenSince >= PLACE_AFTER)) {
            hold.unlock();
            ReportTaken();
            hold.lock();
            continue;
        }
        if (allDone) {
            break;
        }
        uint64_t total = 0;
        bool totalKnown = ProgressTotal(&total);
        hold.unlock();
        stage_.Idle(total, totalKnown, readingTerminal_.load());
        hold.lock();
        if ((inOrder_.empty() ? nullptr : inOrder_.front()) != next) {
            continue;
        }
        if (next ? next->finished : sourceDone_ && emitted_ == produced_) {
            continue;
        }
        emitterWaiting_ = true;
        if (!taken_.empty()) {
            resultReady_.wait_until(hold, takenSince + PLACE_AFTER);
        } else if (stage_.ProgressShown()) {
            resultReady_.wait_for(hold, std::chrono::milliseconds(100));
        } else {
            resultReady_.wait(hold);
        }
        emitterWaiting_ = false;
    }
    hold.unlock();
    count_.Stop();
    producer.join();
    for (std::thread& worker : workers) {
        worker.join();
    }
    stop_->Finish();
    return stage_.Finish(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

int RunBatch(const Options& options, unsigned jobs, RunStop* stop) {
    // Under a small address space limit, fewer workers, so that their stacks leave room for the
    // replays; said when the number was asked for.
    unsigned fitting = WorkersThatFit(jobs, OTHER_THREADS);
    if (fitting < jobs && options.jobs) {
        fprintf(stderr,
                "pelmora: %u %s rather than %u: the memory this process may use holds no "
                "more of their stacks\n",
                fitting, fitting == 1 ? "worker" : "workers", jobs);
    }
    Batch batch(options, fitting, stop);
    return batch.Run();
}
