#pragma once
// The work behind page 5: extract the embedded archive below installDir, log
// everything created, then shortcuts, uninstall entry, filters and settings.
// The outcome is left in setupState (aborted, errorReported, page, pageDone).
void runInstallation();
