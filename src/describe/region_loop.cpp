// describeEachRegion: a region's record is written as soon as it is done and its memory released
// with it, so memory does not grow with the number of regions; the writer marks the end of each
// whole record. Regions described apart are made in memory on several threads, a few at a time,
// and written by the calling thread in their order.
#include "describe/region_loop.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "contour/thread_team.hpp"
#include "describe/binary_io.hpp"
#include "describe/descriptor_format.hpp"
#include "describe/descriptor_pool.hpp"
#include "io/address_space.hpp"

namespace salient {
namespace {

// Runs as a region is left while an exception passes (memory that runs out): the region's memory
// goes first, so that the close has room, then the descriptor file is closed with its whole
// records, and `inHand` gets the region's pointCount.
class RegionLeftUnfinished {
public:
    RegionLeftUnfinished(RegionRecord& region, DescriptorFileWriter& out, RegionInHand& inHand)
        : region_(region), out_(out), inHand_(inHand), exceptions_(std::uncaught_exceptions()) {}
    ~RegionLeftUnfinished() {
        if (std::uncaught_exceptions() <= exceptions_) return;
        inHand_.pointCount = region_.pointCount > 0 ? region_.pointCount : 0;
        Contour().swap(region_.contour);
        // The run ends for what passes already; a close that cannot even word its own failure
        // changes nothing of that, and must not end the process from here.
        try {
            (void)out_.closeKeepingRecords();
        } catch (...) {
        }
    }
    RegionLeftUnfinished(const RegionLeftUnfinished&) = delete;
    RegionLeftUnfinished& operator=(const RegionLeftUnfinished&) = delete;

private:
    RegionRecord& region_;
    DescriptorFileWriter& out_;
    RegionInHand& inHand_;
    int exceptions_;
};

// Today's loop: each region read, described and written in turn.
Status describeInTurn(DescriptionFiles& files, RegionDescriber& describer,
                      const ProgressReport& report, RegionInHand& inHand) {
    inHand = RegionInHand{};
    BinaryReader& regions = files.regions;
    DescriptorFileWriter& out = files.descriptors;
    // The file's bytes left unread, for the progress: 0 where the size is unknown.
    const auto unread = [&regions] { return regions.remaining().value_or(0); };
    DescriptionProgress progress{.numRegions = files.numRegions,
                                 .recordBytes = regions.remaining()};
    const std::uint64_t unreadAtStart = unread();
    if (report) report(progress);
    const PointsWritten ignored = [](std::int32_t) {};

    // A failed write ends the loop: nothing more reaches the file, and the run reports the write
    // rather than whatever a later region holds.
    for (std::int32_t i = 0; i < files.numRegions && out.ok(); ++i) {
        RegionRecord region;
        inHand = RegionInHand{.regionIndex = i};
        {
            const RegionLeftUnfinished leftUnfinished(region, out, inHand);
            const std::uint64_t bytesBefore = unreadAtStart - unread();
            Status fault = readRegionInto(regions, i, files.numRegions, region);
            if (fault.ok()) fault = describer.checkRegion(region, i, files.numRegions);
            if (!fault.ok()) {
                // What was written so far stays in the file.
                (void)out.closeKeepingRecords();
                inHand = RegionInHand{};
                return fault;
            }
            // The region's bytes are counted in proportion to its points written: a large region
            // is read at once but described for far longer.
            struct RegionUnderWay {
                const ProgressReport& report;
                DescriptionProgress& progress;
                std::int64_t pointsBefore;
                std::uint64_t bytesBefore;
                std::uint64_t bytesAfter;
                std::int32_t pointCount;
            } under{report,
                    progress,
                    progress.pointsDone,
                    bytesBefore,
                    unreadAtStart - unread(),
                    region.pointCount};
            // One reference: the function holds it without an allocation.
            const PointsWritten written = [&under](std::int32_t points) {
                under.progress.pointsDone = under.pointsBefore + points;
                const double share = static_cast<double>(points) / under.pointCount;
                under.progress.bytesDone =
                    under.bytesBefore +
                    static_cast<std::uint64_t>(
                        static_cast<double>(under.bytesAfter - under.bytesBefore) * share);
                under.report(under.progress);
            };

            DescriptorRecordFill record = out.beginRecord(region.label, region.pointCount);
            if (region.pointCount > 0) {
                describer.fillRecord(region.contour, record, report ? written : ignored);
            }
            out.endRecord();

            progress.regionsDone = i + 1;
            progress.pointsDone =
                under.pointsBefore + (region.pointCount > 0 ? region.pointCount : 0);
            progress.bytesDone = under.bytesAfter;
            if (report) report(progress);
        }
    }
    inHand = RegionInHand{};
    return out.closeKeepingRecords();
}

// ---- Regions described apart ------------------------------------------------------------------

constexpr auto kRow = static_cast<std::size_t>(kNumBins);

// A chunk of a region's points: a few hundred microseconds of turning angles on one core, so that
// handing one over costs little next to computing it, but no fewer than a region needs to give
// every thread several (down to about 60 microseconds), as the pool cuts its blocks.
constexpr std::int64_t kAnglesPerChunk = 1 << 18;
constexpr std::int64_t kMinAnglesPerChunk = 1 << 15;
constexpr std::int32_t kMaxChunkPoints = 1024;

// The regions in flight, read and not yet written: at most a few claims a thread (a claim is one
// region, or a run of up to kMostRun small ones that a thread takes at once), and this many bytes
// (their points, values, key indices and tables) a thread up to kMostBytesInFlight.
constexpr std::int32_t kMostRun = 64;
constexpr std::int32_t kRegionsInFlightPerThread = 4 * kMostRun;
constexpr std::uint64_t kBytesInFlightPerThread = std::uint64_t{8} << 20;
constexpr std::uint64_t kMostBytesInFlight = std::uint64_t{64} << 20;

// What a worker takes of the address space: its stack (the system's default of 8 MiB) and the C
// library's 64 MiB arena that its first allocation maps.
constexpr std::uint64_t kWorkerBytes = std::uint64_t{72} << 20;

// Workers started before the regions' sizes say how many keep up with the calling thread, and the
// turning angles a point worth a worker of its own: one worker describes about this many angles a
// point, with a small region's tables and key indices, in the time the calling thread reads,
// checks and writes the point's record. Measured on the segmentation of small regions (35 angles a
// point): five workers keep up there, and more only take turns, waking and sleeping, which made 15
// threads 30% slower than 6.
constexpr std::int32_t kFirstWorkers = 3;
constexpr std::int64_t kAnglesPerPointAWorker = 8;

// The memory a region of `points` points holds while in flight, in bytes: its points, its values,
// at most a key index a point, and its tables (two coordinates a point and its window, and a
// weight per offset).
std::uint64_t bytesInFlight(std::int64_t points, std::int32_t valuesPerPoint) {
    const auto n = static_cast<std::uint64_t>(points > 0 ? points : 0);
    return 64 + n * (kPointBytes + kDoubleBytes * static_cast<std::uint64_t>(valuesPerPoint) +
                     kInt32Bytes + 5 * kDoubleBytes);
}

// One region read and not yet written. Its task counts are kept under the loop's mutex.
struct RegionApart {
    RegionRecord region;
    std::int32_t index = 0;
    std::uint64_t bytesBefore = 0;  // of the region file, read before this region
    std::uint64_t bytesAfter = 0;   // and with it
    std::uint64_t held = 0;         // its share of the bytes in flight
    std::int64_t angles = 0;        // its points by the offsets of each
    std::int32_t chunkPoints = 0;
    std::int32_t chunks = 0;
    // 0 for a region of no points; 1 when one thread describes it whole; else its key indices
    // (task 0) and its chunks (tasks 1 on), each a task of its own.
    std::int32_t tasks = 0;
    std::int32_t claimed = 0;
    std::int32_t finished = 0;
    bool failed = false;  // memory ran out for one of its tasks
    // A region of chunks: whether its key indices are made, and which chunks are done; its values
    // reach the file chunk by chunk as they are done once its keys are made (which is what may
    // fail), so that the writing goes on while its last chunks are made.
    bool keysMade = false;
    std::vector<char> chunkDone;
    std::int32_t chunksWritten = 0;              // the calling thread's alone
    bool begun = false;                          // its head is written; the calling thread's alone
    std::optional<BeamDescriptorTables> tables;  // made when it is admitted, for chunks
    unsigned char head[2 * kInt32Bytes] = {};
    // Its values, encoded, then room for keyCount and a key index a point at most: valuesRoom
    // bytes, which may be more than it needs when the room is another region's, reused.
    std::unique_ptr<unsigned char[]> values;
    std::size_t valuesRoom = 0;
    std::size_t valueBytes = 0;
    std::size_t keyBytes = 0;  // of keyCount and the key indices, once they are made

    [[nodiscard]] bool done() const noexcept { return finished == tasks; }
    // Lets go of whatever was made for it; the points stay.
    void release() noexcept {
        tables.reset();
        values.reset();
        valuesRoom = 0;
    }
    // Made ready for another region, as a new one is, keeping the room of its points and values.
    void reuse() noexcept {
        region.label = 0;
        region.pointCount = 0;
        region.contour.clear();
        index = 0;
        bytesBefore = bytesAfter = held = 0;
        angles = 0;
        chunkPoints = chunks = tasks = claimed = finished = chunksWritten = 0;
        failed = keysMade = begun = false;
        chunkDone.clear();
        tables.reset();
        valueBytes = keyBytes = 0;
    }
};

// A region written keeps its memory for a later one while it is this small, up to this much in
// all: the calling thread then allocates and frees nothing for most small regions.
constexpr std::uint64_t kMostSpareHeld = std::uint64_t{64} << 10;
constexpr std::uint64_t kMostSpareBytes = std::uint64_t{4} << 20;

// The loop over a describer's form apart: the calling thread reads each region, writes each
// record in order and, while it would otherwise wait, takes tasks itself; workers take the tasks
// of the regions in flight, the oldest first, look for new ones a moment and then sleep.
class RegionsApart {
public:
    RegionsApart(DescriptionFiles& files, RegionDescriber& describer, const ProgressReport& report,
                 RegionInHand& inHand)
        : files_(files),
          out_(files.descriptors),
          describer_(describer),
          report_(report),
          inHand_(inHand),
          threads_(std::clamp(describer.threadsApart(), std::int32_t{1}, kMaxTeamThreads)),
          kernel_(describer.kernelApart()),
          valuesPerPoint_(valuesPerPoint(files.descriptors.layout())),
          mostRegions_(kRegionsInFlightPerThread * threads_),
          mostBytes_(std::min(kMostBytesInFlight,
                              kBytesInFlightPerThread * static_cast<std::uint64_t>(threads_))),
          scratch_(static_cast<std::size_t>(kMaxChunkPoints) * kRow) {}

    ~RegionsApart() { stopWorkers(); }
    RegionsApart(const RegionsApart&) = delete;
    RegionsApart& operator=(const RegionsApart&) = delete;

    // The loop, with what describeEachRegion does on a failed allocation of its own: the records
    // done before the first one not written go to the file, which is closed, `inHand` names that
    // region, and the std::bad_alloc passes on.
    Status run();

private:
    enum class Read { kRegion, kFault, kShortage };

    Status loop();
    // After a failed allocation of the calling thread's own (a region's record, the queues).
    void endShort() noexcept;
    // Frees every region held and closes the descriptor file with the records written so far; a
    // close that fails, even to word its failure, is left to the caller's shortage.
    void dropHeldAndClose() noexcept;

    // A claim: one task of a region of several, or the whole of a run of small regions in a row.
    struct Claim {
        std::array<RegionApart*, kMostRun> regions{};
        std::int32_t count = 0;
        std::int32_t task = 0;
    };

    // Reads region `next_` onto read_ (kRegion), or the fault that ends the reading.
    Read readNext(Status& fault);
    // Makes a region read ready for the workers: its record's head, and for a region of several
    // chunks its tables and the room for its values.
    void prepare(RegionApart& apart);
    // A region that goes through fillRecord once every earlier record is written.
    [[nodiscard]] bool isWide(const RegionApart& apart) const noexcept {
        return serial_ || apart.held > mostBytes_ / 2;
    }
    // Whether the oldest region read fits in flight now. Under the mutex.
    [[nodiscard]] bool fits(const RegionApart& apart) const noexcept {
        return inFlight_.empty() || (static_cast<std::int32_t>(inFlight_.size()) < mostRegions_ &&
                                     bytesHeld_ + apart.held <= mostBytes_);
    }
    // Writes the record of a region whose every task is done (the rest of it, when begun).
    void writeApart(RegionApart& apart);
    // Writes the values of the chunks of `apart` before `upTo`, not yet written, after its head
    // when it is not yet begun. Precondition: its keys are made and those chunks are done.
    void writeChunks(RegionApart& apart, std::int32_t upTo);
    // Describes and writes `apart` through fillRecord, as the loop in turn does.
    void writeInTurn(RegionApart& apart);
    void reportWritten(const RegionApart& apart);
    // Keeps a region written for reuse by readNext, or lets it go.
    void recycle(std::unique_ptr<RegionApart> apart) noexcept;

    // The oldest tasks not yet claimed: one of a region of several, or up to about
    // kMinAnglesPerChunk angles of small regions in a row, so that a small region costs no lock of
    // its own; false when there is none. Under the mutex.
    bool claim(Claim& claimed) noexcept;
    // Runs what was claimed with `lock` (on the mutex) released, then counts it finished with
    // `lock` taken again, and keeps it: the next claim needs it.
    void runClaim(const Claim& claimed, std::vector<double>& scratch,
                  std::unique_lock<std::mutex>& lock) noexcept;
    void describeWhole(RegionApart& apart, std::vector<double>& scratch) const;
    void describeChunk(RegionApart& apart, std::int32_t chunk, std::vector<double>& scratch) const;
    void describeKeys(RegionApart& apart) const;

    // Wakes a sleeping worker for each of `tasks` new claims, and starts workers for the rest, up
    // to threads_ - 1 and the address space left. Under the mutex.
    void offerWork(std::int32_t tasks);
    // The workers that keep up with what the calling thread reads and writes, from the angles a
    // point of the regions read so far: the turning angles are the workers' time, the points
    // (their records' bytes) the calling thread's. Within mostWorkers_.
    [[nodiscard]] std::int32_t workersWorthStarting() const noexcept;
    // After a worker's claim, with claims left and no worker looking: one sleeping worker woken.
    // Under the mutex.
    void wakeNext() noexcept;
    void work() noexcept;
    void stopWorkers() noexcept;

    DescriptionFiles& files_;
    DescriptorFileWriter& out_;
    RegionDescriber& describer_;
    const ProgressReport& report_;
    RegionInHand& inHand_;
    const std::int32_t threads_;
    const DescriptorKernel kernel_;
    const std::int32_t valuesPerPoint_;
    const std::int32_t mostRegions_;
    const std::uint64_t mostBytes_;
    std::vector<double> scratch_;  // the calling thread's rows

    DescriptionProgress progress_;
    std::uint64_t unreadAtStart_ = 0;
    std::int32_t next_ = 0;  // the next region to read
    // Read, and not yet in flight; taken by the calling thread alone.
    std::deque<std::unique_ptr<RegionApart>> read_;
    bool serial_ = false;  // memory ran short: the rest through fillRecord
    // Regions written, kept for their memory, and what they held; the calling thread's alone.
    std::vector<std::unique_ptr<RegionApart>> spare_;
    std::uint64_t spareBytes_ = 0;

    std::mutex mutex_;
    std::condition_variable workWaiting_;  // workers wait for tasks
    std::condition_variable headDone_;     // the calling thread waits for the oldest region
    std::deque<std::unique_ptr<RegionApart>> inFlight_;  // in the order of the regions
    std::size_t firstUnclaimed_ = 0;  // in inFlight_: the regions before it are all claimed
    std::uint64_t bytesHeld_ = 0;
    std::int32_t workersAwake_ = 0;         // started and not waiting
    std::int32_t workersAsleep_ = 0;        // waiting on workWaiting_
    std::int32_t wakeups_ = 0;              // sleeping workers woken, and not yet up
    std::int32_t workersLooking_ = 0;       // awake, between claims, looking for offers
    std::atomic<std::uint64_t> offers_{0};  // offerWork's calls: what a worker looks for
    bool headWaited_ = false;               // the calling thread waits on headDone_
    bool stopping_ = false;
    bool refused_ = false;           // a worker could not be had: no more are tried
    std::int32_t mostWorkers_ = -1;  // within the address space, once asked
    // Of the regions read for the workers, on the calling thread.
    std::int64_t anglesRead_ = 0;
    std::int64_t pointsRead_ = 0;
    std::vector<std::thread> workers_;
};

// Up to this many workers, the calling thread takes any task rather than wait.
constexpr std::size_t kWorkersWithHelp = 4;

// How long a worker with nothing to claim looks for new offers before it sleeps.
constexpr std::chrono::microseconds kLookFor{200};
constexpr std::int32_t kMostLooking = 4;

// Regions read at once, between two takings of the mutex.
constexpr std::size_t kMostRead = kMostRun;

Status RegionsApart::run() {
    try {
        return loop();
    } catch (const std::bad_alloc&) {
        endShort();
        throw;
    }
}

void RegionsApart::endShort() noexcept {
    stopWorkers();
    // A region that fillRecord left has named itself and closed the file.
    if (!inHand_.regionIndex) {
        try {
            while (!inFlight_.empty() && inFlight_.front()->done() && !inFlight_.front()->failed &&
                   out_.ok()) {
                writeApart(*inFlight_.front());
                inFlight_.pop_front();
            }
        } catch (...) {
        }
        const RegionApart* left = !inFlight_.empty() ? inFlight_.front().get()
                                  : !read_.empty()   ? read_.front().get()
                                                     : nullptr;
        inHand_ = RegionInHand{};
        if (left != nullptr) {
            inHand_.regionIndex = left->index;
            inHand_.pointCount = left->region.pointCount > 0 ? left->region.pointCount : 0;
        } else if (next_ < files_.numRegions) {
            inHand_.regionIndex = next_;
        }
    }
    dropHeldAndClose();
}

void RegionsApart::dropHeldAndClose() noexcept {
    read_.clear();
    inFlight_.clear();
    spare_.clear();
    try {
        (void)out_.closeKeepingRecords();
    } catch (...) {
    }
}

Status RegionsApart::loop() {
    BinaryReader& regions = files_.regions;
    progress_ =
        DescriptionProgress{.numRegions = files_.numRegions, .recordBytes = regions.remaining()};
    unreadAtStart_ = regions.remaining().value_or(0);
    if (report_) report_(progress_);

    std::optional<Status> fault;  // the region file's or checkRegion's: no region is read after it
    bool shortage = false;        // the last region of read_ could not be read for its memory
    std::unique_lock lock(mutex_);
    for (;;) {
        // A failed write ends the run: nothing more reaches the file, nor the console.
        if (!out_.ok()) break;
        // The oldest record first, as soon as it is done: the file and the progress advance with
        // it.
        if (!inFlight_.empty() && !inFlight_.front()->done() && inFlight_.front()->keysMade) {
            // The oldest region's chunks done so far, in order, while the rest are made.
            RegionApart& head = *inFlight_.front();
            std::int32_t upTo = head.chunksWritten;
            while (upTo < head.chunks && head.chunkDone[static_cast<std::size_t>(upTo)] != 0) {
                ++upTo;
            }
            if (upTo > head.chunksWritten) {
                lock.unlock();
                writeChunks(head, upTo);
                lock.lock();
                continue;
            }
        }
        if (!inFlight_.empty() && inFlight_.front()->done()) {
            std::unique_ptr<RegionApart> head = std::move(inFlight_.front());
            inFlight_.pop_front();
            if (firstUnclaimed_ > 0) --firstUnclaimed_;
            bytesHeld_ -= head->held;
            lock.unlock();
            if (head->failed) {
                // What one thread cannot describe apart goes through fillRecord; so does the
                // rest of the run, with no other region's memory held by a worker.
                stopWorkers();
                serial_ = true;
                spare_.clear();
                spareBytes_ = 0;
                head->release();
                writeInTurn(*head);
            } else {
                try {
                    writeApart(*head);
                } catch (const std::bad_alloc&) {
                    // Nothing after the region reaches the file; the region is named.
                    inHand_ = RegionInHand{
                        .regionIndex = head->index,
                        .pointCount = head->region.pointCount > 0 ? head->region.pointCount : 0};
                    throw;
                }
            }
            recycle(std::move(head));
            lock.lock();
            continue;
        }
        const bool reading = !fault && !shortage && next_ < files_.numRegions;
        if (read_.empty() && reading) {
            // A few regions, or one large one, read at once: the reading takes the mutex once.
            lock.unlock();
            std::int64_t angles = 0;
            while (read_.size() < kMostRead && angles < kMinAnglesPerChunk &&
                   next_ < files_.numRegions) {
                Status read;
                const Read outcome = readNext(read);
                if (outcome == Read::kFault) fault = std::move(read);
                if (outcome == Read::kShortage) shortage = true;
                if (outcome != Read::kRegion || isWide(*read_.back())) break;
                angles += read_.back()->angles;
            }
            lock.lock();
            continue;
        }
        // What was read goes in flight in order, as far as it fits.
        // The claims they make: each task of a region of several, and the small regions by
        // their angles, as claim() gathers them.
        std::int32_t offered = 0;
        std::int64_t smallAngles = 0;
        bool placed = false;
        while (!read_.empty() && !(shortage && read_.size() == 1) && !isWide(*read_.front()) &&
               fits(*read_.front())) {
            placed = true;
            const RegionApart& apart = *read_.front();
            if (apart.tasks > 1) offered += apart.tasks;
            if (apart.tasks == 1) smallAngles += apart.angles;
            bytesHeld_ += read_.front()->held;
            inFlight_.push_back(std::move(read_.front()));
            read_.pop_front();
        }
        if (smallAngles > 0) {
            offered += static_cast<std::int32_t>((smallAngles + kMinAnglesPerChunk - 1) /
                                                 kMinAnglesPerChunk);
        }
        if (offered > 0) offerWork(offered);
        if (!read_.empty() && !(shortage && read_.size() == 1) && isWide(*read_.front()) &&
            inFlight_.empty()) {
            std::unique_ptr<RegionApart> wide = std::move(read_.front());
            read_.pop_front();
            lock.unlock();
            writeInTurn(*wide);
            wide.reset();
            lock.lock();
            continue;
        }
        if (inFlight_.empty() && (read_.empty() || (shortage && read_.size() == 1)) && !reading) {
            break;
        }
        if (placed) continue;
        // Rather than wait, a task of its own. Beside more than a few workers, only of the region
        // it waits for: the writing waits while it works, and they keep it busy enough.
        Claim claimed;
        if ((workers_.size() < kWorkersWithHelp || firstUnclaimed_ == 0) && claim(claimed)) {
            runClaim(claimed, scratch_, lock);
            continue;
        }
        headWaited_ = true;
        headDone_.wait(lock);
        headWaited_ = false;
    }
    lock.unlock();
    stopWorkers();
    if (shortage && out_.ok()) {
        // The region's memory goes first, so that the close has room.
        const RegionApart& unread = *read_.back();
        inHand_ =
            RegionInHand{.regionIndex = unread.index,
                         .pointCount = unread.region.pointCount > 0 ? unread.region.pointCount : 0};
        // The run ends for the shortage already; a close that cannot even word its own failure
        // changes nothing of that.
        dropHeldAndClose();
        throw std::bad_alloc();
    }
    inHand_ = RegionInHand{};
    read_.clear();
    inFlight_.clear();
    if (fault && out_.ok()) {
        // What was written so far stays in the file.
        (void)out_.closeKeepingRecords();
        return *fault;
    }
    return out_.closeKeepingRecords();
}

RegionsApart::Read RegionsApart::readNext(Status& fault) {
    BinaryReader& regions = files_.regions;
    std::unique_ptr<RegionApart> apart;
    if (!spare_.empty()) {
        apart = std::move(spare_.back());
        spare_.pop_back();
        spareBytes_ -= apart->held;
        apart->reuse();
    } else {
        apart = std::make_unique<RegionApart>();
    }
    apart->index = next_;
    apart->bytesBefore = unreadAtStart_ - regions.remaining().value_or(0);
    try {
        fault = readRegionInto(regions, next_, files_.numRegions, apart->region);
    } catch (const std::bad_alloc&) {
        // Named once every earlier record is written.
        Contour().swap(apart->region.contour);
        read_.push_back(std::move(apart));
        return Read::kShortage;
    }
    if (fault.ok()) fault = describer_.checkRegion(apart->region, next_, files_.numRegions);
    if (!fault.ok()) return Read::kFault;
    apart->bytesAfter = unreadAtStart_ - regions.remaining().value_or(0);
    apart->held = bytesInFlight(apart->region.pointCount, valuesPerPoint_);
    ++next_;
    if (!isWide(*apart)) {
        try {
            prepare(*apart);
            anglesRead_ += apart->angles;
            pointsRead_ += apart->region.pointCount > 0 ? apart->region.pointCount : 0;
            // A reused region may hold more than its points need: what it holds is counted.
            const std::uint64_t room =
                64 + apart->region.contour.capacity() * kPointBytes + apart->valuesRoom;
            apart->held = std::max(apart->held, room);
        } catch (const std::bad_alloc&) {
            apart->release();
            apart->tasks = 0;
            apart->failed = true;
        }
    }
    read_.push_back(std::move(apart));
    return Read::kRegion;
}

void RegionsApart::prepare(RegionApart& apart) {
    encodeInt32(apart.region.label, apart.head);
    encodeInt32(apart.region.pointCount, apart.head + kInt32Bytes);
    const std::int32_t n = apart.region.pointCount;
    if (n <= 0) return;
    const std::int64_t perPoint = std::max(descriptorWindowCount(n) - 1, 1);
    apart.angles = perPoint * n;
    std::int64_t chunkPoints = std::max(
        kMinAnglesPerChunk / perPoint,
        std::min(kAnglesPerChunk / perPoint, std::int64_t{n} / (std::int64_t{4} * threads_)));
    chunkPoints = std::clamp<std::int64_t>(chunkPoints, 8, kMaxChunkPoints);
    chunkPoints = (chunkPoints + 7) / 8 * 8;
    apart.chunkPoints = static_cast<std::int32_t>(chunkPoints);
    apart.chunks = static_cast<std::int32_t>((n + chunkPoints - 1) / chunkPoints);
    apart.valueBytes =
        static_cast<std::size_t>(n) * static_cast<std::size_t>(valuesPerPoint_) * kDoubleBytes;
    // Made here rather than by the worker, so that the calling thread, which lets go of it, need
    // not reach another thread's heap.
    const std::size_t room = apart.valueBytes + (static_cast<std::size_t>(n) + 1) * kInt32Bytes;
    if (apart.valuesRoom < room) {
        apart.values.reset();
        apart.valuesRoom = 0;
        apart.values = std::make_unique_for_overwrite<unsigned char[]>(room);
        apart.valuesRoom = room;
    }
    if (apart.chunks == 1) {
        apart.tasks = 1;
        return;
    }
    apart.tables.emplace(apart.region.contour, kernel_);
    apart.chunkDone.assign(static_cast<std::size_t>(apart.chunks), 0);
    apart.tasks = apart.chunks + 1;
}

bool RegionsApart::claim(Claim& claimed) noexcept {
    claimed.count = 0;
    std::int64_t angles = 0;
    while (firstUnclaimed_ < inFlight_.size() &&
           claimed.count < static_cast<std::int32_t>(claimed.regions.size()) &&
           angles < kMinAnglesPerChunk) {
        RegionApart& candidate = *inFlight_[firstUnclaimed_];
        if (candidate.claimed == candidate.tasks) {
            ++firstUnclaimed_;
            continue;
        }
        if (candidate.tasks > 1) {
            // A region of several tasks is claimed a task at a time, and alone.
            if (claimed.count > 0) break;
            claimed.regions[0] = &candidate;
            claimed.count = 1;
            claimed.task = candidate.claimed++;
            if (candidate.claimed == candidate.tasks) ++firstUnclaimed_;
            return true;
        }
        candidate.claimed = 1;
        claimed.regions[static_cast<std::size_t>(claimed.count++)] = &candidate;
        claimed.task = 0;
        angles += candidate.angles;
        ++firstUnclaimed_;
    }
    return claimed.count > 0;
}

void RegionsApart::runClaim(const Claim& claimed, std::vector<double>& scratch,
                            std::unique_lock<std::mutex>& lock) noexcept {
    lock.unlock();
    std::array<bool, std::tuple_size_v<decltype(Claim::regions)>> failed{};
    for (std::int32_t k = 0; k < claimed.count; ++k) {
        RegionApart& apart = *claimed.regions[static_cast<std::size_t>(k)];
        try {
            if (apart.tasks == 1) {
                describeWhole(apart, scratch);
            } else if (claimed.task == 0) {
                // The key indices first: of a large region they take a while on one thread,
                // which the chunks after them hide.
                describeKeys(apart);
            } else {
                describeChunk(apart, claimed.task - 1, scratch);
            }
        } catch (const std::bad_alloc&) {
            failed[static_cast<std::size_t>(k)] = true;
        }
    }
    lock.lock();
    bool headDone = false;
    for (std::int32_t k = 0; k < claimed.count; ++k) {
        RegionApart& apart = *claimed.regions[static_cast<std::size_t>(k)];
        if (failed[static_cast<std::size_t>(k)]) apart.failed = true;
        ++apart.finished;
        const bool head = inFlight_.front().get() == &apart;
        if (apart.tasks > 1) {
            if (claimed.task == 0) {
                apart.keysMade = !apart.failed;
            } else {
                apart.chunkDone[static_cast<std::size_t>(claimed.task - 1)] = 1;
            }
            // The oldest region's chunks are written as they are done.
            headDone = headDone || (head && apart.keysMade);
        }
        headDone = headDone || (apart.done() && head);
    }
    if (headDone && headWaited_) headDone_.notify_one();
}

void RegionsApart::describeWhole(RegionApart& apart, std::vector<double>& scratch) const {
    const Contour& contour = apart.region.contour;
    const auto n = static_cast<std::int32_t>(contour.size());
    const BeamDescriptorTables tables(contour, kernel_);
    const std::span<double> rows(scratch.data(), static_cast<std::size_t>(n) * kRow);
    tables.describeRows(0, n, rows);
    describer_.encodeValuesApart(contour, 0, rows, apart.values.get());
    describeKeys(apart);
}

void RegionsApart::describeChunk(RegionApart& apart, std::int32_t chunk,
                                 std::vector<double>& scratch) const {
    const std::int32_t first = chunk * apart.chunkPoints;
    const std::int32_t count = std::min(apart.chunkPoints, apart.region.pointCount - first);
    const std::span<double> rows(scratch.data(), static_cast<std::size_t>(count) * kRow);
    apart.tables->describeRows(first, count, rows);
    describer_.encodeValuesApart(
        apart.region.contour, first, rows,
        apart.values.get() + static_cast<std::size_t>(first) *
                                 static_cast<std::size_t>(valuesPerPoint_) * kDoubleBytes);
}

void RegionsApart::describeKeys(RegionApart& apart) const {
    const std::vector<std::int32_t> keys = describer_.keyIndicesApart(apart.region.contour);
    // Key indices are distinct points of the region: at most one a point.
    assert(keys.size() <= apart.region.contour.size());
    unsigned char* encoded = apart.values.get() + apart.valueBytes;
    encodeInt32(static_cast<std::int32_t>(keys.size()), encoded);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        encodeInt32(keys[k], encoded + (k + 1) * kInt32Bytes);
    }
    apart.keyBytes = (keys.size() + 1) * kInt32Bytes;
}

void RegionsApart::writeApart(RegionApart& apart) {
    const unsigned char* values = apart.values.get();
    if (apart.begun) {
        writeChunks(apart, apart.chunks);
        out_.endEncodedRecord(std::span(values + apart.valueBytes, apart.keyBytes));
    } else {
        if (apart.region.pointCount > 0) describer_.beforeRecordApart(apart.region.pointCount);
        out_.writeEncodedRecord(apart.head, std::span(values, apart.valueBytes),
                                std::span(values + apart.valueBytes, apart.keyBytes));
    }
    reportWritten(apart);
}

void RegionsApart::writeChunks(RegionApart& apart, std::int32_t upTo) {
    if (!apart.begun) {
        describer_.beforeRecordApart(apart.region.pointCount);
        out_.beginEncodedRecord(apart.head);
        apart.begun = true;
    }
    const std::size_t pointBytes = static_cast<std::size_t>(valuesPerPoint_) * kDoubleBytes;
    const auto from = static_cast<std::size_t>(apart.chunksWritten) *
                      static_cast<std::size_t>(apart.chunkPoints) * pointBytes;
    const std::size_t to =
        std::min(apart.valueBytes, static_cast<std::size_t>(upTo) *
                                       static_cast<std::size_t>(apart.chunkPoints) * pointBytes);
    if (to > from) out_.writeEncodedValues(std::span(apart.values.get() + from, to - from));
    apart.chunksWritten = upTo;
}

void RegionsApart::writeInTurn(RegionApart& apart) {
    RegionRecord& region = apart.region;
    inHand_ = RegionInHand{.regionIndex = apart.index};
    {
        const RegionLeftUnfinished leftUnfinished(region, out_, inHand_);
        const std::int64_t pointsBefore = progress_.pointsDone;
        const PointsWritten written = [&](std::int32_t points) {
            progress_.pointsDone = pointsBefore + points;
            const double share = static_cast<double>(points) / region.pointCount;
            progress_.bytesDone =
                apart.bytesBefore +
                static_cast<std::uint64_t>(
                    static_cast<double>(apart.bytesAfter - apart.bytesBefore) * share);
            report_(progress_);
        };
        const PointsWritten ignored = [](std::int32_t) {};
        DescriptorRecordFill record = out_.beginRecord(region.label, region.pointCount);
        if (region.pointCount > 0) {
            describer_.fillRecord(region.contour, record, report_ ? written : ignored);
        }
        out_.endRecord();
        progress_.pointsDone = pointsBefore;
    }
    inHand_ = RegionInHand{};
    reportWritten(apart);
}

void RegionsApart::reportWritten(const RegionApart& apart) {
    progress_.regionsDone = apart.index + 1;
    progress_.pointsDone += apart.region.pointCount > 0 ? apart.region.pointCount : 0;
    progress_.bytesDone = apart.bytesAfter;
    if (report_) report_(progress_);
}

void RegionsApart::recycle(std::unique_ptr<RegionApart> apart) noexcept {
    if (apart->failed || serial_ || apart->held > kMostSpareHeld ||
        spareBytes_ + apart->held > kMostSpareBytes) {
        return;
    }
    if (spare_.size() == spare_.capacity()) {
        // Letting go must not fail: without room in the list the region goes.
        try {
            spare_.reserve(std::max<std::size_t>(64, 2 * spare_.capacity()));
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    apart->tables.reset();
    spareBytes_ += apart->held;
    spare_.push_back(std::move(apart));
}

std::int32_t RegionsApart::workersWorthStarting() const noexcept {
    if (pointsRead_ == 0) return std::min(mostWorkers_, kFirstWorkers);
    const std::int64_t worth = (anglesRead_ + pointsRead_ * kAnglesPerPointAWorker - 1) /
                               (pointsRead_ * kAnglesPerPointAWorker);
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(mostWorkers_, std::max<std::int64_t>(worth, kFirstWorkers)));
}

void RegionsApart::offerWork(std::int32_t tasks) {
    offers_.fetch_add(1, std::memory_order_relaxed);
    if (!refused_ && !serial_ && mostWorkers_ < 0) {
        mostWorkers_ = threadsWithinAddressSpace(threads_ - 1, kWorkerBytes);
        workers_.reserve(static_cast<std::size_t>(mostWorkers_));
    }
    // A worker awake (looking for claims, or about to when its claim is done) takes the new ones
    // without a wake-up; else one sleeping worker is woken. Each worker that claims wakes the
    // next while claims are left (see wakeNext), so that the calling thread, which reads and
    // writes for all, makes at most one wake-up an offer. New workers, a thread per claim left,
    // while they are fewer than they may be.
    const std::int32_t woken =
        workersAwake_ > 0 ? 0 : std::min({tasks, 1, workersAsleep_ - wakeups_});
    wakeups_ += woken;
    if (woken > 0) workWaiting_.notify_one();
    std::int32_t wanted = tasks - woken - workersLooking_;
    while (!refused_ && !serial_ && wanted > 0 &&
           static_cast<std::int32_t>(workers_.size()) < workersWorthStarting()) {
        try {
            workers_.emplace_back([this] { work(); });  // reserved: only the thread can fail
        } catch (const std::system_error&) {
            refused_ = true;
        } catch (const std::bad_alloc&) {
            refused_ = true;
        }
        if (refused_) return;
        // Counted awake from here, before it runs: it looks for work before it sleeps.
        ++workersAwake_;
        --wanted;
    }
}

void RegionsApart::work() noexcept {
    std::vector<double> scratch;
    try {
        scratch.resize(static_cast<std::size_t>(kMaxChunkPoints) * kRow);
    } catch (const std::bad_alloc&) {
        // A worker without its rows leaves the tasks to the others.
        const std::lock_guard lock(mutex_);
        --workersAwake_;
        return;
    }
    std::unique_lock lock(mutex_);
    Claim claimed;
    while (!stopping_) {
        if (claim(claimed)) {
            wakeNext();
            runClaim(claimed, scratch, lock);
            continue;
        }
        // More claims usually follow within tens of microseconds, as fast as the calling thread
        // reads them: looking for them that long costs less than a sleep and a wake-up. A few
        // workers look, the others sleep: all of them would rush the mutex at each offer, where
        // one takes it.
        const std::uint64_t seen = offers_.load(std::memory_order_relaxed);
        const bool look = workersLooking_ < kMostLooking;
        if (look) ++workersLooking_;
        lock.unlock();
        const auto lookUntil = std::chrono::steady_clock::now() + kLookFor;
        while (look && offers_.load(std::memory_order_relaxed) == seen &&
               std::chrono::steady_clock::now() < lookUntil) {
            for (int spin = 0; spin < 32 && offers_.load(std::memory_order_relaxed) == seen;
                 ++spin) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        }
        lock.lock();
        if (look) --workersLooking_;
        if (offers_.load(std::memory_order_relaxed) != seen) continue;
        --workersAwake_;
        ++workersAsleep_;
        workWaiting_.wait(lock, [this] { return stopping_ || wakeups_ > 0; });
        if (wakeups_ > 0) --wakeups_;
        --workersAsleep_;
        ++workersAwake_;
    }
    --workersAwake_;
}

void RegionsApart::wakeNext() noexcept {
    if (workersLooking_ > 0 || workersAsleep_ == wakeups_) return;
    // Claims left after this one: the regions from firstUnclaimed_ on are not all claimed.
    if (firstUnclaimed_ >= inFlight_.size()) return;
    ++wakeups_;
    workWaiting_.notify_one();
}

void RegionsApart::stopWorkers() noexcept {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workWaiting_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    const std::lock_guard lock(mutex_);
    stopping_ = false;
    wakeups_ = 0;
    refused_ = true;
}

}  // namespace

Status RegionDescriber::checkRegion(const RegionRecord& /*region*/, std::int32_t /*regionIndex*/,
                                    std::int32_t /*numRegions*/) {
    return Status();
}

void RegionDescriber::encodeValuesApart(const Contour& /*contour*/, std::int32_t /*first*/,
                                        std::span<const double> /*rows*/,
                                        unsigned char* /*out*/) const {
    assert(false && "a describer with threadsApart() > 0 encodes its own values");
}

std::vector<std::int32_t> RegionDescriber::keyIndicesApart(const Contour& /*contour*/) const {
    assert(false && "a describer with threadsApart() > 0 gives its own key indices");
    return {};
}

void RegionDescriber::beforeRecordApart(std::int32_t /*pointCount*/) {}

Status describeEachRegion(DescriptionFiles& files, RegionDescriber& describer,
                          const ProgressReport& report) {
    RegionInHand unnamed;
    return describeEachRegion(files, describer, report, unnamed);
}

Status describeEachRegion(DescriptionFiles& files, RegionDescriber& describer,
                          const ProgressReport& report, RegionInHand& inHand) {
    inHand = RegionInHand{};
    if (describer.threadsApart() < 1) return describeInTurn(files, describer, report, inHand);
    RegionsApart apart(files, describer, report, inHand);
    return apart.run();
}

}  // namespace salient
