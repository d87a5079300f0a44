/*
 * Picks a winning patch for each entry and lists the entries whose patches disagree. For each
 * entry the patches that touch it are gathered bottom first, a winner is taken from them, and
 * every one is compared with the winner by hash and, failing that, by decoded samples. Decoding is
 * the costly step, so callers do well to plan once and pass the result on.
 */
#include "mods/Conflicts.h"

#include "convert/SoundReader.h"

#include <algorithm>

namespace {

// The decoded samples of a WAV image, with its rate and channels; nothing when it cannot be decoded.
struct Decoded {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;
    // Samples compare as floats: 0 equals -0, but a NaN differs even from itself, so sounds
    // holding one agree only by their hash.
    bool operator==(const Decoded&) const = default;
};

std::optional<Decoded> decode(const std::vector<std::uint8_t>& image)
{
    SoundReader reader(image.data(), image.size());
    if (!reader.opened())
        return std::nullopt;
    Decoded decoded {reader.sampleRate(), reader.channels(), {}};
    std::vector<float> block(std::size_t(4096) * std::size_t(decoded.channels));
    // A read counts frames, not floats: 1000 stereo frames append 2000 samples, and the stale rest
    // of the block is left out.
    while (const std::int64_t read = reader.read(block.data(), 4096))
        decoded.samples.insert(decoded.samples.end(), block.begin(), block.begin() + read * decoded.channels);
    return decoded;
}

} // namespace

bool sameSound(const PatchSound& one, const PatchSound& other)
{
    if (one.sha256 == other.sha256)
        return true;
    const std::optional<Decoded> first = decode(readSound(one));
    // Bytes that differ and cannot be decoded count as different sounds, which reports a conflict
    // rather than hiding one.
    if (!first)
        return false;
    const std::optional<Decoded> second = decode(readSound(other));
    return second && *first == *second;
}

namespace {

// The patches that put a sound into `index`, bottom first.
std::vector<std::size_t> patchesOf(const std::vector<KeptPatch>& patches, int index)
{
    std::vector<std::size_t> touching;
    for (std::size_t i = 0; i < patches.size(); ++i)
        if (patches[i].find(index))
            touching.push_back(i);
    return touching;
}

// The chosen patch where the player chose one of `touching`, else the last of them.
std::pair<std::size_t, bool> winnerOf(const std::vector<KeptPatch>& patches, const std::vector<std::size_t>& touching,
                                      const Choice* choice)
{
    // A choice naming a patch that does not touch this entry falls through to the order.
    // `touching` must not be empty, or back() is undefined.
    if (choice)
        for (std::size_t i : touching)
            if (patches[i].name() == choice->patch)
                return {i, true};
    return {touching.back(), false};
}

} // namespace

StackPlan planStack(const std::vector<KeptPatch>& patches, const std::vector<Choice>& choices)
{
    StackPlan plan;
    for (int index = 0; index < DRSEntryCount; ++index) {
        const std::vector<std::size_t> touching = patchesOf(patches, index);
        if (touching.empty())
            continue;
        const auto found = std::find_if(choices.begin(), choices.end(), [&](const Choice& c) { return c.index == index; });
        const auto [winner, chosen] = winnerOf(patches, touching, found == choices.end() ? nullptr : &*found);
        plan.winners[std::size_t(index)] = winner;
        const PatchSound& won = *patches[winner].find(index);
        // The winner matches itself by hash, so an entry with a single patch decodes nothing and
        // is no conflict.
        const bool agreed = std::all_of(touching.begin(), touching.end(),
                                        [&](std::size_t i) { return sameSound(*patches[i].find(index), won); });
        if (!agreed)
            plan.conflicts.push_back({index, touching, winner, chosen});
    }
    return plan;
}
