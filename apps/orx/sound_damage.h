// Sound that cannot be carried into a new file: a Glinter track whose
// header announces a rate the sound input does not play is damage, left
// out of the outputs and named like a damaged frame.
#pragma once

#include <string>

#include "frame_damage.h"
#include "orxutil/gfile.h"
#include "orxutil/glint.h"
#include "orxutil/sfile.h"
#include "sound_input.h"

namespace orx {

// Notes the input's sound as damage when the media input sees sound in a
// Glinter file that the sound input refuses; false when the run stops
// there (--strict).
inline bool note_sound_damage(const GFile* gfile, const char* input, FrameDamage& damage) {
  if (gfile->kind != GFILE_KIND_GLINTER || !gfile->has_sound) return true;
  std::string error;
  SFile* sound = open_sound_input(input, 0, nullptr, error);
  if (sound) {
    SFileClose(sound);
    return true;
  }
  damage.lines.push_back("orx: " + error + "; the sound is left out");
  return !damage.strict;
}

// Every track of a Glinter file whose header announces sound at a rate
// nothing plays, named the same way (the decode's capture leaves them
// out); false when the run stops there.
inline bool note_track_damage(const char* input, const Glint* glint, FrameDamage& damage) {
  for (uint32_t track = 0; track < GLINT_TRACKS; ++track) {
    const uint32_t format = glint->track_format[track];
    const uint32_t rate = format & GLINT_FORMAT_RATE_MASK;
    const bool present = (format & (GLINT_FORMAT_DATA | GLINT_FORMAT_TRANSFORM_DCT)) && rate;
    if (!present || (rate >= SFILE_MIN_RATE && rate <= SFILE_MAX_RATE)) continue;
    damage.lines.push_back(
        std::string("orx: ") + input + ": Glinter track " + std::to_string(track) + " announces " +
        std::to_string(rate) + " Hz, outside the rates the sound input plays (" +
        std::to_string(SFILE_MIN_RATE) + " to " + std::to_string(SFILE_MAX_RATE) +
        " Hz): the header is damaged; the sound is left out");
    if (damage.strict) return false;
  }
  return true;
}

}  // namespace orx
