#include "glinter/sound_hook.h"

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace glint::glinter {

namespace {
std::atomic<const SoundSystem*> g_sound_system{nullptr};
std::atomic<bool> g_held{false};
// Without a due time of its own an output is serviced this often while
// waits sleep.
constexpr uint64_t kDefaultServiceMicros = 10'000;
}  // namespace

const SoundSystem* sound_system() { return g_sound_system.load(); }

bool install_sound_system(const SoundSystem* table) {
  const SoundSystem* expected = nullptr;
  return table && g_sound_system.compare_exchange_strong(expected, table);
}

const SoundSystem* replace_sound_system_for_tests(const SoundSystem* table) {
  return g_sound_system.exchange(table);
}

uint64_t sound_service_due() {
  const SoundSystem* table = sound_system();
  if (!table) return UINT64_MAX;
  if (table->next_service) return table->next_service();
  return platform::micros() + kDefaultServiceMicros;
}

void hold_sound_output(bool on) { g_held.store(on); }
bool sound_output_held() { return g_held.load(); }

void sound_service() {
  if (const SoundSystem* table = sound_system(); table && table->service) table->service();
}

}  // namespace glint::glinter
