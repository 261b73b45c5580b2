// music_score.cpp -- the production's music, written row by row: "Velmora 7",
// A minor, 3'38".
//
// The song follows the scene script order by order:
//
//   orders  0-1   opening pictures   speed 15, an eighth note per row (88 BPM):
//                                    choir, wind and bells, then a flute; a
//                                    ritardando and a held dominant at the end
//   orders  2-5   panorama, 3D scene speed 6, a sixteenth per row (110 BPM):
//                                    the beat arrives, the main theme, a bridge
//   orders  6-9   endless zoom       half time, choir and flute; a riser into
//                                    800, a break while the picture blurs
//   orders 10-14  3D scene, flares   speed 5 (132 BPM): Andalusian cadence,
//                                    bass in sixteenths, chip arpeggios; from
//                                    1432 everything winds down under the fade
//   orders 15-18  cards, credits     speed 6, C major: bells, claps, swing
//   orders 19-22  everything         the theme over the full band
//   order  23     finale             a last climax, a held chord in A major
//                                    slowing to speed 12, then F00 on row 57
//
// Channels: 0 kick, booms and the opening's riser, 1 snare, clap and toms,
// 2 hats, shaker, wind and risers, 3 bass, 4 and 5 pads or choir, 6 crash
// and effects or a third choir voice, 7 lead, 8 arpeggios, plucks and bells,
// 9 echoes of the lead or the arpeggio (the same notes three rows later,
// quieter). The song's own commands (speed, break, delay) sit in whichever
// channel has a free effect on their row.
//
// The song is written as one list of rows (the rows each order plays), then
// cut into the 24 patterns.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "assets/music.h"

namespace {

enum : int32_t {
    CH_KICK,
    CH_SNARE,
    CH_HAT,
    CH_BASS,
    CH_PAD1,
    CH_PAD2,
    CH_FX,
    CH_LEAD,
    CH_ARP,
    CH_ECHO,
};

// Effect commands and the extended ones (0xE0 + x).
enum : uint8_t {
    FX_ARPEGGIO = 0x0,
    FX_SLIDE_UP = 0x1,
    FX_SLIDE_DOWN = 0x2,
    FX_PORTA = 0x3,
    FX_VIBRATO = 0x4,
    FX_PORTA_VOL = 0x5,
    FX_VIBRATO_VOL = 0x6,
    FX_TREMOLO = 0x7,
    FX_OFFSET = 0x9,
    FX_VOLSLIDE = 0xA,
    FX_VOLUME = 0xC,
    FX_BREAK = 0xD,
    FX_EXTENDED = 0xE,
    FX_SPEED = 0xF,
};
enum : uint8_t {
    EX_FINE_UP = 0x10,
    EX_FINE_DOWN = 0x20,
    EX_GLISSANDO = 0x30,
    EX_PAN = 0x80,
    EX_RETRIGGER = 0x90,
    EX_FINE_VOL_UP = 0xA0,
    EX_FINE_VOL_DOWN = 0xB0,
    EX_CUT = 0xC0,
    EX_DELAY = 0xD0,
    EX_PATTERN_DELAY = 0xE0,
};

// Rows each order plays: order 1 breaks after its row 31, order 23 stops on
// its row 57.
constexpr int32_t order_rows(int32_t order) {
    return order == 1 ? 32 : order == MUSIC_END_ORDER ? MUSIC_STOP_ROW + 1 : 64;
}
constexpr int32_t order_start(int32_t order) {
    int32_t r = 0;
    for (int32_t o = 0; o < order; o++) r += order_rows(o);
    return r;
}
constexpr int32_t SONG_ROWS = order_start(MUSIC_ORDERS);

// Row of the song: order and row within it.
constexpr int32_t at(int32_t order, int32_t row) { return order_start(order) + row; }
// Bars of sixteen rows from order 2 on.
constexpr int32_t bar(int32_t order, int32_t b, int32_t step = 0) { return at(order, 16 * b + step); }
// The opening's bars of eight rows: 0..7 in order 0, 8..11 in order 1.
constexpr int32_t intro_bar(int32_t b, int32_t step = 0) { return 8 * b + step; }

// MIDI pitch of a name like "A4", "C#5", "Bb3".
int32_t pitch(const char *name) {
    static const int32_t base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int32_t p = base[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#') p++, i++;
    else if (name[i] == 'b') p--, i++;
    return p + 12 * (name[i] - '0' + 1);
}

struct score {
    std::vector<forge_mod_cell> cells = std::vector<forge_mod_cell>(size_t(SONG_ROWS) * MUSIC_CHANNELS);
    std::string error;

    void fail(const char *what, int32_t row, int32_t ch) {
        if (!error.empty()) return;
        int32_t o = 0;
        while (o + 1 < MUSIC_ORDERS && order_start(o + 1) <= row) o++;
        char buf[128];
        std::snprintf(buf, sizeof buf, "%s at order %d row %d channel %d", what, o, row - order_start(o), ch);
        error = buf;
    }
    bool inside(int32_t row, int32_t ch) const {
        return row >= 0 && row < SONG_ROWS && ch >= 0 && ch < MUSIC_CHANNELS;
    }
    forge_mod_cell &cell(int32_t row, int32_t ch) { return cells[size_t(row) * MUSIC_CHANNELS + size_t(ch)]; }
    static bool has_effect(const forge_mod_cell &c) { return c.effect != 0 || c.param != 0; }
    static bool has_note(const forge_mod_cell &c) { return c.period != 0 || c.sample != 0; }
    bool free_effect(int32_t row, int32_t ch) { return inside(row, ch) && !has_effect(cell(row, ch)); }
    bool empty(int32_t row, int32_t ch) {
        return inside(row, ch) && !has_effect(cell(row, ch)) && !has_note(cell(row, ch));
    }

    // A note of instrument s at MIDI pitch p; every cell is written once.
    void note(int32_t row, int32_t ch, music_sample s, int32_t p, uint8_t fx = 0, uint8_t param = 0) {
        if (!inside(row, ch)) return fail("note outside the song", row, ch);
        forge_mod_cell &c = cell(row, ch);
        if (has_note(c)) return fail("two notes", row, ch);
        if (has_effect(c) && (fx != 0 || param != 0)) return fail("two effects", row, ch);
        const music_instrument ins = music_instrument_of(s);
        const int32_t index = p + ins.transpose;
        if (index < 0 || index >= FORGE_MOD_NOTES) return fail("pitch out of range", row, ch);
        // A glide carries no sample number: one would reset the volume to the
        // sample's default.
        c.sample = fx == FX_PORTA || fx == FX_PORTA_VOL ? 0 : ins.sample;
        c.period = forge_mod_period(index);
        if (fx != 0 || param != 0) {
            c.effect = fx;
            c.param = param;
        }
    }
    void effect(int32_t row, int32_t ch, uint8_t fx, uint8_t param) {
        if (!inside(row, ch)) return fail("effect outside the song", row, ch);
        forge_mod_cell &c = cell(row, ch);
        if (has_effect(c)) return fail("two effects", row, ch);
        c.effect = fx;
        c.param = param;
    }
    // Replaces whatever effect the cell holds.
    void force(int32_t row, int32_t ch, uint8_t fx, uint8_t param) {
        if (!inside(row, ch)) return fail("effect outside the song", row, ch);
        cell(row, ch).effect = fx;
        cell(row, ch).param = param;
    }
    // An effect only where the cell has none yet.
    void effect_if_free(int32_t row, int32_t ch, uint8_t fx, uint8_t param) {
        if (free_effect(row, ch)) effect(row, ch, fx, param);
    }
    void volume(int32_t row, int32_t ch, int32_t v) { effect(row, ch, FX_VOLUME, uint8_t(v)); }
    // Cxx on every free row from `from` to `to` inclusive, v0 to v1 in steps.
    void ramp(int32_t from, int32_t to, int32_t ch, int32_t v0, int32_t v1) {
        for (int32_t r = from; r <= to; r++) {
            const int32_t v = to == from ? v1 : v0 + (v1 - v0) * (r - from) / (to - from);
            effect_if_free(r, ch, FX_VOLUME, uint8_t(v));
        }
    }
};

// ---- Lines: melodies and bass lines written as text ----------------------
//
// A line is a list of tokens "PITCH[flags]:ROWS", or "-:ROWS" for a rest.
// Flags: '~' glides into the note (tone portamento), '.' plays it short
// (note cut), '>' accents it.

struct line_style {
    music_sample sample;
    int32_t volume = 0;         // Cxx on each note; 0: the sample's default volume
    int32_t accent = 0;         // volume of accented notes (0: no change)
    uint8_t vibrato = 0;        // 4xy on held notes, after vib_after rows
    int32_t vib_after = 2;
    int32_t vib_min = 6;        // notes at least this long get vibrato
    uint8_t porta = 0x10;       // 3xx speed of glides
    uint8_t cut = 3;            // ECx tick of short notes
    bool silence_rests = true;  // a rest sets the volume to 0 (for looped sounds)
    int32_t transpose = 0;      // semitones added to every pitch
};

struct line_note {
    int32_t row, len, pitch;  // pitch -1: a rest
    bool glide, short_note, accent;
};

std::vector<line_note> parse_line(const char *text, int32_t row, std::string *error) {
    std::vector<line_note> out;
    const char *p = text;
    while (*p) {
        while (*p == ' ') p++;
        if (!*p) break;
        char name[8] = {};
        size_t n = 0;
        line_note ln{row, 0, -1, false, false, false};
        while (*p && *p != ':' && *p != '~' && *p != '.' && *p != '>' && n < 4) name[n++] = *p++;
        for (; *p == '~' || *p == '.' || *p == '>'; p++) {
            ln.glide |= *p == '~';
            ln.short_note |= *p == '.';
            ln.accent |= *p == '>';
        }
        if (*p != ':' || n == 0) {
            *error = std::string("bad token in line \"") + text + "\"";
            return {};
        }
        p++;
        while (*p >= '0' && *p <= '9') ln.len = ln.len * 10 + (*p++ - '0');
        if (ln.len <= 0) {
            *error = std::string("bad length in line \"") + text + "\"";
            return {};
        }
        if (name[0] != '-') ln.pitch = pitch(name);
        out.push_back(ln);
        row += ln.len;
    }
    return out;
}

// Writes a line from `row` on; returns the row after it.
int32_t line(score &s, int32_t row, int32_t ch, const line_style &st, const char *text) {
    std::vector<line_note> notes = parse_line(text, row, &s.error);
    for (size_t i = 0; i < notes.size(); i++) {
        const line_note &n = notes[i];
        if (n.pitch < 0) {
            if (st.silence_rests && (i == 0 || !notes[i - 1].short_note)) s.effect_if_free(n.row, ch, FX_VOLUME, 0);
            continue;
        }
        const int32_t vol = n.accent && st.accent ? st.accent : st.volume;
        const int32_t p = n.pitch + st.transpose;
        // One effect per cell: a glide wins, then the volume, then the cut,
        // which moves to the next row when the note's own row is taken.
        if (n.glide) {
            s.note(n.row, ch, st.sample, p, FX_PORTA, st.porta);
            for (int32_t r = n.row + 1; r < n.row + n.len && r < n.row + 3; r++)
                s.effect_if_free(r, ch, FX_PORTA, 0);
        } else if (vol) {
            s.note(n.row, ch, st.sample, p, FX_VOLUME, uint8_t(vol));
        } else if (n.short_note) {
            s.note(n.row, ch, st.sample, p, FX_EXTENDED, uint8_t(EX_CUT | st.cut));
        } else {
            s.note(n.row, ch, st.sample, p);
        }
        if (n.short_note && (n.glide || vol) && n.len > 1) s.effect_if_free(n.row + 1, ch, FX_VOLUME, 0);
        if (st.vibrato && n.len >= st.vib_min && !n.short_note)
            for (int32_t r = n.row + st.vib_after; r < n.row + n.len; r++)
                s.effect_if_free(r, ch, FX_VIBRATO, st.vibrato);
    }
    return notes.empty() ? row : notes.back().row + notes.back().len;
}

// The echo: channel `from`'s notes and effects copied `delay` rows later onto
// channel `to` at `factor` of their volume, over the rows first .. last - 1
// of the source. Only empty cells are written.
void echo(score &s, int32_t from, int32_t to, int32_t first, int32_t last, int32_t delay, double factor) {
    for (int32_t r = first; r < last; r++) {
        const int32_t d = r + delay;
        if (!s.inside(d, to) || !s.empty(d, to)) continue;
        const forge_mod_cell src = s.cell(r, from);
        forge_mod_cell &dst = s.cell(d, to);
        if (score::has_note(src)) {
            dst.sample = src.sample;
            dst.period = src.period;
            int32_t vol = src.effect == FX_VOLUME ? src.param : 0;
            if (vol == 0 && src.sample) vol = music_instrument_of(music_sample(src.sample)).volume;
            if (src.effect == FX_PORTA || src.effect == FX_PORTA_VOL) {
                dst.effect = src.effect;
                dst.param = src.param;
            } else {
                dst.effect = FX_VOLUME;
                dst.param = uint8_t(vol * factor + 0.5);
                if (src.effect == FX_EXTENDED && (src.param & 0xF0) == EX_CUT) s.effect_if_free(d + 1, to, FX_VOLUME, 0);
            }
            continue;
        }
        switch (src.effect) {
        case FX_VOLUME:
            dst.effect = FX_VOLUME;
            dst.param = uint8_t(src.param * factor + 0.5);
            break;
        case FX_ARPEGGIO:
        case FX_SLIDE_UP:
        case FX_SLIDE_DOWN:
        case FX_PORTA:
        case FX_VIBRATO:
        case FX_PORTA_VOL:
        case FX_VIBRATO_VOL:
        case FX_VOLSLIDE:
            dst.effect = src.effect;
            dst.param = src.param;
            break;
        default:
            break;
        }
    }
}

// ---- Drums ---------------------------------------------------------------

struct hit {
    char key;
    music_sample sample;
    const char *pitch;
    int32_t volume;  // 0: default
    uint8_t fx, param;
};

// A pattern string, one character per row from `row` on; '.' is nothing.
void drums(score &s, int32_t row, int32_t ch, const char *pattern, const std::vector<hit> &kit) {
    if (std::strlen(pattern) != 16) return s.fail("a drum bar is sixteen rows", row, ch);
    for (int32_t i = 0; pattern[i]; i++) {
        if (pattern[i] == '.') continue;
        const hit *h = nullptr;
        for (const hit &k : kit)
            if (k.key == pattern[i]) h = &k;
        if (!h) return s.fail("unknown drum", row + i, ch);
        if (h->volume)
            s.note(row + i, ch, h->sample, pitch(h->pitch), FX_VOLUME, uint8_t(h->volume));
        else
            s.note(row + i, ch, h->sample, pitch(h->pitch), h->fx, h->param);
    }
}

// The reversed cymbal, started `ticks` player ticks before the beat it leads
// into: the sample offset (9xx) that makes its last sample fall on the beat.
// It lasts 1.3 s at the rate of C4 (24803 Hz), 32244 samples.
uint8_t swell_offset(int32_t ticks) {
    const int32_t heard = int32_t(ticks / 44.1 * 24803.0);
    const int32_t skip = 32244 - heard;
    return uint8_t(skip <= 0 ? 0 : (skip + 128) / 256);
}

// ---- Harmony ---------------------------------------------------------------

struct chord {
    const char *root;     // bass root
    const char *pad[3];   // voicing, low to high
    const char *tones[4]; // arpeggio tones, low to high
    uint8_t arp;          // 0xy arpeggio above the chip's root
};

const chord AM = {"A1", {"A3", "C4", "E4"}, {"A4", "C5", "E5", "A5"}, 0x37};
const chord FM = {"F1", {"A3", "C4", "F4"}, {"F4", "A4", "C5", "F5"}, 0x47};
const chord CM = {"C2", {"G3", "C4", "E4"}, {"G4", "C5", "E5", "G5"}, 0x47};
const chord GM = {"G1", {"G3", "B3", "D4"}, {"G4", "B4", "D5", "G5"}, 0x47};
const chord DM = {"D2", {"A3", "D4", "F4"}, {"F4", "A4", "D5", "F5"}, 0x37};
const chord EM = {"E1", {"G#3", "B3", "E4"}, {"E4", "G#4", "B4", "E5"}, 0x47};

// Bass line of one bar from a template of semitones above the chord's root.
void bass_bar(score &s, int32_t row, const chord &c, const char *tmpl, const line_style &st) {
    // The template's numbers become pitch names through the root.
    std::string text;
    const int32_t root = pitch(c.root);
    static const char *names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    for (const char *p = tmpl; *p;) {
        while (*p == ' ') p++;
        if (!*p) break;
        std::string tok;
        while (*p && *p != ' ') tok += *p++;
        if (tok[0] == '-') {
            text += tok + " ";
            continue;
        }
        size_t k = 0;
        int32_t off = 0;
        bool neg = tok[0] == 'n';
        if (neg) k++;
        while (k < tok.size() && tok[k] >= '0' && tok[k] <= '9') off = off * 10 + (tok[k++] - '0');
        const int32_t pch = root + (neg ? -off : off);
        text += std::string(names[pch % 12]) + char('0' + pch / 12 - 1) + tok.substr(k) + " ";
    }
    line(s, row, CH_BASS, st, text.c_str());
}

// Arpeggio of chord tones by index (0..3), one note every `step` rows.
void arp_bar(score &s, int32_t row, int32_t ch, const chord &c, const char *idx, int32_t step,
             music_sample smp, int32_t volume, int32_t transpose = 0) {
    for (int32_t i = 0; idx[i]; i++) {
        if (idx[i] == '.') continue;
        const int32_t p = pitch(c.tones[idx[i] - '0']) + transpose;
        if (volume)
            s.note(row + i * step, ch, smp, p, FX_VOLUME, uint8_t(volume - (i % 2 ? 4 : 0)));
        else
            s.note(row + i * step, ch, smp, p);
    }
}

// Pads or choir: the chord's voicing on the given channels; a voice that
// keeps its pitch is held, one that moves glides when glide is set.
void pad_bar(score &s, int32_t row, std::initializer_list<int32_t> chans, const chord &c, const chord *prev,
             music_sample smp, int32_t volume, uint8_t glide) {
    int32_t v = 0;
    const int32_t first = 3 - int32_t(chans.size());  // two channels take the upper two voices
    for (int32_t ch : chans) {
        const int32_t voice = first + v++;
        const int32_t p = pitch(c.pad[voice]);
        if (prev && pitch(prev->pad[voice]) == p) continue;
        if (prev && glide) {
            s.note(row, ch, smp, p, FX_PORTA, glide);
            s.effect_if_free(row + 1, ch, FX_PORTA, 0);
        } else {
            s.note(row, ch, smp, p, FX_VOLUME, uint8_t(volume));
        }
    }
}

// ---- The themes ----------------------------------------------------------

// Main theme over Am F C G, two four-bar halves; the bridge over Dm F E E.
const char *const THEME_A = "A4:3 C5:3 E5:4 D5:2 C5:2 D5:2  E5:6 C5:4 A4:6  "
                            "G4:3 C5:3 E5:4 D5:2 E5:2 G5:2  G5:6 D5:4 B4:6";
const char *const THEME_A2 = "A4:3 C5:3 E5:4 A5:2 G5:2 E5:2  F5:6 E5:4 C5:6  "
                             "E5:3 D5:3 C5:4 G4:2 A4:2 C5:2  B4:6 D5:4 E5:6";
const char *const THEME_B = "D5:3 F5:3 A5:4 G5:2 F5:2 E5:2  F5:6 C5:4 A4:6  "
                            "G#4:3 B4:3 E5:4 D5:2 C5:2 B4:2  B4:10 E5~:6";
// The light melody over C G Am F, and its second half.
const char *const BELLS_1 = "G4:2 C5:2 E5:4 D5:2 C5:2 G4:4  B4:2 D5:2 G5:4 F5:2 E5:2 D5:4  "
                            "C5:2 E5:2 A5:4 G5:2 E5:2 C5:4  A4:2 C5:2 F5:4 E5:4 C5:4";
const char *const BELLS_2 = "E5:4 G5:4 E5:2 D5:2 C5:4  D5:4 G5:4 F5:2 E5:2 D5:4  "
                            "C5:2 B4:2 A4:4 E5:4 C5:4  F5:6 E5:2 D5:4 C5:4";
// The same melody starting on its Am bar, to sit over Am F C G.
const char *const BELLS_ROTATED = "C5:2 E5:2 A5:4 G5:2 E5:2 C5:4  A4:2 C5:2 F5:4 E5:4 C5:4  "
                                  "G4:2 C5:2 E5:4 D5:2 C5:2 G4:4  B4:2 D5:2 G5:4 F5:2 E5:2 D5:4";

const chord *const MAIN[4] = {&AM, &FM, &CM, &GM};
const chord *const BRIDGE[4] = {&DM, &FM, &EM, &EM};
const chord *const LIGHT[4] = {&CM, &GM, &AM, &FM};
const chord *const SPANISH[4] = {&AM, &GM, &FM, &EM};

// The zoom's chords, voiced for the choir.
const chord ZF = {"F1", {"A3", "C4", "E4"}, {"F4", "A4", "C5", "E5"}, 0x47};
const chord ZG = {"G1", {"B3", "D4", "E4"}, {"G4", "B4", "D5", "E5"}, 0x47};
const chord ZE = {"E1", {"B3", "D4", "G4"}, {"E4", "G4", "B4", "D5"}, 0x37};
const chord ZA = {"A1", {"C4", "E4", "G4"}, {"A4", "C5", "E5", "G5"}, 0x37};
const chord *const ZOOM[4] = {&ZF, &ZG, &ZE, &ZA};

// ---- Drum kits -------------------------------------------------------------

// Kicks: x full, o soft.
const std::vector<hit> KICKS = {
    {'x', MUSIC_KICK, "C4", 0, 0, 0},
    {'o', MUSIC_KICK, "C4", 17, 0, 0},
};
// Snare and friends: x full, X accent, o ghost, g ghost started past its
// attack (sample offset), r two strikes in a row (retrigger), c clap, R rim,
// t T u toms low to high.
const std::vector<hit> SNARES = {
    {'x', MUSIC_SNARE, "C4", 0, 0, 0},
    {'X', MUSIC_SNARE, "C4", 52, 0, 0},
    {'o', MUSIC_SNARE, "C4", 10, 0, 0},
    {'g', MUSIC_SNARE, "C4", 0, FX_OFFSET, 0x04},
    {'r', MUSIC_SNARE, "C4", 0, FX_EXTENDED, EX_RETRIGGER | 3},
    {'c', MUSIC_CLAP, "C4", 0, 0, 0},
    {'R', MUSIC_RIM, "C4", 0, 0, 0},
    {'t', MUSIC_TOM, "C4", 0, 0, 0},
    {'T', MUSIC_TOM, "F4", 0, 0, 0},
    {'u', MUSIC_TOM, "A4", 0, 0, 0},
};
// Hats: x closed, h closed and soft, o open, s shaker, d shaker two ticks
// late (note delay: the swing).
const std::vector<hit> HATS = {
    {'x', MUSIC_HAT, "C4", 0, 0, 0},
    {'h', MUSIC_HAT, "C4", 12, 0, 0},
    {'o', MUSIC_OPEN_HAT, "C4", 0, 0, 0},
    {'s', MUSIC_SHAKER, "C4", 0, 0, 0},
    {'d', MUSIC_SHAKER, "C4", 0, FX_EXTENDED, EX_DELAY | 2},
};

// ---- Sections ----------------------------------------------------------------

// Orders 0 and 1: the opening pictures. Choir chords that glide from one to
// the next, a wind, a bell melody with its echo, then the flute; soft snare
// hits that the script answers with a caption; a ritardando into a held E
// chord with a riser and a reversed cymbal that ends on the first beat.
void write_intro(score &s) {
    const chord am9 = {"A1", {"A3", "C4", "E4"}, {}, 0};
    const chord fmaj7 = {"F1", {"A3", "C4", "E4"}, {}, 0};
    const chord cg = {"C2", {"G3", "C4", "E4"}, {}, 0};
    const chord g = {"G1", {"G3", "B3", "D4"}, {}, 0};
    const chord dm7 = {"D2", {"A3", "C4", "F4"}, {}, 0};
    const chord esus = {"E1", {"A3", "B3", "E4"}, {}, 0};
    const chord e = {"E1", {"G#3", "B3", "E4"}, {}, 0};
    const chord f = {"F1", {"A3", "C4", "F4"}, {}, 0};
    const chord dm = {"D2", {"A3", "D4", "F4"}, {}, 0};
    const chord *bars[12] = {&am9, &am9, &fmaj7, &fmaj7, &cg, &g, &dm7, &esus, &am9, &f, &dm, &e};

    // Choir: fades in over two bars, then glides; the sus4 of bar 7 resolves
    // halfway through it.
    for (int32_t b = 0; b < 12; b++)
        pad_bar(s, intro_bar(b), {CH_PAD1, CH_PAD2, CH_FX}, *bars[b], b == 0 ? nullptr : b == 8 ? &e : bars[b - 1],
                MUSIC_CHOIR, 3, 0x02);
    pad_bar(s, intro_bar(7, 4), {CH_PAD1, CH_PAD2, CH_FX}, e, &esus, MUSIC_CHOIR, 0, 0x02);
    for (int32_t ch : {CH_PAD1, CH_PAD2, CH_FX}) s.ramp(1, 15, ch, 3, 14);
    // A slow shimmer on the top voice while the flute sings.
    for (int32_t r = intro_bar(8, 2); r < intro_bar(11); r++) s.effect_if_free(r, CH_FX, FX_TREMOLO, 0x21);
    // The held E: the choir swells into the beat.
    s.ramp(intro_bar(11, 2), intro_bar(11, 7), CH_PAD1, 14, 22);
    s.ramp(intro_bar(11, 2), intro_bar(11, 7), CH_PAD2, 14, 22);

    // Sub drone under the chords, fading in with the choir.
    line_style sub{MUSIC_SUB};
    sub.volume = 10;
    sub.silence_rests = false;
    line(s, intro_bar(0), CH_BASS, sub, "A1:16 F1:16 C2:8 G1:8 D2:8 E1:8 A1:8 F1:8 D2:8 E1:8");
    s.cell(0, CH_BASS).param = 2;
    s.ramp(1, 12, CH_BASS, 3, 10);

    // Wind: a noise played low, fading in, then out under the riser.
    s.note(0, CH_HAT, MUSIC_NOISE, pitch("C2"), FX_VOLUME, 2);
    s.ramp(1, 23, CH_HAT, 3, 12);
    s.ramp(intro_bar(9), intro_bar(11, 5), CH_HAT, 12, 2);

    // A soft low boom on the first row and on the return of Am.
    s.note(0, CH_KICK, MUSIC_IMPACT, pitch("A3"), FX_VOLUME, 14);
    s.note(intro_bar(8), CH_KICK, MUSIC_IMPACT, pitch("A3"), FX_VOLUME, 16);

    // Bells with their echo.
    line_style bell{MUSIC_BELL};
    bell.volume = 16;
    bell.silence_rests = false;
    line(s, intro_bar(2), CH_ARP, bell, "E5:2 C5:2 A4:4  C5:2 E5:2 G5:4  E5:3 D5:1 C5:2 G4:2  D5:4 B4:4");
    line(s, intro_bar(8), CH_ARP, bell, "A4:2 C5:2 E5:4  F5:4 E5:2 C5:2  D5:4 A4:4  B4:8");
    echo(s, CH_ARP, CH_ECHO, intro_bar(2), intro_bar(12), 3, 0.45);

    // The flute: the theme's first notes, slowly.
    line_style flute{MUSIC_FLUTE};
    flute.volume = 14;
    flute.vibrato = 0x61;
    flute.vib_min = 4;
    flute.vib_after = 1;
    line(s, intro_bar(6), CH_LEAD, flute, "F4:2 A4:2 C5:2 D5:2  E5:6 D5:1 C5:1  C5:4 B4:2 A4:2");
    line(s, intro_bar(9), CH_LEAD, flute, "A4:2 C5:2 F5:4  E5:4 D5:2 C5:2  B4:8");
    // The last B fades over the held chord.
    for (int32_t step : {4, 6}) s.force(intro_bar(11, step), CH_LEAD, FX_VIBRATO_VOL, 0x01);

    // Soft snare hits, one a bar, before the third caption comes up.
    for (int32_t b = 2; b <= 6; b++) s.note(intro_bar(b, 4), CH_SNARE, MUSIC_SNARE, pitch("C4"), FX_VOLUME, 9);

    // Riser: noise gliding up while it swells, from bar 10 to the beat.
    s.note(intro_bar(10), CH_KICK, MUSIC_NOISE, pitch("C3"), FX_VOLUME, 2);
    s.note(intro_bar(10, 1), CH_KICK, MUSIC_NOISE, pitch("C5"), FX_PORTA, 0x01);
    for (int32_t r = intro_bar(10, 2); r < intro_bar(12); r++) {
        const bool louder = r == intro_bar(10, 4) || r == intro_bar(11, 0) || r == intro_bar(11, 4);
        s.effect(r, CH_KICK, louder ? FX_PORTA_VOL : FX_PORTA, louder ? 0x10 : 0x00);
    }
    // The reversed cymbal: its last sample falls on the first beat of order 2,
    // 26 + 31 ticks after its start.
    s.note(intro_bar(11, 6), CH_HAT, MUSIC_SWELL, pitch("C4"), FX_OFFSET, swell_offset(26 + 31));
}

// Orders 2..5: the beat arrives with the panorama. Order 2 brings drums, bass,
// pads and the pluck; the theme enters in order 3, its answer in 4 and the
// bridge in 5, which ends with a tom fill.
void write_section_2(score &s) {
    line_style bass{MUSIC_BASS};
    bass.silence_rests = true;
    for (int32_t o = 2; o <= 5; o++) {
        const chord *const *prog = o == 5 ? BRIDGE : MAIN;
        for (int32_t b = 0; b < 4; b++) {
            const int32_t r = bar(o, b);
            const bool last = b == 3;
            drums(s, r, CH_KICK, last && o == 5 ? "x.....x.x......." : last ? "x.....x...x...x." : "x.....x...x.....",
                  KICKS);
            const char *sn = "....x.......x...";
            if (last && o == 2) sn = "....x.......x.og";
            if (last && o == 3) sn = "....x.......x..o";
            if (last && o == 4) sn = "....x..o....x.rr";
            if (last && o == 5) sn = "....x...t.t.T.uu";
            drums(s, r, CH_SNARE, sn, SNARES);
            drums(s, r, CH_HAT, o == 2 && b == 0 ? "..x.h.x.h.x.h.o." : last ? "x.h.x.hhx.h.xho." : "x.h.x.hhx.h.x.o.",
                  HATS);
            bass_bar(s, r, *prog[b], o == 5 && b == 3 ? "0:3 0:3 12:2 0:2 12:2 10:2 7:2" : "0:3 0:3 12:2 0:2 7:2 12:2 0:2",
                     bass);
            pad_bar(s, r, {CH_PAD1, CH_PAD2}, *prog[b], b ? prog[b - 1] : (o == 2 ? nullptr : &GM), MUSIC_PAD, 15, 0);
            arp_bar(s, r, CH_ARP, *prog[b], b % 2 ? "01213212" : "01232101", 2, MUSIC_PLUCK, 18);
        }
    }
    // The pads swell in under the first chord of the beat.
    s.cell(bar(2, 0), CH_PAD1).param = 5;
    s.cell(bar(2, 0), CH_PAD2).param = 5;
    s.ramp(bar(2, 0, 1), bar(2, 1) - 1, CH_PAD1, 6, 15);
    s.ramp(bar(2, 0, 1), bar(2, 1) - 1, CH_PAD2, 6, 15);
    // Crash on every order's first beat; a reversed cymbal into the bridge.
    for (int32_t o = 2; o <= 5; o++) s.note(at(o, 0), CH_FX, MUSIC_CRASH, pitch("C4"));
    s.note(bar(4, 3, 8), CH_FX, MUSIC_SWELL, pitch("C4"), FX_OFFSET, swell_offset(8 * 6));

    line_style lead{MUSIC_LEAD};
    lead.vibrato = 0x61;
    line(s, at(3, 0), CH_LEAD, lead, THEME_A);
    line(s, at(4, 0), CH_LEAD, lead, THEME_A2);
    const int32_t end = line(s, at(5, 0), CH_LEAD, lead, THEME_B);
    // The bridge ends on a chromatic run: a slow glide with glissando on,
    // which moves in semitones, up to E.
    s.cell(end - 6, CH_LEAD).param = 0x01;
    s.force(end - 7, CH_LEAD, FX_EXTENDED, EX_GLISSANDO | 1);
    for (int32_t r = end - 5; r < end; r++) s.force(r, CH_LEAD, FX_PORTA, 0);
    s.effect(at(6, 0), CH_LEAD, FX_EXTENDED, EX_GLISSANDO | 0);
    s.volume(at(6, 1), CH_LEAD, 0);
    echo(s, CH_ARP, CH_ECHO, at(2, 0), at(3, 0) - 3, 3, 0.35);
    echo(s, CH_LEAD, CH_ECHO, at(3, 0), at(6, 0), 3, 0.35);
}

// Orders 6..9: the zoom. Half time; the choir glides through Fmaj7 G6 Em7
// Am9 over a sub bass, a pluck runs in sixteenths, the flute sings from
// order 7. Bar 4 of order 7 rises into 800: an impact, then a bar of break
// with only the choir, sub and flute while the picture blurs, and a
// reversed cymbal into the groove's return.
void write_section_3(score &s) {
    for (int32_t o = 6; o <= 9; o++) {
        for (int32_t b = 0; b < 4; b++) {
            const int32_t r = bar(o, b);
            const chord &c = *ZOOM[b];
            const bool break_bar = o == 8 && b == 0;
            const bool build = o == 7 && b == 3;
            pad_bar(s, r, {CH_PAD1, CH_PAD2, CH_FX}, c, b ? ZOOM[b - 1] : (o == 6 ? nullptr : ZOOM[3]), MUSIC_CHOIR,
                    17, 0x04);
            // The sub glides into each new root at the start of the bar.
            if (o == 6 && b == 0) {
                s.note(r, CH_BASS, MUSIC_SUB, pitch(c.root), FX_VOLUME, 17);
            } else {
                s.note(r, CH_BASS, MUSIC_SUB, pitch(c.root), FX_PORTA, 0x06);
                s.effect_if_free(r + 1, CH_BASS, FX_PORTA, 0);
                s.effect_if_free(r + 2, CH_BASS, FX_PORTA, 0);
            }
            if (break_bar) continue;
            drums(s, r, CH_KICK, build ? "x.......x...x.x." : "x.........x.....", KICKS);
            drums(s, r, CH_SNARE, build ? "o.o.o.o.xoxoxrrr" : (b == 3 && o == 9 ? "........x...xrrr" : "........x......."),
                  SNARES);
            if (!build) drums(s, r, CH_HAT, o == 9 ? "s.d.o.d.s.d.o.d." : "s.d.s.d.s.d.s.d.", HATS);
            if (o != 7 || b < 3) arp_bar(s, r, CH_ARP, c, b % 2 ? "0123210123210123" : "0123232101232321", 1, MUSIC_PLUCK, 15);
        }
    }
    // The snare build in order 7 grows louder row by row.
    for (int32_t i = 0; i < 16; i++) {
        forge_mod_cell &c = s.cell(bar(7, 3, i), CH_SNARE);
        if (c.sample && c.effect == FX_VOLUME) c.param = uint8_t(8 + 2 * i);
    }
    // The first choir chord fades in.
    for (int32_t ch : {CH_PAD1, CH_PAD2, CH_FX}) {
        s.cell(at(6, 0), ch).param = 4;
        s.ramp(at(6, 1), at(6, 12), ch, 5, 17);
    }
    // A crash on 600 and on 900, on the hat channel, which rests then.
    s.cell(at(6, 0), CH_HAT) = forge_mod_cell{};
    s.note(at(6, 0), CH_HAT, MUSIC_CRASH, pitch("C4"));
    s.cell(at(9, 0), CH_HAT) = forge_mod_cell{};
    s.note(at(9, 0), CH_HAT, MUSIC_CRASH, pitch("C4"));

    // Riser in bar 4 of order 7.
    s.note(bar(7, 3), CH_HAT, MUSIC_NOISE, pitch("C3"), FX_VOLUME, 3);
    s.note(bar(7, 3, 1), CH_HAT, MUSIC_NOISE, pitch("C5"), FX_PORTA, 0x02);
    for (int32_t r = bar(7, 3, 2); r < at(8, 0); r++) s.effect(r, CH_HAT, FX_PORTA_VOL, r % 3 ? 0x00 : 0x10);
    // 800: impact and crash, the row held (EE2); the break; the reversed
    // cymbal into the groove.
    s.note(at(8, 0), CH_KICK, MUSIC_IMPACT, pitch("A3"));
    s.note(at(8, 0), CH_HAT, MUSIC_CRASH, pitch("C4"));
    s.note(bar(8, 0, 8), CH_HAT, MUSIC_SWELL, pitch("C4"), FX_OFFSET, swell_offset(8 * 6));
    // Pluck echoes through order 6, before the flute takes the echo.
    echo(s, CH_ARP, CH_ECHO, at(6, 0), at(7, 0) - 3, 3, 0.35);

    line_style flute{MUSIC_FLUTE};
    flute.volume = 14;
    flute.vibrato = 0x61;
    flute.vib_after = 3;
    flute.porta = 0x06;
    line(s, at(7, 0), CH_LEAD, flute, "C5:4 E5:4 G5:8  E5:12 D5:4  B4:6 D5:2 E5:8  C5~:16");
    line(s, at(8, 0), CH_LEAD, flute, "E5:16  D5:8 B4:8  G4:12 A4:4  E5:8 C5:8");
    line(s, at(9, 0), CH_LEAD, flute, "A5:8 G5:4 E5:4  D5:8 E5:8  G5:8 B4:8  A4~:12 -:4");
    echo(s, CH_LEAD, CH_ECHO, at(7, 0), at(10, 0) - 3, 3, 0.35);
}

// Orders 10..14: the second 3D scene, at speed 5. The Andalusian cadence Am
// G F E, a bass in sixteenths, chip arpeggios, a staccato lead with bends
// from order 11, pads held and then plucked. From 1432 the band drops out
// under the picture's fade and bells lead to the light part.
void write_section_4(score &s) {
    line_style bass{MUSIC_PICK_BASS};
    for (int32_t o = 10; o <= 14; o++) {
        for (int32_t b = 0; b < 4; b++) {
            const int32_t r = bar(o, b);
            const chord &c = *SPANISH[b];
            const bool wind_down = o == 14 && b >= 2;
            if (!wind_down) {
                const bool fill = b == 3 && (o == 11 || o == 13);
                drums(s, r, CH_KICK, b == 3 ? "x...x...x...x.x." : "x...x...x...x...", KICKS);
                drums(s, r, CH_SNARE,
                      fill ? "....x..o..x.rrrr" : (o == 14 && b == 1) ? "....x...x.x.xxXX" : "....x..o....x..g", SNARES);
                drums(s, r, CH_HAT, "xhoxxhoxxhoxxhox", HATS);
                bass_bar(s, r, c, "0:1 0:1 12:1 0:1 0:1 12:1 0:1 12:1 0:1 0:1 12:1 0:1 0:1 12:1 7:1 12:1", bass);
                // Chip arpeggio: the chord's root an octave up, arpeggiated every row.
                s.note(r, CH_ARP, MUSIC_CHIP, pitch(c.tones[0]), FX_ARPEGGIO, c.arp);
                for (int32_t i = 1; i < 16; i++) s.effect(r + i, CH_ARP, FX_ARPEGGIO, c.arp);
            }
            if (o <= 11 || o == 14) {
                if (!wind_down) pad_bar(s, r, {CH_PAD1, CH_PAD2}, c, b ? SPANISH[b - 1] : nullptr, MUSIC_PAD, 14, 0);
            } else {
                // Orders 12 and 13: the pads become plucked chords on the off-beats.
                for (int32_t step : {2, 6, 10, 14}) {
                    s.note(r + step, CH_PAD1, MUSIC_PLUCK, pitch(c.pad[1]), FX_VOLUME, 14);
                    s.note(r + step, CH_PAD2, MUSIC_PLUCK, pitch(c.pad[2]), FX_VOLUME, 14);
                }
            }
        }
        // A full crash on 1000 and 1200, a shorter one (started 1536
        // samples in) on the other orders.
        if (o == 10 || o == 12)
            s.note(at(o, 0), CH_FX, MUSIC_CRASH, pitch("C4"));
        else
            s.note(at(o, 0), CH_FX, MUSIC_CRASH, pitch("C4"), FX_OFFSET, 0x06);
    }

    line_style lead{MUSIC_LEAD};
    lead.cut = 4;
    lead.vibrato = 0x61;
    lead.vib_min = 4;
    // The riff: two bars of question, two of answer, over Am G F E.
    const char *riff = "E5.:2 E5.:2 A5:2 E5.:2 G5:3 E5:1 D5:2 E5:2  D5.:2 D5.:2 G5:2 D5.:2 B4:3 D5:1 C5:2 B4:2  "
                       "C5.:2 C5.:2 F5:2 C5.:2 A5:3 G5:1 F5:2 E5:2  E5:6 D5:2 B4:4 G#4:4";
    const char *riff2 = "A5:6 G5:2 E5:4 C5:2 D5:2  G5:6 F5:2 D5:4 B4:2 C5:2  "
                        "A4:2 C5:2 F5:4 E5:2 F5:2 A5:4  G#5:8 E5:4 B4:4";
    line(s, at(11, 0), CH_LEAD, lead, riff);
    line(s, at(12, 0), CH_LEAD, lead, riff2);
    line(s, at(13, 0), CH_LEAD, lead, riff);
    line(s, at(14, 0), CH_LEAD, lead, "A5:6 G5:2 E5:4 C5:2 D5:2  B4:16");
    // Bends: a fall at the end of the first riff phrase, a scoop into 1200.
    for (int32_t r = bar(11, 3, 13); r < at(12, 0); r++) s.force(r, CH_LEAD, FX_SLIDE_DOWN, 0x02);
    s.force(at(12, 0), CH_LEAD, FX_EXTENDED, EX_FINE_DOWN | 1);
    s.force(at(12, 1), CH_LEAD, FX_EXTENDED, EX_FINE_UP | 1);
    for (int32_t r = bar(13, 3, 13); r < at(14, 0); r++) s.force(r, CH_LEAD, FX_SLIDE_UP, 0x01);
    // The last held B fades with its vibrato as the picture fades.
    for (int32_t r = bar(14, 1, 4); r < bar(14, 2); r += 2) s.force(r, CH_LEAD, FX_VIBRATO_VOL, 0x01);
    s.volume(bar(14, 2), CH_LEAD, 0);
    echo(s, CH_LEAD, CH_ECHO, at(11, 0), bar(14, 2), 3, 0.35);

    // Wind-down from 1432: the pad holds E and fades, a choir swells, and
    // bells announce the light part.
    s.note(bar(14, 2), CH_PAD1, MUSIC_PAD, pitch("G#3"), FX_VOLUME, 16);
    s.note(bar(14, 2), CH_PAD2, MUSIC_PAD, pitch("B3"), FX_VOLUME, 16);
    for (int32_t r = bar(14, 2, 1); r < at(15, 0); r += 2) {
        s.effect_if_free(r, CH_PAD1, FX_EXTENDED, EX_FINE_VOL_DOWN | 1);
        s.effect_if_free(r, CH_PAD2, FX_EXTENDED, EX_FINE_VOL_DOWN | 1);
    }
    s.note(bar(14, 2), CH_BASS, MUSIC_SUB, pitch("E1"), FX_VOLUME, 18);
    for (int32_t r = bar(14, 2, 4); r < at(15, 0); r += 8) s.effect(r, CH_BASS, FX_VOLSLIDE, 0x01);
    drums(s, bar(14, 2), CH_HAT, "x.h.x.h.x.h.x.h.", HATS);
    drums(s, bar(14, 3), CH_HAT, "x...h...x...h...", HATS);
    s.note(bar(14, 2), CH_KICK, MUSIC_IMPACT, pitch("E4"), FX_VOLUME, 24);
    line_style bell{MUSIC_BELL};
    bell.volume = 18;
    bell.silence_rests = false;
    line(s, bar(14, 2, 8), CH_ARP, bell, "G4:2 B4:2 E5:4  D5:4 B4:4 G4:4 B4:2 D5:2");
    s.note(bar(14, 3), CH_FX, MUSIC_CHOIR, pitch("E4"), FX_VOLUME, 4);
    s.ramp(bar(14, 3, 1), at(15, 0) - 1, CH_FX, 5, 16);
    s.ramp(at(15, 0), bar(15, 1), CH_FX, 15, 0);
}

// Orders 15..18: cards and credits, in C major. An e-piano of bells with a
// tremolo, pluck arpeggios, a rounder bass, a soft kick, claps and a swung
// shaker; the bell melody from order 16; the snare comes back in the last
// bar to lead into the full band.
void write_section_5(score &s) {
    line_style bass{MUSIC_BASS};
    bass.volume = 13;
    for (int32_t o = 15; o <= 18; o++) {
        for (int32_t b = 0; b < 4; b++) {
            const int32_t r = bar(o, b);
            const chord &c = *LIGHT[b];
            drums(s, r, CH_KICK, "o.........o.....", KICKS);
            const char *claps = o == 15 ? "........R......R" : "....c.......c..R";
            if (o == 18 && b == 3) claps = "....c...x.x.xxXX";
            drums(s, r, CH_SNARE, claps, SNARES);
            drums(s, r, CH_HAT, "sdsdsdsdsdsdsdsd", HATS);
            bass_bar(s, r, c, "0:6 12:2 7:4 0:4", bass);
            pad_bar(s, r, {CH_PAD1, CH_PAD2}, c, b ? LIGHT[b - 1] : (o == 15 ? nullptr : &FM), MUSIC_PAD, 13, 0);
            arp_bar(s, r, CH_ARP, c, "0123", 4, MUSIC_BELL, 15, -12);
            for (int32_t step : {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15})
                s.effect_if_free(r + step, CH_ARP, FX_TREMOLO, 0x41);
        }
    }
    // Order 15 begins in the quiet: the pads come up from nothing.
    for (int32_t ch : {CH_PAD1, CH_PAD2}) {
        s.cell(at(15, 0), ch).param = 3;
        s.ramp(at(15, 1), bar(15, 1) - 1, ch, 4, 13);
    }
    line_style bell{MUSIC_BELL};
    bell.silence_rests = false;
    line(s, at(16, 0), CH_LEAD, bell, BELLS_1);
    line(s, at(17, 0), CH_LEAD, bell, BELLS_2);
    line(s, at(18, 0), CH_LEAD, bell, BELLS_1);
    echo(s, CH_LEAD, CH_ECHO, at(16, 0), at(19, 0) - 3, 3, 0.4);
    // The choir's top voice sings along in orders 17 and 18.
    line_style choir{MUSIC_CHOIR};
    choir.volume = 12;
    line(s, at(17, 0), CH_FX, choir, "E4:16 D4:16 C4:16 C4:16  E4:16 D4:16 E4:16 F4:8");
    s.note(at(19, 0) - 8, CH_FX, MUSIC_SWELL, pitch("C4"), FX_OFFSET, swell_offset(8 * 6));
}

// Orders 19..22: everything together over Am F C G: the theme on the lead,
// the light melody turned to fit under it on the bells, drums, bass and pads;
// the bridge in order 21 with the chip arpeggio; the snare rolls into 2300.
void write_section_6(score &s) {
    line_style bass{MUSIC_BASS};
    for (int32_t o = 19; o <= 22; o++) {
        const chord *const *prog = o == 21 ? BRIDGE : MAIN;
        for (int32_t b = 0; b < 4; b++) {
            const int32_t r = bar(o, b);
            const chord &c = *prog[b];
            const bool last = b == 3;
            drums(s, r, CH_KICK, last ? "x.....x...x.x.x." : "x.....x.x.x.....", KICKS);
            const char *sn = "....x.......x...";
            if (last) sn = o == 22 ? "....x...xxxxrrrr" : "....x.......x.og";
            drums(s, r, CH_SNARE, sn, SNARES);
            drums(s, r, CH_HAT, last ? "xhoxxhxhxhoxxhxo" : "xhxhxhoxxhxhxhox", HATS);
            bass_bar(s, r, c, "0:3 0:3 12:2 0:2 7:2 12:2 0.:1 12.:1", bass);
            const chord *before = o == 19 ? &FM : o == 22 ? &EM : &GM;
            pad_bar(s, r, {CH_PAD1, CH_PAD2}, c, b ? prog[b - 1] : before, MUSIC_PAD, 15, 0);
            if (o == 21) {
                s.note(r, CH_ARP, MUSIC_CHIP, pitch(c.tones[0]), FX_ARPEGGIO, c.arp);
                for (int32_t i = 1; i < 16; i++) s.effect(r + i, CH_ARP, FX_ARPEGGIO, c.arp);
            }
        }
        s.note(at(o, 0), CH_FX, MUSIC_CRASH, pitch("C4"));
    }
    // The snare roll into the finale grows.
    for (int32_t i = 8; i < 16; i++) {
        forge_mod_cell &c = s.cell(bar(22, 3, i), CH_SNARE);
        if (c.effect == 0 && c.param == 0) {
            c.effect = FX_VOLUME;
            c.param = uint8_t(24 + 3 * i);
        }
    }
    line_style lead{MUSIC_LEAD};
    lead.vibrato = 0x61;
    line(s, at(19, 0), CH_LEAD, lead, THEME_A);
    line(s, at(20, 0), CH_LEAD, lead, THEME_A2);
    line(s, at(21, 0), CH_LEAD, lead, THEME_B);
    line(s, at(22, 0), CH_LEAD, lead, THEME_A);
    // Scoops: the first note of each theme starts a little flat.
    for (int32_t o : {19, 20, 22}) {
        s.effect(at(o, 0), CH_LEAD, FX_EXTENDED, EX_FINE_DOWN | 1);
        s.effect(at(o, 1), CH_LEAD, FX_EXTENDED, EX_FINE_UP | 1);
    }
    line_style bell{MUSIC_BELL};
    bell.volume = 14;
    bell.silence_rests = false;
    bell.transpose = -12;
    line(s, at(19, 0), CH_ARP, bell, BELLS_ROTATED);
    line(s, at(20, 0), CH_ARP, bell, BELLS_ROTATED);
    line(s, at(22, 0), CH_ARP, bell, BELLS_ROTATED);
    echo(s, CH_LEAD, CH_ECHO, at(19, 0), at(23, 0) - 3, 3, 0.35);
}

// Order 23: the last climax over Am F G E, snare on every eighth and then
// every sixteenth, slowing down; the final chord in A major on row 48 rings
// out over rows 49..56 at speed 12 and is silent when F00 freezes row 57.
void write_finale(score &s) {
    const int32_t o = MUSIC_END_ORDER;
    line_style bass{MUSIC_BASS};
    for (int32_t b = 0; b < 3; b++) {
        const int32_t r = bar(o, b);
        drums(s, r, CH_KICK, b == 2 ? "x...x...x.x.x.x." : "x.....x.x.x.....", KICKS);
        drums(s, r, CH_SNARE, b == 0 ? "....x.......x.x." : b == 1 ? "x.x.x.x.x.x.x.x." : "xoxoxoxoXxXxXXXX", SNARES);
        drums(s, r, CH_HAT, b == 2 ? "x.x.x.x.x.x.x.x." : "xhxhxhoxxhxhxhox", HATS);
    }
    for (int32_t i = 0; i < 16; i++) {
        forge_mod_cell &c = s.cell(bar(o, 2, i), CH_SNARE);
        if (c.effect == FX_VOLUME && c.param < 50) c.param = uint8_t(16 + 2 * i);
    }
    bass_bar(s, bar(o, 0), AM, "0:3 0:3 12:2 0:2 7:2 12:2 0:2", bass);
    bass_bar(s, bar(o, 1), FM, "0:3 0:3 12:2", bass);
    bass_bar(s, bar(o, 1, 8), GM, "0:3 0:3 12:2", bass);
    bass_bar(s, bar(o, 2), EM, "0:2 0:2 12:2 0:2 0:2 12:2 0:2 12:2", bass);
    pad_bar(s, bar(o, 0), {CH_PAD1, CH_PAD2}, AM, &GM, MUSIC_PAD, 16, 0);
    pad_bar(s, bar(o, 1), {CH_PAD1, CH_PAD2}, FM, &AM, MUSIC_PAD, 16, 0);
    pad_bar(s, bar(o, 1, 8), {CH_PAD1, CH_PAD2}, GM, &FM, MUSIC_PAD, 16, 0);
    pad_bar(s, bar(o, 2), {CH_PAD1, CH_PAD2}, EM, &GM, MUSIC_PAD, 18, 0);
    s.note(at(o, 0), CH_FX, MUSIC_CRASH, pitch("C4"));
    // Rows 40..47 at speeds 6, 6, 6, 6, 7, 7, 8, 8: 54 ticks to the last chord.
    s.note(bar(o, 2, 8), CH_FX, MUSIC_SWELL, pitch("C4"), FX_OFFSET, swell_offset(54));
    line_style lead{MUSIC_LEAD};
    lead.vibrato = 0x61;
    line(s, at(o, 0), CH_LEAD, lead, "A4:3 C5:3 E5:4 A5:2 G5:2 E5:2  F5:4 A5:4 G5:4 D5:4  E5:8 G#5:8");
    s.note(bar(o, 0), CH_ARP, MUSIC_CHIP, pitch("A4"), FX_ARPEGGIO, 0x37);
    for (int32_t i = 1; i < 48; i++) {
        const chord &c = i < 16 ? AM : i < 24 ? FM : i < 32 ? GM : EM;
        if (i == 16 || i == 24 || i == 32)
            s.note(bar(o, 0, i), CH_ARP, MUSIC_CHIP, pitch(c.tones[0]), FX_ARPEGGIO, c.arp);
        else
            s.effect(bar(o, 0, i), CH_ARP, FX_ARPEGGIO, c.arp);
    }
    echo(s, CH_LEAD, CH_ECHO, at(o, 0), at(o, 45), 3, 0.35);

    // Row 48: the last chord, A major, on every voice; the snare strikes it
    // too. Then everything fades to nothing over rows 49..56.
    const int32_t hit_row = at(o, 48);
    s.note(hit_row, CH_KICK, MUSIC_IMPACT, pitch("A3"));
    s.note(hit_row, CH_SNARE, MUSIC_SNARE, pitch("C4"), FX_VOLUME, 52);
    s.note(hit_row, CH_HAT, MUSIC_CRASH, pitch("C4"));
    s.note(hit_row, CH_BASS, MUSIC_SUB, pitch("A1"), FX_VOLUME, 22);
    s.note(hit_row, CH_PAD1, MUSIC_PAD, pitch("C#4"), FX_VOLUME, 18);
    s.note(hit_row, CH_PAD2, MUSIC_PAD, pitch("E4"), FX_VOLUME, 18);
    s.note(hit_row, CH_FX, MUSIC_CHOIR, pitch("A3"), FX_VOLUME, 18);
    s.note(hit_row, CH_LEAD, MUSIC_LEAD, pitch("A4"), FX_VOLUME, 22);
    s.note(hit_row, CH_ARP, MUSIC_BELL, pitch("A5"), FX_VOLUME, 18);
    s.note(hit_row, CH_ECHO, MUSIC_FLUTE, pitch("E5"), FX_VOLUME, 12);
    // At speed 12 a slide row takes 11 from the volume.
    for (int32_t r = hit_row + 1; r < at(o, MUSIC_STOP_ROW); r++) {
        const bool slide = (r - hit_row) % 2 == 0;
        s.effect(r, CH_BASS, FX_VOLSLIDE, 0x01);
        for (int32_t ch : {CH_PAD1, CH_PAD2, CH_FX, CH_ECHO})
            if (slide) s.effect(r, ch, FX_VOLSLIDE, 0x01);
        s.effect(r, CH_LEAD, slide ? FX_VIBRATO_VOL : FX_VIBRATO, slide ? 0x01 : 0x61);
    }
    // Row 57 holds no note: F00 freezes it, and every voice is already silent.
    for (int32_t ch = 1; ch < MUSIC_CHANNELS; ch++) s.effect(at(o, MUSIC_STOP_ROW), ch, FX_VOLUME, 0);
    s.effect(at(o, MUSIC_STOP_ROW), CH_KICK, FX_SPEED, 0x00);
}

// The song's own commands: speeds (with the ritardando that ends order 1 and
// the song), the break after order 1's row 31, the impact of 800 held for
// two more rows' worth of ticks, and the channels' places in the stereo
// field for players that use it. Each goes into the first channel whose cell
// has no effect. (A pattern delay on the row of a pattern break would be
// played differently by other players, so the two never meet.)
void write_commands(score &s) {
    struct command {
        int32_t row;
        uint8_t fx, param;
    };
    const command commands[] = {
        {0, FX_SPEED, 15},
        {at(1, 24), FX_SPEED, 16},
        {at(1, 26), FX_SPEED, 19},
        {at(1, 28), FX_SPEED, 22},
        {at(1, 30), FX_SPEED, 26},
        {at(1, 31), FX_SPEED, 31},
        {at(1, 31), FX_BREAK, 0x00},
        {at(2, 0), FX_SPEED, 6},
        {at(8, 0), FX_EXTENDED, EX_PATTERN_DELAY | 2},
        {at(10, 0), FX_SPEED, 5},
        {at(15, 0), FX_SPEED, 6},
        {at(MUSIC_END_ORDER, 44), FX_SPEED, 7},
        {at(MUSIC_END_ORDER, 46), FX_SPEED, 8},
        {at(MUSIC_END_ORDER, 48), FX_SPEED, 10},
        {at(MUSIC_END_ORDER, 49), FX_SPEED, 12},
    };
    for (const command &c : commands) {
        int32_t ch = 0;
        while (ch < MUSIC_CHANNELS && !s.free_effect(c.row, ch)) ch++;
        if (ch == MUSIC_CHANNELS) return s.fail("no room for a song command", c.row, 0);
        s.effect(c.row, ch, c.fx, c.param);
    }
    // Stereo: E8x, the panning nibble that lasts.
    const uint8_t pan[MUSIC_CHANNELS] = {8, 7, 10, 8, 5, 11, 9, 7, 4, 12};
    for (int32_t ch = 0; ch < MUSIC_CHANNELS; ch++) {
        int32_t r = 0;
        while (r < 32 && !s.free_effect(r, ch)) r++;
        if (r == 32) return s.fail("no room for the panning", 0, ch);
        s.effect(r, ch, FX_EXTENDED, uint8_t(EX_PAN | pan[ch]));
    }
}

}  // namespace

bool forge_music_score(forge_mod_song &song, std::string *error) {
    score s;
    write_intro(s);
    write_section_2(s);
    write_section_3(s);
    write_section_4(s);
    write_section_5(s);
    write_section_6(s);
    write_finale(s);
    write_commands(s);
    if (!s.error.empty()) {
        if (error) *error = s.error;
        return false;
    }
    song.channels = MUSIC_CHANNELS;
    song.patterns.clear();
    song.orders.clear();
    for (int32_t o = 0; o < MUSIC_ORDERS; o++) {
        forge_mod_pattern p = forge_mod_blank_pattern(MUSIC_CHANNELS);
        for (int32_t r = 0; r < order_rows(o); r++)
            for (int32_t ch = 0; ch < MUSIC_CHANNELS; ch++)
                forge_mod_at(p, MUSIC_CHANNELS, r, ch) = s.cell(at(o, r), ch);
        song.patterns.push_back(p);
        song.orders.push_back(uint8_t(o));
    }
    song.restart = 0;
    return true;
}
