#include "recorder/utf8_locale.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

bool locale_uses_utf8() {
  // A locale object of its own instead of setlocale: nothing process-wide changes, and no other
  // thread can see a switched locale in between.
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return false;  // a locale that is not installed
  const char* codeset = nl_langinfo_l(CODESET, user);
  const bool utf8 =
      codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
  freelocale(user);
  return utf8;
}
