// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) has UTF-8 as its character set, asked
// without changing the process's own locale, so number formatting stays that of "C".
#pragma once

bool locale_uses_utf8();
