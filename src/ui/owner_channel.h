// The owner notifications of the status display as records on a file
// descriptor (StatusSetOwnerChannel or ORX_STATUS_FD): a 32-bit
// little-endian tag, a 32-bit length, the bytes.
#pragma once

#include <cstdint>

namespace glint::ui {

// Sets the channel (-1: none); returns the channel now in use.
int owner_set_channel(int fd);
// Writes one record when there is a channel; false when it failed.
bool owner_send(uint32_t tag, const void* data, uint32_t size);

}  // namespace glint::ui
