#pragma once
#include <atomic>
#include <functional>

// Runs one blocking piece of work (an exchange, a mail) off the user-interface
// thread while that thread waits in a local event loop, so that the windows keep
// painting. Until the work ends, user input waits; after delayMs an
// application-modal box "Comunicazione con il server in corso…" offers
// "Annulla", which sets abandon (the work is expected to watch it and stop).
// Called off the user-interface thread, or without an application, the work
// simply runs.
void waitOffThread(const std::function<void()>& work, std::atomic<bool>& abandon, int delayMs);
