#pragma once
// The work behind page 5: make installDir absolute, create the product folder
// with an access list that lets only the system and administrators change it
// (or accept an existing folder that already has such a list), hold it open,
// extract the embedded archive below it without writing through links, log
// everything created, then shortcuts, uninstall entry, filters and settings.
// The outcome is left in setupState (aborted, errorReported, page, pageDone).
void runInstallation();
