// The results a dialog ends with (EndDialog, MessageBoxW, the classic
// document properties): one set for the window system and the spooler's
// printer interface, so that both can be seen from one source.
#pragma once

constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7, IDCLOSE = 8,
              IDHELP = 9;
