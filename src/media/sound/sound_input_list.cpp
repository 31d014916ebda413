// Lists (.LST files) and numbered sequences of sound inputs, played one
// after another at the format of the first entry that opens.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/input/gfile_list.h"
#include "media/sound/sound_input.h"

namespace media::sound {

namespace {

struct ListData {
  std::string pattern;
  int64_t number = 0, end = 0;  // sequence: the next number and the end (exclusive)
  std::string repeated;
  int32_t repeated_first = 0, repeated_last = 0;
  int32_t repeat = 0;
};

// The list's own data lives in a source object, so that closing the record
// frees it like any other source.
struct ListSource : SoundSource {
  ListData data;
  uint64_t read(uint8_t*, uint64_t) override { return 0; }
  void reset() override {}
};

ListData& list_data(SFileState& state) { return static_cast<ListSource&>(*state.source).data; }

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

std::string generate(ListData& list) { return sequence_name(list.pattern, list.number++); }

int32_t to_int32(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void mirror(SFile& sfile, const ListData& list) {
  std::memset(sfile.sequence_pattern, 0, sizeof sfile.sequence_pattern);
  std::strncpy(sfile.sequence_pattern, list.pattern.c_str(), sizeof sfile.sequence_pattern - 1);
  sfile.current_number = to_int32(list.number);
  sfile.end_number = to_int32(list.end);
  sfile.repeat_count = list.repeat;
  std::memset(sfile.repeated_name, 0, sizeof sfile.repeated_name);
  std::strncpy(sfile.repeated_name, list.repeated.c_str(), sizeof sfile.repeated_name - 1);
  sfile.repeated_first = list.repeated_first;
  sfile.repeated_last = list.repeated_last;
}

// The next text of the list: a line of the list file, or (once) the given
// name. False at the end, which sets the list file back to its start.
bool next_text(SFile& sfile, SFileState& state, std::string& text) {
  if (!sfile.list_file) {
    if (!state.first_call) return false;
    state.first_call = false;
    text = state.given_name;
    return true;
  }
  if (ORXFileAtEnd(sfile.list_file)) {
    ORXFileSetPos(sfile.list_file, 0);
    return false;
  }
  char line[128] = {};
  ORXFileGetLine(sfile.list_file, line, sizeof line);
  text = line;
  return true;
}

// The next entry: repeats first, then the running sequence, then the next
// text. Switches /S and /E give the entry's range (default 0, the whole
// file) and /L the times it plays. In a pattern, "*b" names file b and
// "*b-d" files b to d; otherwise the numbers run from /S to /E, and
// without /E there is no sequence.
bool next_entry(SFile& sfile, SFileState& state, ListEntryText& entry) {
  ListData& list = list_data(state);
  entry = ListEntryText{};
  if (list.repeat >= 1) {
    --list.repeat;
    entry = {list.repeated, list.repeated_first, list.repeated_last};
    mirror(sfile, list);
    return true;
  }
  if (list.number < list.end) {
    entry.name = generate(list);
    mirror(sfile, list);
    return true;
  }
  std::string text;
  while (next_text(sfile, state, text)) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    int32_t first = GetSwitchNum(buffer.data(), 'S', 0);
    int32_t last = GetSwitchNum(buffer.data(), 'E', 0);
    const int32_t repeat = GetSwitchNum(buffer.data(), 'L', 0);
    Trim(buffer.data());
    std::string name = buffer.data();
    if (!name.empty() && name[0] == '#') {
      name.clear();
      list.repeat = 0;
    }
    if (name.find('?') != std::string::npos) {
      const size_t star = name.find('*', name.find('?'));
      int64_t from = first, to = last;
      if (star != std::string::npos) {
        // File numbers are 32-bit, as the record shows them: a longer number
        // in the line is taken at that limit (and the end below cannot wrap).
        char* after = nullptr;
        from = to = to_int32(std::strtoll(name.c_str() + star + 1, &after, 10));
        if (after && *after == '-') to = to_int32(std::strtoll(after + 1, nullptr, 10));
        name.resize(star);
      }
      if (to == 0 || to < from) continue;  // no sequence (never backwards)
      list.pattern = name;
      list.number = from;
      list.end = to + 1;
      entry.name = generate(list);
      mirror(sfile, list);
      return true;
    }
    if (name.empty()) continue;
    entry = {name, first, last};
    if (repeat >= 1) {
      list.repeat = repeat - 1;
      list.repeated = name;
      list.repeated_first = first;
      list.repeated_last = last;
    }
    mirror(sfile, list);
    return true;
  }
  list.pattern.clear();
  list.number = list.end = 0;
  mirror(sfile, list);
  return false;
}

void rewind(SFile& sfile, SFileState& state) {
  if (sfile.list_file) ORXFileSetPos(sfile.list_file, 0);
  ListData& list = list_data(state);
  list = ListData{};
  state.first_call = true;
  mirror(sfile, list);
}

SFile* open_entry(const SFileState& state, const ListEntryText& entry, int32_t rate, int32_t bits,
                  int32_t channels) {
  // Entries give their range as frames of their own pictures: -first, -last.
  return open_sound(entry.name.c_str(), rate, bits, channels, -entry.first, -entry.last, 0, 0, 0,
                    nullptr, state.depth + 1);
}

uint64_t convert_bytes(uint64_t bytes, const SFile& to, const SFile& from) {
  const uint64_t per_second = uint64_t(from.source_rate) * from.source_frame_bytes;
  if (per_second == 0) return 0;
  const unsigned __int128 converted = (unsigned __int128)bytes * to.output_rate * to.output_bits *
                                      to.output_channels / 8 / per_second;
  return converted > UINT64_MAX ? UINT64_MAX : uint64_t(converted);
}

}  // namespace

bool is_list_name(const std::string& name) {
  if (name.find('?') != std::string::npos) return true;
  const char* dot = HasExtension(name.c_str());
  return dot && upper(dot) == ".LST";
}

SFile* open_list(SFile* sfile, const OpenArgs& args, int32_t rate, int32_t bits, int32_t channels) {
  SFileState& state = state_of(sfile);
  state.is_list = true;
  state.given_name = args.name;
  state.source = std::make_unique<ListSource>();
  sfile->source_kind = SFILE_KIND_LIST;
  set_kind_name(*sfile, "List");
  set_name(*sfile, args.name);
  if (state.depth >= kSoundLimits.max_list_depth) {
    report(*sfile, kStatusError, kOpenError);
    free_sound(sfile);
    return nullptr;
  }
  if (args.name.find('?') == std::string::npos) {
    sfile->list_file = ORXFileOpen(kListBuffer, args.name.c_str(), ORXFILE_READ);
    if (!sfile->list_file) {
      report(*sfile, kStatusError, kOpenError);
      free_sound(sfile);
      return nullptr;
    }
  }
  // Every entry is opened once: the first fixes the format, each adds its
  // length in that format.
  bool have_format = false;
  uint64_t total = 0;
  ListEntryText entry;
  while (next_entry(*sfile, state, entry)) {
    SFile* opened = open_entry(state, entry, rate, bits, channels);
    if (!opened) continue;
    if (!have_format) {
      have_format = true;
      rate = int32_t(opened->output_rate);
      bits = int32_t(opened->output_bits);
      channels = int32_t(opened->output_channels);
      sfile->output_rate = opened->output_rate;
      sfile->output_bits = opened->output_bits;
      sfile->output_channels = opened->output_channels;
    }
    total = std::min<uint64_t>(UINT64_MAX / 2,
                               total + convert_bytes(opened->bytes_remaining, *sfile, *opened));
    free_sound(opened);
  }
  const uint32_t frame_bytes = sfile->output_bits * sfile->output_channels / 8;
  total = frame_bytes ? total / frame_bytes * frame_bytes : 0;
  if (total == 0) {
    report(*sfile, kStatusError, "No files in the list file.");
    free_sound(sfile);
    return nullptr;
  }
  set_source_format(*sfile, sfile->output_rate, sfile->output_bits, sfile->output_channels);
  sfile->bytes_remaining = total;
  state.range_start_skip = apply_range(uint64_t(sfile->source_rate) * frame_bytes, frame_bytes,
                                       args.start, args.end, sfile->bytes_remaining);
  state.list_skip = state.range_start_skip;
  state.list_rate = rate;
  state.list_bits = bits;
  state.list_channels = channels;
  rewind(*sfile, state);
  finish_open(*sfile, rate, bits, channels);
  return sfile;
}

uint32_t list_get(SFile& sfile, uint8_t* out, uint32_t bytes) {
  SFileState& state = state_of(&sfile);
  const uint32_t frame_bytes = sfile.output_frame_bytes;
  uint32_t done = 0;
  std::vector<uint8_t> scratch;
  while (done < bytes && sfile.bytes_remaining >= frame_bytes && !sfile.end_of_data) {
    if (!sfile.list_entry) {
      ListEntryText entry;
      if (!next_entry(sfile, state, entry)) {
        sfile.end_of_data = 1;
        break;
      }
      sfile.list_entry =
          open_entry(state, entry, state.list_rate, state.list_bits, state.list_channels);
      if (!sfile.list_entry) continue;
      // Leading bytes of the range: whole entries are passed over unread.
      const uint64_t length =
          convert_bytes(sfile.list_entry->bytes_total, sfile, *sfile.list_entry) / frame_bytes *
          frame_bytes;
      if (state.list_skip > 0 && length <= state.list_skip) {
        state.list_skip -= length;
        SFileClose(sfile.list_entry);
        sfile.list_entry = nullptr;
        continue;
      }
    }
    uint32_t n;
    if (state.list_skip > 0) {
      const uint32_t want = uint32_t(std::min<uint64_t>(state.list_skip, 65536));
      scratch.resize(want);
      n = SFileGet(sfile.list_entry, scratch.data(), want);
      state.list_skip -= n;
    } else {
      const uint32_t want = uint32_t(std::min<uint64_t>(bytes - done, sfile.bytes_remaining)) /
                            frame_bytes * frame_bytes;
      n = SFileGet(sfile.list_entry, out + done, want);
      done += n;
      sfile.bytes_remaining -= n;
    }
    if (n == 0) {
      SFileClose(sfile.list_entry);
      sfile.list_entry = nullptr;
    }
  }
  if (sfile.bytes_remaining < frame_bytes) sfile.end_of_data = 1;
  return done;
}

void list_reset(SFile& sfile) {
  SFileState& state = state_of(&sfile);
  SFileClose(sfile.list_entry);
  sfile.list_entry = nullptr;
  rewind(sfile, state);
  state.list_skip = state.range_start_skip;
}

void list_close(SFile& sfile) {
  SFileClose(sfile.list_entry);
  sfile.list_entry = nullptr;
  ORXFileClose(sfile.list_file);
  sfile.list_file = nullptr;
}

}  // namespace media::sound
