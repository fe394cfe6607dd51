// The scan dump runs without a user in front of it: the message boxes of the
// player's code go to standard error instead, each answered with OK at once.
#pragma once

void EchoMessageBoxesToStderr();
