// The process-wide state of the QuickTime reader behind the exported
// QTFile and QTSFile operations: not started until the first open, running
// after it, and back to not started after ORXQTShutdown. Our reader needs
// no outside service, so starting never fails and the unavailable state is
// never entered; it is kept so that the states keep their numbers.
#pragma once

namespace media::qt {

enum class ServiceState : int { not_started = 0, running = 1, unavailable = 2 };

ServiceState service_state();
// Starts the reader when it is not running; false when it is unavailable.
bool start_service();
// Stops a running reader.
void stop_service();

}  // namespace media::qt
