// "Minimizing palette changes": the chosen colours are spread over the
// palette entries so that the picture drawn with the previous palette
// changes as little as possible. Two greedy assignments are made, one
// that goes colour by colour and one that goes entry by entry, each
// settling the most expensive choice first; the cheaper result wins.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "media/palette/best_palette.h"

namespace media {

uint32_t colour_distance(const uint8_t* a, const uint8_t* b) {
  const int32_t dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  const double d = std::sqrt(10000.0 * double(dr * dr + dg * dg + db * db));
  const long rounded = std::lround(d);
  return rounded > 32767 ? 32768u : uint32_t(rounded);
}

namespace {

// Putting a colour into an entry.
struct Candidate {
  bool valid = false;
  uint64_t cost = 0;  // distance x usage of the entry
  uint64_t usage = 0;
  uint32_t distance = 0;
  uint32_t offset = 0;  // |colour number - entry|
  int32_t colour = -1, entry = -1;
};

// The cheaper of two candidates (the order a colour's best entry, or an
// entry's best colour, is chosen by).
bool cheaper(const Candidate& a, const Candidate& b) {
  if (!b.valid) return a.valid;
  if (!a.valid) return false;
  if (a.cost != b.cost) return a.cost < b.cost;
  if (a.usage != b.usage) return a.usage > b.usage;
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.offset < b.offset;
}

// The order the most expensive choice is picked by.
bool worse(const Candidate& a, const Candidate& b) {
  if (!b.valid) return a.valid;
  if (!a.valid) return false;
  if (a.cost != b.cost) return a.cost > b.cost;
  if (a.usage != b.usage) return a.usage > b.usage;
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.offset < b.offset;
}

// Whether the picked choice goes to the runner-up's place instead.
bool runner_up_wins(const Candidate& runner, const Candidate& picked) {
  if (!runner.valid) return false;
  if (runner.cost != picked.cost) return runner.cost > picked.cost;
  if (runner.usage != picked.usage) return runner.usage > picked.usage;
  if (runner.distance != picked.distance) return runner.distance > picked.distance;
  return runner.offset < picked.offset;
}

struct Problem {
  int32_t colours = 0;             // R
  int32_t start = 0, end = 0;      // entries start .. end - 1
  std::vector<uint32_t> distance;  // [colour * 256 + entry]
  const uint64_t* usage = nullptr;
  Candidate candidate(int32_t b, int32_t k) const {
    Candidate c;
    c.valid = true;
    c.distance = distance[size_t(b) * 256 + size_t(k)];
    c.usage = usage[k];
    c.cost = uint64_t(c.distance) * c.usage;
    c.offset = uint32_t(b > k ? b - k : k - b);
    c.colour = b;
    c.entry = k;
    return c;
  }
};

struct Assignment {
  int32_t low_colour = 0, end_colour = 0, low_entry = 0, end_entry = 0;
  bool assigned[256] = {};
  bool taken[256] = {};
  uint8_t palette[768] = {};
  bool active = true;
  // Cached best partner of each colour (A) or entry (B); it stays best
  // while it is free, since the others only leave.
  Candidate best[256];
  // For entries: the best colour other than best[k]'s, found in the same
  // scan (the runner-up's choice when best[k]'s colour is taken).
  Candidate second[256];

  void narrow() {
    while (low_colour < end_colour && assigned[low_colour]) ++low_colour;
    while (low_entry < end_entry && taken[low_entry]) ++low_entry;
    while (end_colour > low_colour && assigned[end_colour - 1]) --end_colour;
    while (end_entry > low_entry && taken[end_entry - 1]) --end_entry;
    if (low_colour >= end_colour || low_entry >= end_entry) active = false;
  }
};

void assign(Assignment& a, std::span<const uint32_t> colours, int32_t b, int32_t k) {
  a.palette[3 * k] = uint8_t(colours[size_t(b)] >> 16);
  a.palette[3 * k + 1] = uint8_t(colours[size_t(b)] >> 8);
  a.palette[3 * k + 2] = uint8_t(colours[size_t(b)]);
  a.assigned[b] = true;
  a.taken[k] = true;
}

Candidate best_entry(const Assignment& a, const Problem& p, int32_t b) {
  Candidate best;
  for (int32_t k = a.low_entry; k < a.end_entry; ++k)
    if (!a.taken[k]) {
      const Candidate c = p.candidate(b, k);
      if (cheaper(c, best)) best = c;
    }
  return best;
}

Candidate best_colour(const Assignment& a, const Problem& p, int32_t k, int32_t excluded) {
  Candidate best;
  for (int32_t b = a.low_colour; b < a.end_colour; ++b)
    if (!a.assigned[b] && b != excluded) {
      const Candidate c = p.candidate(b, k);
      if (cheaper(c, best)) best = c;
    }
  return best;
}

// The best colour of entry k and the best of the others, in one scan. The
// second is what a scan without the best's colour would find: the order is
// total but for exact ties, where the earlier colour wins either way.
void best_two_colours(const Assignment& a, const Problem& p, int32_t k, Candidate& best,
                      Candidate& second) {
  best = second = Candidate{};
  for (int32_t b = a.low_colour; b < a.end_colour; ++b)
    if (!a.assigned[b]) {
      const Candidate c = p.candidate(b, k);
      if (cheaper(c, best)) {
        second = best;
        best = c;
      } else if (cheaper(c, second)) {
        second = c;
      }
    }
}

// Colours first: the colour whose best free entry is the worst goes first.
void step_colours(Assignment& a, const Problem& p, std::span<const uint32_t> colours) {
  Candidate picked, runner;
  for (int32_t b = a.low_colour; b < a.end_colour; ++b) {
    if (a.assigned[b]) continue;
    Candidate& c = a.best[b];
    if (!c.valid || a.taken[c.entry]) c = best_entry(a, p, b);
    if (worse(c, picked)) {
      runner = picked;
      picked = c;
    } else if (worse(c, runner)) {
      runner = c;
    }
  }
  if (!picked.valid) {
    a.active = false;
    return;
  }
  const int32_t entry = runner_up_wins(runner, picked) ? runner.entry : picked.entry;
  assign(a, colours, picked.colour, entry);
}

// Entries first: the entry whose best unassigned colour is the worst goes
// first.
void step_entries(Assignment& a, const Problem& p, std::span<const uint32_t> colours) {
  Candidate picked;
  for (int32_t k = a.low_entry; k < a.end_entry; ++k) {
    if (a.taken[k]) continue;
    Candidate& c = a.best[k];
    if (!c.valid || a.assigned[c.colour]) best_two_colours(a, p, k, c, a.second[k]);
    if (!c.valid) {
      a.active = false;
      return;
    }
    if (worse(c, picked)) picked = c;
  }
  if (!picked.valid) {
    a.active = false;
    return;
  }
  // The runner-up: the worst of the other entries' best colours when the
  // picked colour is not to be had.
  Candidate runner;
  for (int32_t k = a.low_entry; k < a.end_entry; ++k) {
    if (a.taken[k] || k == picked.entry) continue;
    Candidate c = a.best[k];
    if (c.colour == picked.colour) {
      // Colours only leave, so the second stays right while it is free.
      const Candidate& second = a.second[k];
      c = second.valid && !a.assigned[second.colour] ? second : best_colour(a, p, k, picked.colour);
    }
    if (worse(c, runner)) runner = c;
  }
  const int32_t entry = runner_up_wins(runner, picked) ? runner.entry : picked.entry;
  assign(a, colours, picked.colour, entry);
}

}  // namespace

void place_colours(uint8_t* palette, std::span<const uint32_t> colours, int32_t start,
                   int32_t entries, const uint64_t* usage, GFileStatusCallback status) {
  if (status) status("Minimizing palette changes...", GFILE_STATUS_FIRST_PROGRESS);
  Problem p;
  p.colours = int32_t(colours.size());
  p.start = start;
  p.end = start + entries;
  p.usage = usage;
  p.distance.assign(size_t(p.colours) * 256, 0);
  for (int32_t b = 0; b < p.colours; ++b) {
    const uint8_t rgb[3] = {uint8_t(colours[size_t(b)] >> 16), uint8_t(colours[size_t(b)] >> 8),
                            uint8_t(colours[size_t(b)])};
    for (int32_t k = p.start; k < p.end; ++k)
      p.distance[size_t(b) * 256 + size_t(k)] = colour_distance(rgb, palette + 3 * k);
  }
  auto records = std::make_unique<Assignment[]>(2);
  Assignment& A = records[0];
  Assignment& B = records[1];
  for (Assignment* a : {&A, &B}) {
    a->low_colour = 0;
    a->end_colour = p.colours;
    a->low_entry = p.start;
    a->end_entry = p.end;
    std::memcpy(a->palette, palette, 768);
  }
  while (A.active || B.active) {
    if (A.active) {
      A.narrow();
      if (A.active) step_colours(A, p, colours);
    }
    if (B.active) {
      B.narrow();
      if (B.active) step_entries(B, p, colours);
    }
  }
  auto cost = [&](const Assignment& a) {
    uint64_t total = 0;
    for (int32_t k = p.start; k < p.end; ++k)
      total += uint64_t(colour_distance(palette + 3 * k, a.palette + 3 * k)) * usage[k];
    return total;
  };
  const Assignment& chosen = cost(A) < cost(B) ? A : B;
  std::memcpy(palette + 3 * p.start, chosen.palette + 3 * p.start, size_t(entries) * 3);
}

}  // namespace media
