/*
 * Reads and writes the format database: a table file of a fixed size (a 32-bit count, then
 * kFormatSlots records) and a pool file the records point into. Both loaders read the two files
 * with size caps and pass the bytes to ParseFormatDatabase, which checks each counted record's
 * pool references and swaps a new store into the caller's only when all hold. Saving re-parses
 * what it will write, writes each file to a temporary, reads it back, then renames the temporaries
 * over the originals, pool first. Flushing rebuilds a store from the records the list keeps, saves
 * it and reloads the caller's store.
 */
#include "scan/formatdb/format_db.h"

#include <cstring>
#include <memory>

#include "core/tavro/files/tfile.h"
#include "core/tavro/strings/msgbox.h"
#include "core/tavro/text/lang.h"
#include "core/zemta/x_file.h"
#include "platform/win32/win32.h"
#include "scan/formatdb/hex_text.h"

namespace {

using TAVRO::System::Files::TFile;
using TAVRO::System::Strings::TStr;

std::string Join(const std::string& folder, const char* name) {
    // The program folder comes with its closing separator; a path named in a
    // message must not show two.
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Any failure to read the attributes counts as absent, whatever its cause.
bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A reference of a used slot: empty, or a run inside the pool; a text run
// also ends with its NUL.
bool RefFits(PoolRef ref, const uint8_t* pool, size_t poolSize, bool text) {
    if (ref.Length == 0) return true;
    // The length is compared with the room left after the offset, so no sum can overflow: in a
    // 100-byte pool, offset 90 with length 10 fits and length 11 does not.
    if (ref.Offset >= poolSize || ref.Length > poolSize - ref.Offset) return false;
    // With offset 90 and length 10, the byte that must be zero is byte 99.
    return !text || pool[ref.Offset + ref.Length - 1] == 0;
}

// Returns the name of the first field, in this fixed order, that does not fit, for the damage
// message; null when all fit.
const char* BadField(const FormatRecord& r, const uint8_t* pool, size_t poolSize) {
    if (!RefFits(r.Name, pool, poolSize, true)) return "Name";
    if (!RefFits(r.Extension, pool, poolSize, true)) return "Extension";
    if (!RefFits(r.Signature, pool, poolSize, false)) return "Signature";
    if (!RefFits(r.SizeFromFile, pool, poolSize, true)) return "SizeFromFile";
    if (!RefFits(r.Footer, pool, poolSize, false)) return "Footer";
    if (!RefFits(r.CheckUps, pool, poolSize, true)) return "CheckUps";
    if (!RefFits(r.Group, pool, poolSize, true)) return "Group";
    return nullptr;
}

FormatDbStatus Fail(FormatDbStatus status, std::string* why, const std::string& text) {
    if (why) *why = text;
    return status;
}

// An open that failed, told by the error it left: a file that is not there
// is missing (the database is incomplete), any other cause is named.
FormatDbStatus FailOpen(const std::string& path, std::string* why) {
    // This is read before any other call can overwrite the last error.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return Fail(FormatDbStatus::Missing, why, path + " is missing");
    return Fail(FormatDbStatus::Unreadable, why,
                path + " cannot be opened: " + TAVRO::System::Strings::SystemErrorReason(error));
}

// Reads a whole file of at most `limit` bytes; a larger file is not read.
FormatDbStatus ReadCapped(const std::string& path, size_t limit, std::vector<uint8_t>& bytes,
                          std::string* why) {
    TFile file;
    file.AccessMode = GENERIC_READ;
    file.ShareMode = FILE_SHARE_READ;
    if (!file.Open(TStr(path.c_str()))) return FailOpen(path, why);
    // A size of all ones is taken as a failed query.
    const uint32_t size = file.Size();
    if (size == 0xFFFFFFFFu) {
        file.Close();
        return Fail(FormatDbStatus::Unreadable, why, path + " has no size");
    }
    // The cap is checked before any memory is taken, so an oversized file costs no allocation.
    if (size > limit) {
        file.Close();
        return Fail(FormatDbStatus::Damaged, why,
                    path + " is " + std::to_string(size) + " bytes long");
    }
    bytes.assign(size, 0);
    const bool ok = size == 0 || file.Read(bytes.data(), size);
    file.Close();
    return ok ? FormatDbStatus::Loaded
              : Fail(FormatDbStatus::Unreadable, why, path + " cannot be read");
}

// The same through the engine's file, opened as the multithreaded scan opens
// the database: an existing file, read and write access, read sharing. An
// open or a read that fails is reported by the file.
FormatDbStatus ReadCappedThroughEngine(const std::string& path, size_t limit,
                                       std::vector<uint8_t>& bytes, std::string* why) {
    ZEMTA::X_File file(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL,
                       OPEN_EXISTING);
    if (!file.OpenExisting(ZEMTA::UnicodeString::FromUtf16(win32::Utf8ToUtf16(path))))
        return FailOpen(path, why);
    const int64_t size = file.Size();
    // A negative size is a failed query; the file is closed before either report.
    if (size < 0 || static_cast<uint64_t>(size) > limit) {
        file.Close();
        return size < 0 ? Fail(FormatDbStatus::Unreadable, why, path + " has no size")
                        : Fail(FormatDbStatus::Damaged, why,
                               path + " is " + std::to_string(size) + " bytes long");
    }
    const auto wanted = static_cast<uint32_t>(size);
    bytes.assign(wanted, 0);
    uint32_t got = 0;
    // A read may return fewer bytes than asked, so the loop continues from where the last one
    // ended until all have arrived.
    while (got < wanted) {
        const uint32_t n = file.Read(bytes.data() + got, wanted - got);
        if (n == 0 || n == 0xFFFFFFFFu) break;  // the end came early, or a reported failure
        got += n;
    }
    file.Close();
    // A loop that stopped early, on an end or a failure, leaves got short and reports the file as
    // unreadable.
    return got == wanted ? FormatDbStatus::Loaded
                         : Fail(FormatDbStatus::Unreadable, why, path + " cannot be read");
}

bool WriteWhole(const std::string& path, const uint8_t* bytes, size_t size) {
    TFile file;
    if (!file.Create(TStr(path.c_str()))) return false;
    const bool ok = size == 0 || file.Write(bytes, static_cast<uint32_t>(size));
    const DWORD error = GetLastError();
    file.Close();
    SetLastError(error);  // the reason of a failed write, not of the close
    return ok;
}

bool FailSave(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// Writes a temporary file and reads it back: true when it holds exactly the
// bytes.
bool WriteChecked(const std::string& path, const uint8_t* bytes, size_t size, std::string* why) {
    if (!WriteWhole(path, bytes, size))
        return FailSave(why, path + " cannot be written: " +
                                 TAVRO::System::Strings::SystemErrorReason(GetLastError()));
    std::vector<uint8_t> back;
    // The cap equals the written size, so a file that came back longer fails here as too large.
    if (ReadCapped(path, size, back, nullptr) != FormatDbStatus::Loaded)
        return FailSave(why, path + " cannot be read back");
    if (back.size() != size || (size != 0 && std::memcmp(back.data(), bytes, size) != 0))
        return FailSave(why, path + " does not read back as written");
    return true;
}

// The file layer does not report a failed rename: the reason goes with the names.
bool Replace(const std::string& from, const std::string& to, std::string* why) {
    // MOVEFILE_REPLACE_EXISTING lets the temporary take the place of an existing file.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    const std::string reason = TAVRO::System::Strings::SystemErrorReason(GetLastError());
    return FailSave(why, to + " cannot be replaced by " + from + ": " + reason);
}

}  // namespace

std::string FormatDatabaseFolder() { return win32::ProgramFolder(); }

bool FormatDatabaseExists(const std::string& folder) {
    // Both files must be present; their contents are not looked at.
    return Exists(Join(folder, kFormatTableFile)) && Exists(Join(folder, kFormatPoolFile));
}

FormatDbStatus ParseFormatDatabase(const uint8_t* table, size_t tableSize, const uint8_t* pool,
                                   size_t poolSize, TFormatStore& store, std::string* why) {
    // Each fault names the file that holds it, so that the user knows which
    // one to replace.
    const std::string tableFile = kFormatTableFile;
    // Any other length is damage, so the record loads below never read past the end of a short
    // table.
    if (tableSize != kFormatTableFileSize) {
        return Fail(FormatDbStatus::Damaged, why,
                    tableFile + " has " + std::to_string(tableSize) + " bytes instead of " +
                        std::to_string(kFormatTableFileSize));
    }
    if (poolSize > kFormatPoolLimit) {
        return Fail(FormatDbStatus::Damaged, why,
                    std::string(kFormatPoolFile) + " has " + std::to_string(poolSize) +
                        " bytes, more than " + std::to_string(kFormatPoolLimit));
    }
    const uint32_t count = layout::Le32(table);
    if (count > kFormatSlots)
        return Fail(FormatDbStatus::Damaged, why,
                    tableFile + " counts " + std::to_string(count) + " formats, more than " +
                        std::to_string(kFormatSlots));

    // The new store is filled apart from the caller's, so on any failure below the caller's store
    // is left as it was.
    auto fresh = std::make_unique<TFormatStore>();
    // Every slot is loaded, used or not, so that a table saved from this store writes the unused
    // slots back unchanged; slot i starts at byte 4 + i * kStoredSize.
    for (uint32_t i = 0; i < kFormatSlots; ++i) {
        fresh->Records[i] = FormatRecord::Load(table + 4 + i * FormatRecord::kStoredSize);
        if (i >= count) continue;  // slots past the count carry no meaning
        if (const char* field = BadField(fresh->Records[i], pool, poolSize)) {
            return Fail(FormatDbStatus::Damaged, why,
                        "record " + std::to_string(i) + " of " + tableFile + ": its " + field +
                            " lies outside " + kFormatPoolFile);
        }
    }
    fresh->Count = count;
    // A failed reset is reported as a read failure, not as damage.
    if (!fresh->Pool.Reset(static_cast<uint32_t>(poolSize))) {
        return Fail(FormatDbStatus::Unreadable, why, "no memory for the pool");
    }
    if (poolSize != 0) {
        std::memcpy(fresh->Pool.Data, pool, poolSize);
        fresh->Pool.Used = static_cast<uint32_t>(poolSize);
    }
    store.Swap(*fresh);
    return FormatDbStatus::Loaded;
}

FormatDbStatus LoadFormatDatabase(const std::string& folder, TFormatStore& store,
                                  std::string* why) {
    const std::string tablePath = Join(folder, kFormatTableFile);
    const std::string poolPath = Join(folder, kFormatPoolFile);
    // Both files are looked for before either is read, so a missing pool is reported as missing
    // even when the table is also damaged.
    for (const std::string* path : {&tablePath, &poolPath})
        if (!Exists(*path)) return Fail(FormatDbStatus::Missing, why, *path + " is missing");
    std::vector<uint8_t> table, pool;
    // The table's cap is its exact size: a longer table stops here as damaged, and a shorter one
    // is caught by ParseFormatDatabase.
    FormatDbStatus status = ReadCapped(tablePath, kFormatTableFileSize, table, why);
    if (status != FormatDbStatus::Loaded) return status;
    status = ReadCapped(poolPath, kFormatPoolLimit, pool, why);
    if (status != FormatDbStatus::Loaded) return status;
    return ParseFormatDatabase(table.data(), table.size(), pool.data(), pool.size(), store, why);
}

FormatDbStatus LoadFormatDatabaseThroughEngine(const std::string& folder, TFormatStore& store,
                                               std::string* why) {
    // There is no separate existence check here; FailOpen turns a not-found open into Missing.
    std::vector<uint8_t> table, pool;
    FormatDbStatus status =
        ReadCappedThroughEngine(Join(folder, kFormatTableFile), kFormatTableFileSize, table, why);
    if (status != FormatDbStatus::Loaded) return status;
    status = ReadCappedThroughEngine(Join(folder, kFormatPoolFile), kFormatPoolLimit, pool, why);
    if (status != FormatDbStatus::Loaded) return status;
    return ParseFormatDatabase(table.data(), table.size(), pool.data(), pool.size(), store, why);
}

std::string FormatDbFailureText(FormatDbStatus status, const std::string& why) {
    switch (status) {
        case FormatDbStatus::Loaded:
            return {};
        case FormatDbStatus::Missing:
            return LangFill(g(275, "The format database is incomplete: %1."), {why});
        case FormatDbStatus::Unreadable:
            return LangFill(g(276, "The format database cannot be read: %1."), {why});
        case FormatDbStatus::Damaged:
            break;
    }
    // Damaged ends the switch and shares this return with any value the cases do not name.
    return LangFill(g(277, "The format database is damaged: %1."), {why});
}

std::vector<uint8_t> FormatTableBytes(const TFormatStore& store) {
    std::vector<uint8_t> bytes(kFormatTableFileSize, 0);
    // This is the layout ParseFormatDatabase reads: the count, then every slot, used or not.
    layout::PutLe32(bytes.data(), store.Count);
    for (uint32_t i = 0; i < kFormatSlots; ++i)
        store.Records[i].Store(bytes.data() + 4 + i * FormatRecord::kStoredSize);
    return bytes;
}

bool SaveFormatDatabase(const std::string& folder, TFormatStore& store, std::string* why) {
    // It is called before the table is built, so the references written are those left after
    // ShrinkPool.
    store.ShrinkPool();
    const std::vector<uint8_t> table = FormatTableBytes(store);
    const uint8_t* pool = store.Pool.Data;
    // An absent pool buffer writes an empty pool file.
    const size_t poolSize = pool != nullptr ? store.Pool.Used : 0;

    // Never write what the reader would refuse.
    auto check = std::make_unique<TFormatStore>();
    // The bytes are parsed into a throwaway store, so the caller's store is untouched by this
    // check.
    if (ParseFormatDatabase(table.data(), table.size(), pool, poolSize, *check) !=
        FormatDbStatus::Loaded)
        return FailSave(why, "the store does not form a database");

    const std::string tablePath = Join(folder, kFormatTableFile);
    const std::string poolPath = Join(folder, kFormatPoolFile);
    const std::string tableTemp = tablePath + ".tmp";
    const std::string poolTemp = poolPath + ".tmp";
    // Each step runs only if the one before succeeded; both temporaries are complete and verified
    // before any original is replaced.
    bool ok = WriteChecked(poolTemp, pool, poolSize, why) &&
              WriteChecked(tableTemp, table.data(), table.size(), why) &&
              Replace(poolTemp, poolPath, why) && Replace(tableTemp, tablePath, why);
    if (!ok) {
        // This removes whatever temporaries are left; a temporary already renamed no longer exists
        // under its name.
        DeleteFileA(poolTemp.c_str());
        DeleteFileA(tableTemp.c_str());
    }
    return ok;
}

bool FlushFormatDatabase(const std::string& folder, TFormatStore& store,
                         const std::vector<std::string>& listItems, std::string* why) {
    auto kept = std::make_unique<TFormatStore>();
    // Signature and footer are turned back into hex text for AddRecord; an empty run gives an
    // empty text.
    auto hexOf = [&store](PoolRef ref) {
        FormatBytes bytes = store.Bytes(ref);
        return bytes.Size == 0 ? TStr() : BytesToHexText(bytes.Data, bytes.Size, 16);
    };
    for (size_t i = 0; i < listItems.size(); ++i) {
        // List item i stands for record i; removed items and items past the count are dropped, so
        // later records move down: with item 1 of three removed, record 2 becomes record 1.
        if (listItems[i] == kRemovedFormatItem || i >= store.Count) continue;
        const FormatRecord& r = store.Records[i];
        FormatStoreResult result =
            kept->AddRecord(store.Text(r.Name), store.Text(r.Extension), hexOf(r.Signature),
                            r.Offset, store.Text(r.SizeFromFile), hexOf(r.Footer), r.MaxSize,
                            store.Text(r.CheckUps), store.Text(r.Group));
        // The first record that cannot be added ends the flush before anything is written.
        if (result != FormatStoreResult::Stored)
            return FailSave(why, "format " + std::to_string(i) + " cannot be kept");
    }
    if (!SaveFormatDatabase(folder, *kept, why)) return false;
    // The caller's store is reloaded from the files just written, so it matches the disk; a failed
    // save leaves it unchanged.
    return LoadFormatDatabase(folder, store, why) == FormatDbStatus::Loaded;
}
