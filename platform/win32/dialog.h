// Private to the platform layer: the dialog class ("#32770"), whose window
// procedure is DefDlgProcA.
#pragma once

void RegisterDialogClass();
