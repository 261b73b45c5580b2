// modfile.cpp -- the MOD writer.
#include "assets/modfile.h"

#include "sound/pt.h"

#include <algorithm>

namespace {

// The header's length field counts 16-bit words, so 65535 words is the limit, which is 131070
// bytes.
constexpr uint32_t forge_mod_max_words = 0xFFFF;

// Stores the reason only when error is non-null, and returns false so a check can return this call
// directly.
bool forge_mod_fail(std::string *error, const std::string &why) {
    if (error) *error = why;
    return false;
}

// Writes exactly width bytes. Text longer than width is cut off, and shorter text is padded with
// zeros; the checks keep the title and names within their fields.
void put_text(std::vector<uint8_t> &out, const std::string &text, size_t width) {
    for (size_t i = 0; i < width; i++) out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

// Writes the low 16 bits big-endian; for example, 0x1234 becomes 0x12 then 0x34.
void put_word(std::vector<uint8_t> &out, uint32_t word) {
    out.push_back(uint8_t(word >> 8));
    out.push_back(uint8_t(word));
}

std::string forge_mod_signature(int32_t channels) {
    switch (channels) {
    case 2: return "2CHN";
    case 4: return "M.K.";
    case 6: return "6CHN";
    case 8: return "8CHN";
    // For example, 10 channels give "10CH". The check allows only even counts from 2 to 32, so
    // this branch always yields four characters.
    default: return std::to_string(channels) + "CH";
    }
}

bool forge_mod_check(const forge_mod_song &song, std::string *error) {
    const int32_t c = song.channels;
    if (c < 2 || c > 32 || c % 2 != 0)
        return forge_mod_fail(error, "channel count must be even, 2..32");
    if (song.title.size() > 20) return forge_mod_fail(error, "title longer than 20 characters");
    if (song.samples.size() > size_t(FORGE_MOD_SAMPLES))
        return forge_mod_fail(error, "more than 31 samples");
    if (song.orders.empty() || song.orders.size() > size_t(FORGE_MOD_ORDERS))
        return forge_mod_fail(error, "the order list needs 1..128 entries");
    // The restart position must index an existing order entry.
    if (song.restart >= song.orders.size())
        return forge_mod_fail(error, "restart position beyond the song");
    // The file holds patterns 0 up to the highest the order list names, and
    // the sample data follows right after: no pattern may be missing or extra.
    const size_t highest = *std::max_element(song.orders.begin(), song.orders.end());
    // Orders are bytes and could name up to 255, but the file format allows only 0..127.
    if (highest > 127) return forge_mod_fail(error, "pattern numbers are 0..127");
    // For example, orders {0, 3, 1} need exactly four patterns.
    if (song.patterns.size() != highest + 1)
        return forge_mod_fail(error, "the patterns must be exactly 0.." + std::to_string(highest));
    for (size_t p = 0; p < song.patterns.size(); p++) {
        const std::vector<forge_mod_cell> &cells = song.patterns[p].cells;
        // Each pattern is 64 rows times the channel count, so 640 cells for 10 channels.
        if (cells.size() != size_t(FORGE_MOD_ROWS) * size_t(c))
            return forge_mod_fail(error, "pattern " + std::to_string(p) + " is not 64 rows");
        // The sample number must fit in two nibbles (at most 31), the period in 12 bits and the
        // effect in 4 bits, matching the cell encoding below.
        for (const forge_mod_cell &cell : cells)
            if (cell.sample > FORGE_MOD_SAMPLES || cell.period > 0xFFF || cell.effect > 15)
                return forge_mod_fail(error, "pattern " + std::to_string(p) + " has a bad cell");
    }
    for (size_t s = 0; s < song.samples.size(); s++) {
        const forge_mod_sample &smp = song.samples[s];
        const std::string which = "sample " + std::to_string(s + 1);
        if (smp.name.size() > 22) return forge_mod_fail(error, which + ": name too long");
        // An odd length rounds up to a whole word: 131071 bytes would need 65536 words and is
        // rejected.
        if ((smp.data.size() + 1) / 2 > forge_mod_max_words)
            return forge_mod_fail(error, which + ": longer than 131070 bytes");
        if (smp.finetune > 15 || smp.volume > 64)
            return forge_mod_fail(error, which + ": finetune 0..15, volume 0..64");
        if (smp.loop_start % 2 != 0 || smp.loop_length % 2 != 0)
            return forge_mod_fail(error, which + ": loop values must be even");
        // Only lengths above 2 count as loops. The loop must end within the data as padded to
        // even; for example, 101 bytes count as 102.
        if (smp.loop_length > 2 &&
            size_t(smp.loop_start) + smp.loop_length > smp.data.size() + smp.data.size() % 2)
            return forge_mod_fail(error, which + ": loop beyond the sample");
    }
    return true;
}

}  // namespace

forge_mod_pattern forge_mod_blank_pattern(int32_t channels) {
    forge_mod_pattern p;
    p.cells.resize(size_t(FORGE_MOD_ROWS) * size_t(channels));
    return p;
}

forge_mod_cell &forge_mod_at(forge_mod_pattern &p, int32_t channels, int32_t row, int32_t channel) {
    return p.cells[size_t(row) * size_t(channels) + size_t(channel)];
}

uint16_t forge_mod_period(int32_t note) {
    return note >= 0 && note < FORGE_MOD_NOTES ? pt_period_table[0][note] : 0;
}

std::vector<uint8_t> forge_mod_write(const forge_mod_song &song, std::string *error) {
    std::vector<uint8_t> out;
    // On failure the vector stays empty and the reason is already in *error.
    if (!forge_mod_check(song, error)) return out;
    put_text(out, song.title, 20);
    for (int32_t s = 0; s < FORGE_MOD_SAMPLES; s++) {
        // Slots past the last sample become empty headers: no name, zero length and no loop.
        if (size_t(s) >= song.samples.size()) {
            put_text(out, "", 22);
            put_word(out, 0);
            out.push_back(0);
            out.push_back(0);
            put_word(out, 0);
            put_word(out, 1);  // the customary "no loop": one word
            continue;
        }
        const forge_mod_sample &smp = song.samples[size_t(s)];
        // A loop length of 0 or 2 bytes is written as no loop, with start 0 and a length of one
        // word.
        const bool looped = smp.loop_length > 2;
        put_text(out, smp.name, 22);
        put_word(out, uint32_t((smp.data.size() + 1) / 2));
        out.push_back(smp.finetune);
        out.push_back(smp.volume);
        // The check made both loop values even, so halving them is exact.
        put_word(out, looped ? smp.loop_start / 2 : 0);
        put_word(out, looped ? smp.loop_length / 2 : 1);
    }
    out.push_back(uint8_t(song.orders.size()));
    out.push_back(song.restart);
    for (int32_t i = 0; i < FORGE_MOD_ORDERS; i++)
        out.push_back(size_t(i) < song.orders.size() ? song.orders[size_t(i)] : 0);
    put_text(out, forge_mod_signature(song.channels), 4);
    for (const forge_mod_pattern &p : song.patterns)
        for (const forge_mod_cell &cell : p.cells) {
            // Byte 0 takes the sample's high nibble and period bits 8..11. Sample 0x13 with period
            // 0x1AC gives 0x11 0xAC, then 0x3 followed by the effect nibble, then the parameter.
            out.push_back(uint8_t((cell.sample & 0xF0) | (cell.period >> 8)));
            out.push_back(uint8_t(cell.period));
            out.push_back(uint8_t((cell.sample & 0x0F) << 4 | cell.effect));
            out.push_back(cell.param);
        }
    for (const forge_mod_sample &smp : song.samples) {
        for (int8_t v : smp.data) out.push_back(uint8_t(v));
        // Padding odd data to even keeps the bytes in step with the word counts written in the
        // headers.
        if (smp.data.size() % 2 != 0) out.push_back(0);
    }
    // On success, any earlier error text is cleared.
    if (error) error->clear();
    return out;
}
