#pragma once
// Total physical memory in megabytes, from the basic memory-status query.
int physicalMemoryMB();
