/*
 * Lays entries out by a running sum from the end of the header, and judges an existing directory
 * by the same rule. The check compares ids by index, then walks the entries by offset to find gaps
 * and overlaps, and changes nothing.
 */
#include "archive/Canonical.h"

#include "archive/EntryNumbers.h"

#include <algorithm>
#include <numeric>

std::int64_t layOutCanonically(TDRSEntry (&directory)[DRSEntryCount], const TDRSSizes& sizes, bool setIds)
{
    // Kept in 64 bits because 144 sizes can add up past the 32-bit range; writtenHeader tests the
    // returned end against its limit.
    std::int64_t end = DRSHeaderSize;
    for (std::int32_t i = 0; i < DRSEntryCount; ++i) {
        directory[i].Offset = static_cast<std::int32_t>(end);
        directory[i].Size = sizes[static_cast<std::size_t>(i)];
        if (setIds)
            directory[i].Id = DRSFirstId + i;
        end += directory[i].Size;
    }
    return end;
}

std::vector<TDRSDeparture> departuresFromCanonical(const TDRSHeader& header, std::int64_t fileLength)
{
    using Kind = TDRSDeparture::Kind;
    std::vector<TDRSDeparture> departures;
    const TDRSEntry* records = header.Directory;
    for (int i = 0; i < DRSEntryCount; ++i)
        if (records[i].Id != DRSFirstId + i)
            departures.push_back({Kind::Id, entryLabel(i) + " has id " + std::to_string(records[i].Id) +
                                                ", not " + std::to_string(DRSFirstId + i)});

    std::vector<int> byOffset(DRSEntryCount);
    std::iota(byOffset.begin(), byOffset.end(), 0);
    // Stable, so entries at equal offsets stay in index order: an empty entry 3 sharing its offset
    // with entry 4 is not misplaced.
    std::stable_sort(byOffset.begin(), byOffset.end(), [&](int a, int b) { return records[a].Offset < records[b].Offset; });
    if (!std::is_sorted(byOffset.begin(), byOffset.end()))
        departures.push_back({Kind::Placement, "the entries' data are not in index order"});

    std::int64_t end = DRSHeaderSize;
    int last = -1;
    for (int i : byOffset) {
        const TDRSEntry& record = records[i];
        const std::string entry = entryLabel(i);
        // With `end` at 1904, an offset of 1910 leaves a gap of 6, and 1900 is an overlap unless
        // the entry is empty.
        if (record.Offset > end)
            departures.push_back(
                {Kind::Placement, "a gap of " + std::to_string(record.Offset - end) + " bytes before " + entry});
        else if (record.Offset < end && record.Size > 0)
            departures.push_back({Kind::Placement, entry + (last < 0 ? std::string(" overlaps the header")
                                                                     : " overlaps " + entryLabel(last))});
        // An entry lying inside an earlier one moves neither `end` nor `last`, so a later overlap
        // names the entry that reaches furthest.
        if (record.Offset + std::int64_t(record.Size) > end) {
            end = record.Offset + std::int64_t(record.Size);
            last = i;
        }
    }
    if (end > fileLength)
        departures.push_back({Kind::Placement, entryLabel(last) + " runs past the end of the file"});
    else if (fileLength > end)
        departures.push_back({Kind::Placement, std::to_string(fileLength - end) + " bytes after the last entry"});
    return departures;
}
