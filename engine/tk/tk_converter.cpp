/*
 * Pauses for 100 ms between the base run's checks of finished.
 */
#include "tk/tk_converter.h"

#include <chrono>
#include <thread>

void tk_converter::wait_step() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }
