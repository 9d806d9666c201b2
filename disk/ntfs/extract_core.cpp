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

}  // namespace

uint64_t NtClusterReader::ReadClustersKeeping(int64_t lcn, uint64_t clusters, uint64_t bpc,
                                              uint8_t* out, uint64_t& firstLost) {
    if (ReadClusters(lcn, clusters, out)) return 0;
    uint64_t lost = 0;
    for (uint64_t i = 0; i < clusters; ++i) {
        if (clusters > 1 && ReadClusters(lcn + int64_t(i), 1, out + i * bpc)) continue;
        std::memset(out + i * bpc, 0, size_t(bpc));
        if (lost == 0) firstLost = i * bpc;
        lost += bpc;
    }
    return lost;
}

bool NtOutput::WriteZeros(uint64_t size) {
    while (size) {
        const size_t n = size < sizeof(kZeros) ? size_t(size) : sizeof(kZeros);
        if (!Write(kZeros, n)) return false;
        size -= n;
    }
    return true;
}

bool NtMemoryOutput::Write(const uint8_t* data, size_t size) {
    if (size > size_ - used_) return false;
    std::memcpy(block_ + used_, data, size);
    used_ += size;
    return true;
}

bool NtMemoryOutput::WriteZeros(uint64_t size) {
    if (size > size_ - used_) return false;
    std::memset(block_ + used_, 0, size_t(size));
    used_ += size_t(size);
    return true;
}

uint8_t* NtMemoryOutput::Direct(size_t size) {
    return size <= size_ - used_ ? block_ + used_ : nullptr;
}

bool NtSkipOutput::Write(const uint8_t* data, size_t size) {
    const size_t cut = skip_ < size ? size_t(skip_) : size;
    skip_ -= cut;
    return cut == size || next_.Write(data + cut, size - cut);
}

bool NtSkipOutput::WriteZeros(uint64_t size) {
    const uint64_t cut = std::min(skip_, size);
    skip_ -= cut;
    return cut == size || next_.WriteZeros(size - cut);
}

const char* NtExtractStatusText(NtExtractStatus status) {
    switch (status) {
        case NtExtractStatus::Ok:
            return "done";
        case NtExtractStatus::Cancelled:
            return "cancelled";
        case NtExtractStatus::ReadFailed:
            return "a read of the volume failed";
        case NtExtractStatus::WriteFailed:
            return "a write failed";
        case NtExtractStatus::BadRunlist:
            return "the data runs do not cover the file";
        case NtExtractStatus::BadCompression:
            return "a compression unit is damaged";
        case NtExtractStatus::NoMemory:
            return "out of memory";
        case NtExtractStatus::BadSize:
            return "the sizes of the attribute are damaged";
        case NtExtractStatus::SourceEnds:
            return "the disk or image ends before the file does";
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
    bool At(int64_t vcn, int64_t& lcn, int64_t& count) {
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
    bool Bytes(const uint8_t* data, size_t size) {
        const uint64_t live = offset_ < init_ ? std::min<uint64_t>(init_ - offset_, size) : 0;
        offset_ += size;
        if (live && !out_.Write(data, size_t(live))) return false;
        return live == size || out_.WriteZeros(size - live);
    }
    bool Zeros(uint64_t size) {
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
    bool At(uint64_t done) {
        if (!told_ || done - last_ >= kProgressStep) {
            reader_.Progress(done, total_);
            told_ = true;
            last_ = done;
        }
        return !reader_.Cancelled();
    }
    void Done() {
        if (!told_ || last_ != total_) reader_.Progress(total_, total_);
    }

private:
    NtClusterReader& reader_;
    uint64_t total_, last_ = 0;
    bool told_ = false;
};

// The damage met on the way: the first kind, the bytes that are zeros
// because they could not be read (and where the first of them lies), and
// where the value was cut.
class Damage {
public:
    void Add(NtExtractStatus kind, uint64_t zeroed, uint64_t at) {
        if (first_ == NtExtractStatus::Ok) first_ = kind;
        if (zeroed && (zeroed_ == 0 || at < firstZeroed_)) firstZeroed_ = at;
        zeroed_ += zeroed;
    }
    // Data that no run maps is zeros, within a bound; false past it.
    bool Unmapped(uint64_t bytes, uint64_t limit, uint64_t at) {
        if (bytes > limit - std::min(limit, unmapped_)) return false;
        unmapped_ += bytes;
        Add(NtExtractStatus::BadRunlist, bytes, at);
        return true;
    }
    void Cut(NtExtractCut why, uint64_t at) {
        Add(why == NtExtractCut::SourceEnds ? NtExtractStatus::SourceEnds
                                            : NtExtractStatus::BadRunlist,
            0, at);
        cut_ = why;
        cutAt_ = at;
    }
    NtExtractStatus First() const { return first_; }
    void Fill(NtExtractOutcome& outcome) const {
        outcome.complete = true;
        outcome.zeroedBytes = zeroed_;
        outcome.firstZeroed = firstZeroed_;
        outcome.cut = cut_;
        outcome.cutAt = cutAt_;
    }

private:
    NtExtractStatus first_ = NtExtractStatus::Ok;
    uint64_t zeroed_ = 0, unmapped_ = 0, firstZeroed_ = 0, cutAt_ = 0;
    NtExtractCut cut_ = NtExtractCut::None;
};

// Where a read of `count` clusters at lcn meets the volume's end: the
// clusters that lie inside it (0 when lcn itself lies past it).
int64_t InsideVolume(const NtRunJob& job, int64_t lcn, int64_t count) {
    if (lcn < 0 || uint64_t(lcn) >= job.volumeClusters) return 0;
    return int64_t(std::min<uint64_t>(uint64_t(count), job.volumeClusters - uint64_t(lcn)));
}

// Bytes the source holds from the start of cluster lcn on (lcn >= 0); 0
// when that cluster lies past its end.
uint64_t HeldFrom(uint64_t held, int64_t lcn, uint64_t bpc) {
    if (held == UINT64_MAX) return UINT64_MAX;
    if (uint64_t(lcn) > held / bpc) return 0;
    const uint64_t at = uint64_t(lcn) * bpc;
    return at < held ? held - at : 0;
}

NtExtractStatus ExtractPlain(const NtRunJob& job, NtClusterReader& reader, NtOutput& output,
                             Damage& damage) {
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
        if (!cursor.At(vcn, lcn, count)) {
            // The runs end before the data does: the rest is not on the disk.
            damage.Cut(NtExtractCut::RunsEnd, sink.Offset());
            break;
        }
        if (lcn >= 0) {
            count = InsideVolume(job, lcn, count);
            if (count == 0) {
                damage.Cut(NtExtractCut::PastVolumeEnd, sink.Offset());
                break;
            }
        }
        // A damaged run may be longer than 64 bits of bytes can count: the
        // piece is bounded by clusters first.
        const uint64_t clusters =
            std::min<uint64_t>({uint64_t(count), pieceClusters, (left + bpc - 1) / bpc});
        const uint64_t bytes = clusters * bpc, keep = std::min(bytes, left);
        if (lcn == kNtLcnHole || lcn == kNtLcnNotMapped || sink.PastInitialized()) {
            // Sparse clusters, or clusters past the initialized size: zeros
            // without reading, a piece at a time like the clusters read, so
            // that a large hole still shows progress and can be cancelled.
            // Clusters whose place no extent tells are zeros too, as damage.
            if (lcn == kNtLcnNotMapped && !damage.Unmapped(keep, job.unmappedLimit, sink.Offset()))
                return NtExtractStatus::BadRunlist;
            if (!sink.Zeros(keep)) return NtExtractStatus::WriteFailed;
            vcn += int64_t(clusters);
            continue;
        }
        // Nothing past the end of the source is read, nor written as zeros:
        // the value ends with the last byte the source holds of it.
        const uint64_t held = HeldFrom(reader.HeldBytes(), lcn, bpc);
        if (held == 0) {
            damage.Cut(NtExtractCut::SourceEnds, sink.Offset());
            break;
        }
        // Initialized data that the output can take from the volume itself
        // goes in larger pieces; what it cannot take is read below.
        if (copying) {
            const uint64_t copyClusters =
                std::min<uint64_t>({uint64_t(count), job.copyBytes / bpc, (left + bpc - 1) / bpc});
            const uint64_t whole = std::min(copyClusters * bpc, left);
            const uint64_t copyKeep = std::min(whole, held);
            if (copyClusters && sink.Offset() + copyKeep <= job.initializedSize) {
                if (output.CopyClusters(lcn, copyKeep)) {
                    sink.Advance(copyKeep);
                    vcn += int64_t(copyClusters);
                    if (copyKeep < whole) {
                        damage.Cut(NtExtractCut::SourceEnds, sink.Offset());
                        break;
                    }
                    continue;
                }
                copying = false;
            }
        }
        // Whole clusters of initialized data go straight into a memory block.
        uint8_t* direct =
            keep == bytes && bytes <= held && sink.Offset() + bytes <= job.initializedSize
                ? output.Direct(size_t(bytes))
                : nullptr;
        uint64_t first = 0;
        uint64_t kept = std::min(keep, held);
        if (direct) {
            const uint64_t lost = reader.ReadClustersKeeping(lcn, clusters, bpc, direct, first);
            // The read may have met the source's end before the reader knew it.
            kept = std::min(keep, HeldFrom(reader.HeldBytes(), lcn, bpc));
            if (lost && first < kept)
                damage.Add(NtExtractStatus::ReadFailed, std::min(lost, kept - first),
                           sink.Offset() + first);
            output.Commit(size_t(kept));
            sink.Advance(kept);
        } else {
            if (!buffer) {
                buffer.reset(new (std::nothrow) uint8_t[pieceClusters * bpc]);
                if (!buffer) return NtExtractStatus::NoMemory;
            }
            // Clusters past the source's end are not read.
            const uint64_t inside = std::min(clusters, kept / bpc + (kept % bpc != 0));
            const uint64_t lost = reader.ReadClustersKeeping(lcn, inside, bpc, buffer.get(), first);
            kept = std::min(kept, HeldFrom(reader.HeldBytes(), lcn, bpc));
            // Only the bytes of the value count, not the last cluster's slack.
            if (lost && first < kept)
                damage.Add(NtExtractStatus::ReadFailed, std::min(lost, kept - first),
                           sink.Offset() + first);
            if (!sink.Bytes(buffer.get(), size_t(kept))) return NtExtractStatus::WriteFailed;
        }
        vcn += int64_t(clusters);
        if (kept < keep) {
            damage.Cut(NtExtractCut::SourceEnds, sink.Offset());
            break;
        }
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
    std::vector<Piece> pieces;  // real clusters, in VCN order
    int64_t real = 0, holes = 0, missing = 0, notMapped = 0;
};

void MapUnit(RunCursor& cursor, int64_t unitVcn, int64_t unit, UnitMap& map) {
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

// Whether any cluster of the unit lies, wholly or in part, past the end
// of the source.
bool PastSource(NtClusterReader& reader, const UnitMap& map, uint64_t bpc) {
    const uint64_t held = reader.HeldBytes();
    return std::any_of(map.pieces.begin(), map.pieces.end(), [&](const UnitMap::Piece& p) {
        return HeldFrom(held, p.lcn, bpc) / bpc < uint64_t(p.count);
    });
}

// The clusters of neighbouring compression units usually follow one another
// on the disk: they are read a window at a time instead of unit by unit. The
// window is bounded in bytes, whatever the cluster size.
class ReadAhead {
public:
    ReadAhead(NtClusterReader& reader, uint64_t bpc)
        : reader_(reader), bpc_(bpc), window_(int64_t(std::max<uint64_t>(1, kWindowBytes / bpc))) {}

    // Returns the bytes that could not be read and are zeros.
    uint64_t Read(int64_t lcn, int64_t count, uint8_t* out) {
        if (const uint8_t* held = View(lcn, count)) {
            std::memcpy(out, held, size_t(count) * bpc_);
            return 0;
        }
        uint64_t first = 0;
        return reader_.ReadClustersKeeping(lcn, uint64_t(count), bpc_, out, first);
    }

    // The clusters where the window holds them, to be used before the next
    // call; NULL when reading the window met damage (or its end past the
    // source): clusters asked for inside that window are then read on their
    // own, so that damage is not read again for every unit near it.
    const uint8_t* View(int64_t lcn, int64_t count) {
        if (lcn < first_ || lcn + count > first_ + held_) {
            if (lcn >= damagedFirst_ && lcn < damagedEnd_) return nullptr;
            // The window never reaches clusters past the last number an LCN
            // can hold, nor past the end of the source.
            const uint64_t held = HeldFrom(reader_.HeldBytes(), lcn, bpc_) / bpc_;
            const int64_t want = std::max<int64_t>(
                count, std::min<int64_t>({window_, INT64_MAX - lcn,
                                          int64_t(std::min<uint64_t>(held, INT64_MAX))}));
            buffer_.resize(size_t(want) * bpc_);
            first_ = lcn;
            held_ = want;
            uint64_t first = 0;
            if (reader_.ReadClustersKeeping(lcn, uint64_t(want), bpc_, buffer_.data(), first) !=
                0) {
                held_ = 0;
                damagedFirst_ = lcn;
                damagedEnd_ = lcn + want;
                return nullptr;
            }
        }
        return buffer_.data() + uint64_t(lcn - first_) * bpc_;
    }

private:
    static constexpr uint64_t kWindowBytes = uint64_t(1) << 20;
    NtClusterReader& reader_;
    uint64_t bpc_;
    int64_t window_;
    std::vector<uint8_t> buffer_;
    int64_t first_ = 0, held_ = 0;
    int64_t damagedFirst_ = 0, damagedEnd_ = 0;
};

uint64_t ReadPieces(ReadAhead& reader, const UnitMap& map, uint8_t* out, uint64_t bpc) {
    uint64_t lost = 0;
    for (const auto& p : map.pieces) {
        lost += reader.Read(p.lcn, p.count, out);
        out += uint64_t(p.count) * bpc;
    }
    return lost;
}

// Gathers the units, each decoded straight into its room, and hands them on
// in writes of kNtWritePieceBytes, whatever the size of a unit.
class GatherOutput : public NtOutput {
public:
    explicit GatherOutput(NtOutput& next) : next_(next), buffer_(new uint8_t[kBytes]) {}
    bool Write(const uint8_t* data, size_t size) override {
        if (size > kBytes - used_ && !Flush()) return false;
        if (size >= kBytes) return Pass(data, size);
        std::memcpy(buffer_.get() + used_, data, size);
        used_ += size;
        return true;
    }
    uint8_t* Direct(size_t size) override {
        if (size > kBytes || (size > kBytes - used_ && !Flush())) return nullptr;
        return buffer_.get() + used_;
    }
    void Commit(size_t size) override { used_ += size; }
    bool Flush() {
        const bool ok = Pass(buffer_.get(), used_);
        used_ = 0;
        return ok;
    }

private:
    bool Pass(const uint8_t* data, size_t size) {
        for (size_t done = 0; done < size; done += kNtWritePieceBytes)
            if (!next_.Write(data + done, std::min(kNtWritePieceBytes, size - done))) return false;
        return true;
    }

    static constexpr size_t kBytes = size_t(2) << 20;
    NtOutput& next_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t used_ = 0;
};

// A unit whose clusters are all allocated is stored as it is; one with some
// sparse clusters holds LZNT1 data in its allocated ones; an all-sparse unit
// is zeros. The clusters of a unit may lie in several runs.
NtExtractStatus ExtractUnits(const NtRunJob& job, NtClusterReader& source, NtOutput& output,
                             Damage& damage) {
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
        if (map.missing == unit) {
            // The runs end before the data does: the rest is not on the disk.
            damage.Cut(NtExtractCut::RunsEnd, sink.Offset());
            break;
        }
        if (std::any_of(map.pieces.begin(), map.pieces.end(), [&](const UnitMap::Piece& p) {
                return InsideVolume(job, p.lcn, p.count) < p.count;
            })) {
            damage.Cut(NtExtractCut::PastVolumeEnd, sink.Offset());
            break;
        }
        const uint64_t covered = uint64_t(map.real + map.holes) * bpc;
        if (map.notMapped || (map.missing && covered < need)) {
            // Where the unit's clusters lie is not known: it is zeros.
            if (!damage.Unmapped(need, job.unmappedLimit, sink.Offset()))
                return NtExtractStatus::BadRunlist;
            if (!sink.Zeros(need)) return NtExtractStatus::WriteFailed;
            continue;
        }
        if (map.real == 0 || sink.PastInitialized()) {
            if (!sink.Zeros(need)) return NtExtractStatus::WriteFailed;
            continue;
        }
        // A unit whose clusters reach past the end of the source cannot be
        // had whole (nor decoded): the value ends before it.
        if (PastSource(source, map, bpc)) {
            damage.Cut(NtExtractCut::SourceEnds, sink.Offset());
            break;
        }
        // A whole unit of initialized data is made where the output keeps it.
        uint8_t* direct = need == unitBytes && sink.Offset() + need <= job.initializedSize
                              ? output.Direct(unitBytes)
                              : nullptr;
        uint8_t* unitOut = direct ? direct : out.get();
        if (map.holes == 0) {
            if (const uint64_t lost = ReadPieces(reader, map, unitOut, bpc))
                damage.Add(NtExtractStatus::ReadFailed, std::min(lost, need), sink.Offset());
        } else {
            // A unit in one piece is decoded where the window holds it.
            const uint8_t* packed = map.pieces.size() == 1
                                        ? reader.View(map.pieces[0].lcn, map.pieces[0].count)
                                        : nullptr;
            if (!packed) {
                // Packed data read in part decodes to what it decodes to:
                // the unit counts as unreadable as far as its bytes were lost.
                if (const uint64_t lost = ReadPieces(reader, map, in.get(), bpc))
                    damage.Add(NtExtractStatus::ReadFailed, std::min(lost, need), sink.Offset());
                packed = in.get();
            }
            // A unit is at most kNtMaxCompressionUnitBytes: its sizes fit in 32 bits.
            size_t produced = 0;
            const size_t packedBytes = size_t(map.real) * bpc;
            const int decoded =
                job.decodeUnit ? job.decodeUnit(unitOut, uint32_t(unitBytes), packed,
                                                uint32_t(packedBytes), &produced)
                               : NtLznt1Decode(unitOut, unitBytes, packed, packedBytes, &produced);
            if (decoded != 0)
                damage.Add(NtExtractStatus::BadCompression,
                           need - std::min<uint64_t>(produced, need), sink.Offset() + produced);
            // A short unit must not show bytes of the one before it; a
            // damaged one keeps the chunks that decoded before the damage.
            std::memset(unitOut + produced, 0, unitBytes - produced);
        }
        // The reads may have met the source's end: the unit was not had whole.
        if (PastSource(source, map, bpc)) {
            damage.Cut(NtExtractCut::SourceEnds, sink.Offset());
            break;
        }
        if (direct) {
            output.Commit(unitBytes);
            sink.Advance(unitBytes);
        } else if (!sink.Bytes(out.get(), size_t(need))) {
            return NtExtractStatus::WriteFailed;
        }
    }
    ticker.Done();
    return NtExtractStatus::Ok;
}

NtExtractStatus ExtractCompressed(const NtRunJob& job, NtClusterReader& reader, NtOutput& output,
                                  Damage& damage) {
    GatherOutput gathered(output);
    const NtExtractStatus status = ExtractUnits(job, reader, gathered, damage);
    if (!gathered.Flush() && status == NtExtractStatus::Ok) return NtExtractStatus::WriteFailed;
    return status;
}

}  // namespace

NtExtractStatus NtExtractRuns(const NtRunJob& job, NtClusterReader& reader, NtOutput& output,
                              NtExtractOutcome* outcome) {
    if (outcome) *outcome = NtExtractOutcome{};
    if (!job.runlist || job.bytesPerCluster == 0) return NtExtractStatus::BadRunlist;
    if (job.compressionUnit > kNtMaxCompressionUnit ||
        (uint64_t(job.bytesPerCluster) << job.compressionUnit) > kNtMaxCompressionUnitBytes)
        return NtExtractStatus::BadSize;
    Damage damage;
    NtExtractStatus status;
    try {
        status = job.compressionUnit == 0 ? ExtractPlain(job, reader, output, damage)
                                          : ExtractCompressed(job, reader, output, damage);
    } catch (const std::bad_alloc&) {
        return NtExtractStatus::NoMemory;
    }
    if (status != NtExtractStatus::Ok) return status;
    if (outcome) damage.Fill(*outcome);
    return damage.First();
}
