#pragma once
// Handles every pending window message without waiting. Returns true when at
// least one message was handled. The wizard's wait loop and the installation
// run (between entries) both call it.
bool pumpMessages();
