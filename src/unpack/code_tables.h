#pragma once
// Table sets: the code lengths of the next Huffman codes, sent as changes
// against the previous set, and the switch between LZ and multimedia mode.

// Reads one table set at the current bit position and rebuilds the tables.
void readCodeTables();

// After an entry's last symbol: reads the table set that may follow it, so
// that the next solid entry decodes with it.
void readTablesAtEnd();
