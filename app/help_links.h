// What the user learns when something handed to the desktop (a file to open,
// the manual's page, a web link) could not be opened: without it, a missing
// browser or file handler would show nothing at all.
#pragma once

// From now on a program started to open something that ends with a failure
// gives a message box and an error line in the main window.
void WatchOpenFailures();
// Before the main window goes: nothing is reported any more.
void StopWatchingOpenFailures();
