#include "disk/ntfs/extract_core.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "disk/ntfs/lznt1.h"

namespace {

const uint8_t kZeros[65536] = {};

// Progress is told at most once per this many bytes of the value: often
// enough for the bar and a Cancel to answer, seldom enough that serving
// window messages costs nothing beside the copy.
constexpr uint64_t kProgressStep = 1u << 20;

} // namespace

bool NtOutput::WriteZeros(uint64_t size)
{
    while (size) {
        const size_t n = size < sizeof(kZeros) ? size_t(size) : sizeof(kZeros);
        if (!Write(kZeros, n)) return false;
        size -= n;
    }
    return true;
}

bool NtMemoryOutput::Write(const uint8_t* data, size_t size)
{
    if (size > size_ - used_) return false;
    std::memcpy(block_ + used_, data, size);
    used_ += size;
    return true;
}

bool NtMemoryOutput::WriteZeros(uint64_t size)
{
    if (size > size_ - used_) return false;
    std::memset(block_ + used_, 0, size_t(size));
    used_ += size_t(size);
    return true;
}

uint8_t* NtMemoryOutput::Direct(size_t size) { return size <= size_ - used_ ? block_ + used_ : nullptr; }

bool NtSkipOutput::Write(const uint8_t* data, size_t size)
{
    const size_t cut = skip_ < size ? size_t(skip_) : size;
    skip_ -= cut;
    return cut == size || next_.Write(data + cut, size - cut);
}

bool NtSkipOutput::WriteZeros(uint64_t size)
{
    const uint64_t cut = std::min(skip_, size);
    skip_ -= cut;
    return cut == size || next_.WriteZeros(size - cut);
}

const char* NtExtractStatusText(NtExtractStatus status)
{
    switch (status) {
    case NtExtractStatus::Ok: return "done";
    case NtExtractStatus::Cancelled: return "cancelled";
    case NtExtractStatus::ReadFailed: return "a read of the volume failed";
    case NtExtractStatus::WriteFailed: return "a write failed";
    case NtExtractStatus::BadRunlist: return "the data runs do not cover the file";
    case NtExtractStatus::BadCompression: return "a compression unit is damaged";
    case NtExtractStatus::NoMemory: return "out of memory";
    case NtExtractStatus::BadSize: return "the sizes of the attribute are damaged";
    }
    return "";
}

namespace {

// Finds the run that holds a VCN; runs are visited in order, so the search
// resumes where the previous one ended.
class RunCursor {
public:
    explicit RunCursor(const NtRunlistElement* rl) : rl_(rl) {}
    // The run piece at vcn: its LCN (real, hole, not mapped) and the clusters
    // left in the run. False past the runlist's end.
    bool At(int64_t vcn, int64_t& lcn, int64_t& count)
    {
        while (rl_[i_].length != 0 && rl_[i_].VCN + rl_[i_].length <= vcn) ++i_;
        const NtRunlistElement& r = rl_[i_];
        if (r.length == 0 || r.VCN > vcn) return false;
        lcn = r.LCN >= 0 ? r.LCN + (vcn - r.VCN) : r.LCN;
        count = r.VCN + r.length - vcn;
        return true;
    }

private:
    const NtRunlistElement* rl_;
    size_t i_ = 0;
};

// Hands bytes at a value offset to the output, with everything at or past
// the initialized size as zeros.
class ValueSink {
public:
    ValueSink(NtOutput& out, uint64_t initialized) : out_(out), init_(initialized) {}
    bool Bytes(const uint8_t* data, size_t size)
    {
        const uint64_t live = offset_ < init_ ? std::min<uint64_t>(init_ - offset_, size) : 0;
        offset_ += size;
        if (live && !out_.Write(data, size_t(live))) return false;
        return live == size || out_.WriteZeros(size - live);
    }
    bool Zeros(uint64_t size)
    {
        offset_ += size;
        return out_.WriteZeros(size);
    }
    void Advance(uint64_t size) { offset_ += size; }
    uint64_t Offset() const { return offset_; }
    bool PastInitialized() const { return offset_ >= init_; }

private:
    NtOutput& out_;
    uint64_t init_, offset_ = 0;
};

// Tells the reader how far the value is, a step at a time, and asks it
// whether the user has cancelled.
class Ticker {
public:
    Ticker(NtClusterReader& reader, uint64_t total) : reader_(reader), total_(total) {}
    // False when the extraction is to stop.
    bool At(uint64_t done)
    {
        if (!told_ || done - last_ >= kProgressStep) {
            reader_.Progress(done, total_);
            told_ = true;
            last_ = done;
        }
        return !reader_.Cancelled();
    }
    void Done()
    {
        if (!told_ || last_ != total_) reader_.Progress(total_, total_);
    }

private:
    NtClusterReader& reader_;
    uint64_t total_, last_ = 0;
    bool told_ = false;
};

NtExtractStatus ExtractPlain(const NtRunJob& job, NtClusterReader& reader, NtOutput& output)
{
    const uint64_t bpc = job.bytesPerCluster;
    const uint64_t pieceClusters = std::max<uint64_t>(1, job.pieceBytes / bpc);
    std::unique_ptr<uint8_t[]> buffer;
    RunCursor cursor(job.runlist);
    ValueSink sink(output, job.initializedSize);
    Ticker ticker(reader, job.dataSize);
    // Once a copy fails, the rest goes through the buffer.
    bool copying = job.copyBytes >= bpc;
    int64_t vcn = 0;
    while (sink.Offset() < job.dataSize) {
        if (!ticker.At(sink.Offset())) return NtExtractStatus::Cancelled;
        const uint64_t left = job.dataSize - sink.Offset();
        int64_t lcn = 0, count = 0;
        if (!cursor.At(vcn, lcn, count) || lcn == kNtLcnNotMapped) return NtExtractStatus::BadRunlist;
        // A damaged run may be longer than 64 bits of bytes can count: the
        // piece is bounded by clusters first.
        const uint64_t clusters = std::min<uint64_t>({uint64_t(count), pieceClusters, (left + bpc - 1) / bpc});
        const uint64_t bytes = clusters * bpc, keep = std::min(bytes, left);
        if (lcn == kNtLcnHole || sink.PastInitialized()) {
            // Sparse clusters, or clusters past the initialized size: zeros
            // without reading, a piece at a time like the clusters read, so
            // that a large hole still shows progress and can be cancelled.
            if (!sink.Zeros(keep)) return NtExtractStatus::WriteFailed;
            vcn += int64_t(clusters);
            continue;
        }
        // Initialized data that the output can take from the volume itself
        // goes in larger pieces; what it cannot take is read below.
        if (copying) {
            const uint64_t copyClusters =
                std::min<uint64_t>({uint64_t(count), job.copyBytes / bpc, (left + bpc - 1) / bpc});
            const uint64_t copyKeep = std::min(copyClusters * bpc, left);
            if (copyClusters && sink.Offset() + copyKeep <= job.initializedSize) {
                if (output.CopyClusters(lcn, copyKeep)) {
                    sink.Advance(copyKeep);
                    vcn += int64_t(copyClusters);
                    continue;
                }
                copying = false;
            }
        }
        // Whole clusters of initialized data go straight into a memory block.
        uint8_t* direct = keep == bytes && sink.Offset() + bytes <= job.initializedSize
                              ? output.Direct(size_t(bytes))
                              : nullptr;
        if (direct) {
            if (!reader.ReadClusters(lcn, clusters, direct)) return NtExtractStatus::ReadFailed;
            output.Commit(size_t(bytes));
            sink.Advance(bytes);
        } else {
            if (!buffer) {
                buffer.reset(new (std::nothrow) uint8_t[pieceClusters * bpc]);
                if (!buffer) return NtExtractStatus::NoMemory;
            }
            if (!reader.ReadClusters(lcn, clusters, buffer.get())) return NtExtractStatus::ReadFailed;
            if (!sink.Bytes(buffer.get(), size_t(keep))) return NtExtractStatus::WriteFailed;
        }
        vcn += int64_t(clusters);
    }
    ticker.Done();
    return NtExtractStatus::Ok;
}

// One compression unit: where its clusters are.
struct UnitMap {
    struct Piece {
        int64_t lcn;
        int64_t count;
    };
    std::vector<Piece> pieces; // real clusters, in VCN order
    int64_t real = 0, holes = 0, missing = 0, notMapped = 0;
};

void MapUnit(RunCursor& cursor, int64_t unitVcn, int64_t unit, UnitMap& map)
{
    map.pieces.clear();
    map.real = map.holes = map.missing = map.notMapped = 0;
    for (int64_t vcn = unitVcn; vcn < unitVcn + unit;) {
        int64_t lcn = 0, count = 0;
        if (!cursor.At(vcn, lcn, count)) {
            map.missing = unitVcn + unit - vcn;
            return;
        }
        count = std::min(count, unitVcn + unit - vcn);
        if (lcn == kNtLcnHole) {
            map.holes += count;
        } else if (lcn == kNtLcnNotMapped) {
            map.notMapped += count;
        } else {
            if (!map.pieces.empty() && map.pieces.back().lcn + map.pieces.back().count == lcn)
                map.pieces.back().count += count;
            else
                map.pieces.push_back({lcn, count});
            map.real += count;
        }
        vcn += count;
    }
}

// The clusters of neighbouring compression units usually follow one another
// on the disk: they are read a window at a time instead of unit by unit.
class ReadAhead {
public:
    ReadAhead(NtClusterReader& reader, uint64_t bpc) : reader_(reader), bpc_(bpc) {}

    bool Read(int64_t lcn, int64_t count, uint8_t* out)
    {
        if (lcn < first_ || lcn + count > first_ + held_) {
            // The window never reaches clusters past the last number an LCN can hold.
            const int64_t want = std::max<int64_t>(count, std::min<int64_t>(kClusters, INT64_MAX - lcn));
            buffer_.resize(size_t(want) * bpc_);
            // A window that would run past the volume falls back to the
            // clusters asked for.
            held_ = reader_.ReadClusters(lcn, uint64_t(want), buffer_.data()) ? want : 0;
            if (!held_ && !reader_.ReadClusters(lcn, uint64_t(count), buffer_.data())) return false;
            if (!held_) held_ = count;
            first_ = lcn;
        }
        std::memcpy(out, buffer_.data() + uint64_t(lcn - first_) * bpc_, size_t(count) * bpc_);
        return true;
    }

private:
    static constexpr int64_t kClusters = 256;
    NtClusterReader& reader_;
    uint64_t bpc_;
    std::vector<uint8_t> buffer_;
    int64_t first_ = 0, held_ = 0;
};

bool ReadPieces(ReadAhead& reader, const UnitMap& map, uint8_t* out, uint64_t bpc)
{
    for (const auto& p : map.pieces) {
        if (!reader.Read(p.lcn, p.count, out)) return false;
        out += uint64_t(p.count) * bpc;
    }
    return true;
}

// Gathers small writes (one per compression unit) into larger ones.
class GatherOutput : public NtOutput {
public:
    explicit GatherOutput(NtOutput& next) : next_(next) { buffer_.reserve(kBytes); }
    bool Write(const uint8_t* data, size_t size) override
    {
        if (buffer_.size() + size > kBytes && !Flush()) return false;
        if (size >= kBytes) return next_.Write(data, size);
        buffer_.insert(buffer_.end(), data, data + size);
        return true;
    }
    bool Flush()
    {
        const bool ok = buffer_.empty() || next_.Write(buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok;
    }

private:
    static constexpr size_t kBytes = 1u << 20;
    NtOutput& next_;
    std::vector<uint8_t> buffer_;
};

// A unit whose clusters are all allocated is stored as it is; one with some
// sparse clusters holds LZNT1 data in its allocated ones; an all-sparse unit
// is zeros. The clusters of a unit may lie in several runs.
NtExtractStatus ExtractUnits(const NtRunJob& job, NtClusterReader& source, NtOutput& output)
{
    const uint64_t bpc = job.bytesPerCluster;
    const int64_t unit = int64_t(1) << job.compressionUnit;
    const size_t unitBytes = size_t(unit) * bpc;
    std::unique_ptr<uint8_t[]> in(new (std::nothrow) uint8_t[unitBytes]);
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[unitBytes]);
    if (!in || !out) return NtExtractStatus::NoMemory;
    RunCursor cursor(job.runlist);
    ValueSink sink(output, job.initializedSize);
    ReadAhead reader(source, bpc);
    UnitMap map;
    Ticker ticker(source, job.dataSize);
    for (int64_t unitVcn = 0; sink.Offset() < job.dataSize; unitVcn += unit) {
        if (!ticker.At(sink.Offset())) return NtExtractStatus::Cancelled;
        const uint64_t need = std::min<uint64_t>(unitBytes, job.dataSize - sink.Offset());
        MapUnit(cursor, unitVcn, unit, map);
        const uint64_t covered = uint64_t(map.real + map.holes) * bpc;
        if (map.notMapped || (map.missing && covered < need)) return NtExtractStatus::BadRunlist;
        if (map.real == 0 || sink.PastInitialized()) {
            if (!sink.Zeros(need)) return NtExtractStatus::WriteFailed;
            continue;
        }
        if (map.holes == 0) {
            if (!ReadPieces(reader, map, out.get(), bpc)) return NtExtractStatus::ReadFailed;
        } else {
            if (!ReadPieces(reader, map, in.get(), bpc)) return NtExtractStatus::ReadFailed;
            // A short unit must not show bytes of the one before it.
            std::memset(out.get(), 0, unitBytes);
            if (NtLznt1Decode(out.get(), unitBytes, in.get(), size_t(map.real) * bpc) != 0)
                return NtExtractStatus::BadCompression;
        }
        if (!sink.Bytes(out.get(), size_t(need))) return NtExtractStatus::WriteFailed;
    }
    ticker.Done();
    return NtExtractStatus::Ok;
}

NtExtractStatus ExtractCompressed(const NtRunJob& job, NtClusterReader& reader, NtOutput& output)
{
    GatherOutput gathered(output);
    const NtExtractStatus status = ExtractUnits(job, reader, gathered);
    if (!gathered.Flush() && status == NtExtractStatus::Ok) return NtExtractStatus::WriteFailed;
    return status;
}

} // namespace

NtExtractStatus NtExtractRuns(const NtRunJob& job, NtClusterReader& reader, NtOutput& output)
{
    if (!job.runlist || job.bytesPerCluster == 0) return NtExtractStatus::BadRunlist;
    if (job.compressionUnit > kNtMaxCompressionUnit ||
        (uint64_t(job.bytesPerCluster) << job.compressionUnit) > kNtMaxCompressionUnitBytes)
        return NtExtractStatus::BadSize;
    if (job.compressionUnit == 0) return ExtractPlain(job, reader, output);
    return ExtractCompressed(job, reader, output);
}
