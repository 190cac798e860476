#pragma once

// The programs' one identity: the name and organisation decide the per-user data folder, so
// the window, relayctl and relaysim must all give the same ones, or relayctl would read
// another folder's ports/ than the window fills. Called by each program first thing after
// its application object is made.
void setApplicationIdentity();

// The programs' version, also before any application object exists.
const char* programVersion();
