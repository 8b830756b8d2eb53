#pragma once

namespace NmSocket
{
// Every socket object starts the socket layer in its Open and ends it in its Close. Linux needs
// no start-up; the count is kept so that an unbalanced end is reported as the system would.
// Throws NmError::CmError "Error deinitializing windows sockets!" when nothing was started.
void InitializeSockets();
void DeinitializeSockets();
// The number of starts not yet ended; for tests.
int GetSocketStartupCount();
} // namespace NmSocket
