#pragma once
// Writes the installed application's first settings, "Kelmira.ini" in
// installDir, from the choices in setupState. Keys already in the file that
// are not among the eight stay as they are. Failures go unreported.
void writeSettingsFile();
