#pragma once
// The entry loop of the installation run over the archive listing.
//
// The archive is solid, so extracting its entries one by one by name would
// decode the stream from the start for every file: work that grows with the
// square of the entry count. The loop therefore walks the archive once, in
// archive order, and writes each file as its bytes come out of the decoder,
// while every step that can be seen stays where it was: `aborted` is tested
// before every entry, each entry (skipped, directory or file) is logged and
// made in listing order and advances the bar by one once its work is done,
// and the first entry that fails shows its message and ends the run.

#include "archive/listing.h"
#include "install/progress_steps.h"
#include "install/run_step.h"

// Stop when an entry ended the run (its message has been shown); GoOn when
// the listing was worked through or `aborted` stopped it.
RunStep installListedEntries(ArchiveEntry* head, ProgressSteps& progress);
